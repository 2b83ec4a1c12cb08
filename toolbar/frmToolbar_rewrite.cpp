// Rewriting the single-button files after a single button was deleted or
// inserted: the files come out numbered from BMENU001.BTN in the new order,
// through the staged protocol of app/StagedSet.h, so that a failure or a
// kill leaves either the old set or the new one.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/StagedSet.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

#include <algorithm>

namespace fs = platform::fs;

namespace {

void reportFailure(const kv::staged::Failure &failure) {
    platform::KvError e(platform::err::PathFileAccessError,
                        platform::errorDescription(platform::err::PathFileAccessError));
    e.File = failure.file;
    e.Reason = failure.reason;
    platform::ui().msgBox(platform::withFileAndReason(platform::formatError(e), e),
                          platform::mb::Information);
}

} // namespace

QString frmToolbar::NextSingleButtonFile() const {
    const QString menusDir = kv::G().MenusDir;
    return fs::join(menusDir, kv::menuFileName(kv::nextMenuFileNumber(menusDir, kv::BtnExt), kv::BtnExt));
}

void frmToolbar::DeletePasteSB(QString dFName, int16_t Op) {
    kv::Globals &g = kv::G();
    const QString menusDir = g.MenusDir;
    const kv::MenuRecord clip{g.ClipTitle, g.ClipFileName, g.ClipFileExe};
    if (Op == 1 &&
        (!kv::fitsField(clip.FileName, kv::NameWidth) || !kv::fitsField(clip.FileExe, kv::ExeWidth))) {
        // A path cut short by its field would start the wrong thing later.
        platform::ui().msgBox(Korvane2::PathTooLongMessage, platform::mb::OKOnly | platform::mb::Exclamation);
        return;
    }
    // What the strip showed is what is written back.
    QVector<kv::MenuRecord> records;
    for (int i = 1; i <= g.SingleButtonCount && i < SingleButtonFile.size(); ++i) {
        const kv::MenuRecord entry{SingleButtonTitle.value(i), SingleButtonIcon.value(i),
                                   SingleButtonExe.value(i)};
        if (SingleButtonFile[i].compare(dFName, Qt::CaseInsensitive) == 0) {
            if (Op == 1) {
                records << clip << entry;
            }
            continue;
        }
        records << entry;
    }

    // A single-button file the strip could not read (a pipe, a file
    // without read permission) has no button: it is left as it is, and no
    // new file takes its name. Every other single-button file leaves the set.
    kv::staged::Plan plan;
    QStringList unread;
    for (const QString &name : fs::list(menusDir, QStringLiteral("*.btn"))) {
        const bool shown = std::any_of(SingleButtonFile.begin(), SingleButtonFile.end(), [&](const QString &f) {
            return f.compare(fs::join(menusDir, name), Qt::CaseInsensitive) == 0;
        });
        (shown || name.startsWith(u'.') ? plan.removed : unread) << name;
    }
    int number = 0;
    for (const kv::MenuRecord &record : records) {
        QString name;
        do
            name = kv::menuFileName(++number, kv::BtnExt);
        while (unread.contains(name, Qt::CaseInsensitive));
        plan.files << kv::staged::NewFile{name, kv::encodeRecord(record)};
    }
    kv::staged::Failure failure;
    if (!kv::staged::commit(menusDir, plan, &failure))
        reportFailure(failure);
}
