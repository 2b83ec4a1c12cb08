#include "app/SingleButtonSet.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

namespace fs = platform::fs;

namespace Korvane2 {
namespace {

// One write of the set, with the strip's basis: under the lock, after the
// commit's recovery, the files must still be the strip's. A failure leaves
// the old set and is told naming the file and the system's reason, once
// the folder's lock (held since the plan was made) is left.
bool commitSingleButtons(const QString &menusDir, kv::staged::Plan plan, kv::MenusLock &lock) {
    plan.basis = kv::G().SingleButtonsRead;
    kv::staged::Failure failure;
    const bool done = kv::staged::commit(menusDir, plan, &failure);
    lock.unlock();
    if (done)
        return true;
    if (failure.changed) {
        SingleButtonsChanged();
        return false;
    }
    platform::KvError e(platform::err::PathFileAccessError,
                        platform::errorDescription(platform::err::PathFileAccessError));
    e.File = failure.file;
    e.Reason = failure.reason;
    platform::ui().msgBox(platform::withFileAndReason(platform::formatError(e), e),
                          platform::mb::Information);
    return false;
}

// The set written anew as `records` in place of the files `now` shows.
// The names hold three digits and the strip's order is theirs: more
// buttons than they can number are refused, saying how many more fit.
bool writeAnew(const QString &menusDir, const SingleButtonFiles &now, const QVector<QByteArray> &records,
               kv::MenusLock &lock) {
    const std::optional<QStringList> names = kv::newMenuFileNames(int(records.size()), kv::BtnExt, now.kept);
    if (!names) {
        const QString refusal = SingleButtonsLimitMessage(now);
        lock.unlock();
        platform::ui().msgBox(refusal, platform::mb::OKOnly | platform::mb::Exclamation);
        return false;
    }
    kv::staged::Plan plan;
    plan.removed = now.names;
    for (qsizetype i = 0; i < records.size(); ++i)
        plan.files << kv::staged::NewFile{names->at(i), records[i]};
    return commitSingleButtons(menusDir, plan, lock);
}

} // namespace

SingleButtonFiles ReadSingleButtonFiles(const QString &menusDir) {
    SingleButtonFiles set;
    for (const QString &name : fs::list(menusDir, QStringLiteral("*.btn"))) {
        // A hidden file is no button; it is only known to be there.
        if (name.startsWith(u'.')) {
            set.read.files.insert(name, std::nullopt);
            continue;
        }
        const std::optional<QByteArray> bytes = kv::readButtonFile(fs::join(menusDir, name));
        set.read.files.insert(name, bytes);
        if (!bytes) {
            set.kept << name;
            continue;
        }
        set.names << name;
        set.records << kv::buttonRecordOf(*bytes);
    }
    return set;
}

SingleButtonFiles SingleButtonFilesAsShown(const QString &menusDir) {
    SingleButtonFiles set = ReadSingleButtonFiles(menusDir);
    const std::optional<kv::staged::ReadSet> &strip = kv::G().SingleButtonsRead;
    if (!strip)
        return set;
    for (qsizetype i = set.names.size() - 1; i >= 0; --i) {
        const auto it = strip->files.constFind(set.names[i]);
        if (it != strip->files.cend() && !it.value()) {
            set.kept << set.names.takeAt(i);
            set.records.removeAt(i);
        }
    }
    return set;
}

QString SingleButtonsLimitMessage(const SingleButtonFiles &now) {
    return kv::menuFileLimitMessage(kv::BtnExt,
                                    kv::menuFileRoom(kv::BtnExt, int(now.names.size()), now.kept));
}

int SingleButtonRoom() {
    const QString menusDir = kv::G().MenusDir;
    kv::MenusLock lock(menusDir);
    const SingleButtonFiles now = SingleButtonFilesAsShown(menusDir);
    return kv::menuFileRoom(kv::BtnExt, int(now.names.size()), now.kept);
}

bool SingleButtonsAsBuilt(kv::MenusLock &lock) {
    const kv::Globals &g = kv::G();
    if (!g.SingleButtonsRead || !kv::staged::changedSince(g.MenusDir, *g.SingleButtonsRead))
        return true;
    lock.unlock();
    SingleButtonsChanged();
    return false;
}

bool SingleButtonsStillAsBuilt() {
    kv::MenusLock lock(kv::G().MenusDir);
    return SingleButtonsAsBuilt(lock);
}

void SingleButtonsChanged() {
    // The strip first, so that the box stands over what it speaks of.
    platform::skipOnError([] {
        EditHost &host = editHost();
        host.DoSingleButtons();
        host.AdjustSingleButtons();
        host.AdjustToolbarPosition();
    });
    platform::ui().msgBox(SingleButtonsChangedMessage, platform::mb::OKOnly | platform::mb::Information);
}

bool WriteSingleButtons(const QVector<kv::MenuRecord> &records) {
    const QString menusDir = kv::G().MenusDir;
    kv::MenusLock lock(menusDir);
    if (!SingleButtonsAsBuilt(lock))
        return false;
    QVector<QByteArray> bytes;
    for (const kv::MenuRecord &r : records)
        bytes << kv::encodeRecord(r);
    return writeAnew(menusDir, SingleButtonFilesAsShown(menusDir), bytes, lock);
}

bool AddSingleButtons(const QVector<kv::MenuRecord> &records) {
    const QString menusDir = kv::G().MenusDir;
    kv::MenusLock lock(menusDir);
    if (!SingleButtonsAsBuilt(lock))
        return false;
    const SingleButtonFiles now = SingleButtonFilesAsShown(menusDir);
    QVector<QByteArray> added;
    for (const kv::MenuRecord &r : records)
        added << kv::encodeRecord(r);
    const std::optional<QStringList> names =
        kv::appendedMenuFileNames(int(added.size()), kv::BtnExt, now.names, now.kept);
    if (!names)
        return writeAnew(menusDir, now, now.records + added, lock);
    kv::staged::Plan plan;
    for (qsizetype i = 0; i < added.size(); ++i)
        plan.files << kv::staged::NewFile{names->at(i), added[i]};
    return commitSingleButtons(menusDir, plan, lock);
}

} // namespace Korvane2
