// Rewriting the single-button files after single buttons were deleted or
// inserted: the files come out numbered from BMENU001.BTN in the new order,
// or new ones are added after the last (never past BMENU999.BTN), each
// change (a whole drop of several files too) as one write of the set
// through the staged protocol of app/StagedSet.h, so that a failure or a
// kill leaves either the old set or the new one.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenusLock.h"
#include "app/StagedSet.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

#include <algorithm>

namespace fs = platform::fs;

namespace {

// One write of the set; a failure leaves the old set and is reported
// naming the file and the system's reason, once the folder's lock (held
// since the plan was made) is left.
bool commitReported(const QString &menusDir, const kv::staged::Plan &plan, kv::MenusLock &lock) {
    kv::staged::Failure failure;
    const bool done = kv::staged::commit(menusDir, plan, &failure);
    lock.unlock();
    if (done)
        return true;
    platform::KvError e(platform::err::PathFileAccessError,
                        platform::errorDescription(platform::err::PathFileAccessError));
    e.File = failure.file;
    e.Reason = failure.reason;
    platform::ui().msgBox(platform::withFileAndReason(platform::formatError(e), e),
                          platform::mb::Information);
    return false;
}

// The names hold three digits, and the strip's order is theirs: a button
// that would need a longer number is refused, saying the limit.
bool refusedPastTheLastName(kv::MenusLock &lock) {
    lock.unlock();
    platform::ui().msgBox(kv::menuFileLimitMessage(kv::BtnExt),
                          platform::mb::OKOnly | platform::mb::Exclamation);
    return false;
}

} // namespace

QVector<kv::MenuRecord> frmToolbar::stripRecords(const QString &file, const QVector<kv::MenuRecord> &inserted,
                                                 bool leaveOut, bool *found) const {
    const kv::Globals &g = kv::G();
    QVector<kv::MenuRecord> records;
    for (int i = 1; i <= g.SingleButtonCount && i < SingleButtonFile.size(); ++i) {
        const kv::MenuRecord entry{SingleButtonTitle.value(i), SingleButtonIcon.value(i),
                                   SingleButtonExe.value(i)};
        if (SingleButtonFile[i].compare(file, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            records << inserted;
            if (leaveOut)
                continue;
        }
        records << entry;
    }
    return records;
}

bool frmToolbar::writeSingleButtons(const QVector<kv::MenuRecord> &records) {
    const QString menusDir = kv::G().MenusDir;
    // A single-button file the strip could not read (a pipe, a file
    // without read permission) has no button: it is left as it is, and no
    // new file takes its name. Every other single-button file leaves the set.
    // The listing and the commit hold the folder's lock between them.
    kv::MenusLock lock(menusDir);
    kv::staged::Plan plan;
    QStringList unread;
    for (const QString &name : fs::list(menusDir, QStringLiteral("*.btn"))) {
        const bool shown =
            std::any_of(SingleButtonFile.begin(), SingleButtonFile.end(), [&](const QString &f) {
                return f.compare(fs::join(menusDir, name), Qt::CaseInsensitive) == 0;
            });
        (shown || name.startsWith(u'.') ? plan.removed : unread) << name;
    }
    const std::optional<QStringList> names = kv::newMenuFileNames(int(records.size()), kv::BtnExt, unread);
    if (!names)
        return refusedPastTheLastName(lock);
    for (int i = 0; i < records.size(); ++i)
        plan.files << kv::staged::NewFile{names->at(i), kv::encodeRecord(records[i])};
    return commitReported(menusDir, plan, lock);
}

bool frmToolbar::addSingleButtons(const QVector<kv::MenuRecord> &records) {
    const QString menusDir = kv::G().MenusDir;
    kv::MenusLock lock(menusDir);
    kv::staged::Plan plan;
    // Numbered above the highest, so that a gap in the numbers never
    // overwrites a button; the others are left as they are.
    int number = kv::nextMenuFileNumber(menusDir, kv::BtnExt);
    if (!kv::menuFileNumberFits(number + int(records.size()) - 1))
        return refusedPastTheLastName(lock);
    for (const kv::MenuRecord &r : records)
        plan.files << kv::staged::NewFile{kv::menuFileName(number++, kv::BtnExt), kv::encodeRecord(r)};
    return commitReported(menusDir, plan, lock);
}

bool frmToolbar::DeletePasteSB(QString dFName, int16_t Op) {
    const kv::Globals &g = kv::G();
    const kv::MenuRecord clip{g.ClipTitle, g.ClipFileName, g.ClipFileExe};
    if (Op == 1 &&
        (!kv::fitsField(clip.FileName, kv::NameWidth) || !kv::fitsField(clip.FileExe, kv::ExeWidth))) {
        // A path cut short by its field would start the wrong thing later.
        platform::ui().msgBox(Korvane2::PathTooLongMessage, platform::mb::OKOnly | platform::mb::Exclamation);
        return false;
    }
    // What the strip showed is what is written back; a button it does not
    // show takes no change.
    bool shown = false;
    const QVector<kv::MenuRecord> records =
        Op == 1 ? stripRecords(dFName, {clip}, false, &shown) : stripRecords(dFName, {}, true, &shown);
    return writeSingleButtons(records) && shown;
}
