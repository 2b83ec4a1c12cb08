#include "dialogs/MenuButtonsApply.h"

#include "app/MenusLock.h"
#include "app/StagedSet.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"

#include <QSet>

namespace fs = platform::fs;

namespace kvdialogs::menubuttons {

namespace {

QStringList recoverUnlocked(const QString &menusDir) {
    QStringList recovered;
    // A name a staged swap still claims is never taken: the parked files
    // wait until the swap is over.
    if (fs::exists(fs::join(menusDir, kv::staged::MarkerName)))
        return recovered;
    for (const QString &name : fs::list(menusDir, QStringLiteral("*.xxx"))) {
        const int number = kv::menuFileNumber(name);
        QString target = number > 0 ? kv::menuFileName(number, kv::MnuExt) : QString();
        if (target.isEmpty() || !fs::findName(menusDir, target).isEmpty())
            target = kv::menuFileName(kv::nextMenuFileNumber(menusDir, kv::MnuExt), kv::MnuExt);
        if (target.isEmpty())
            continue; // no name left: parked until one is free
        if (fs::rename(fs::join(menusDir, name), fs::join(menusDir, target)))
            recovered << target;
    }
    return recovered;
}

bool sameRecord(const kv::MenuRecord &a, const kv::MenuRecord &b) {
    return a.FileTitle == b.FileTitle && a.FileName == b.FileName && a.FileExe == b.FileExe;
}

// "Error: <description> - 75", the file and the system's reason.
ApplyResult failure(const QString &path) {
    const platform::KvError e = platform::fileFailure(platform::err::PathFileAccessError, path);
    ApplyResult result;
    result.outcome = Outcome::Failed;
    result.error = platform::withFileAndReason(platform::formatError(e), e);
    return result;
}

ApplyResult failed(const QString &menusDir, const QString &path) {
    // The system's reason is taken before the recovery's own file work.
    ApplyResult result = failure(path);
    kv::MenusLock lock(menusDir);
    recoverUnlocked(menusDir);
    return result;
}

} // namespace

QStringList finishInterruptedRenames(const QString &menusDir) {
    // Under the folder's lock, so that a second copy starting meanwhile
    // does not take parked menus for leftovers; skipped, not waited for,
    // while another copy holds it.
    kv::MenusLock lock(menusDir, kv::MenusLock::Wait::No);
    if (lock.busy())
        return {};
    return recoverUnlocked(menusDir);
}

ApplyResult apply(const QString &menusDir, const QVector<ButtonEntry> &entries) {
    {
        kv::MenusLock lock(menusDir);
        recoverUnlocked(menusDir);
    }

    // The files in the list's order under BMENU001.MNU and on, record 1 as
    // the user left it, the other records as they are; written as one set
    // through the staged protocol, so a failure or a kill leaves either the
    // old numbering or the new one. The folder must still hold exactly the
    // listed files, each with the record 1 the list was read from, and,
    // under the lock at the commit, each with the bytes read here.
    if (entries.size() > kv::MaxMenuFileNumber) {
        // The list's order is the names' order, which holds no more.
        ApplyResult refused;
        refused.outcome = Outcome::Failed;
        refused.error = kv::menuFileLimitMessage(kv::MnuExt);
        return refused;
    }
    kv::staged::Plan plan;
    plan.basis = kv::staged::ReadSet{{QStringLiteral("*.mnu")}, {}};
    ApplyResult result;
    for (int k = 1; k <= entries.size(); ++k) {
        const ButtonEntry &e = entries[k - 1];
        const QString oldName = e.path.mid(e.path.lastIndexOf(u'/') + 1);
        std::optional<QByteArray> bytes = fs::read(e.path, kv::MenuFileLimit);
        // A file gone since the fill is a change of the set; one that is
        // there but cannot be read is a failure with its own reason.
        if (!bytes && fs::exists(e.path))
            return failure(e.path);
        if (!bytes || plan.basis->files.contains(oldName) ||
            !sameRecord(kv::decodeRecord(bytes->left(kv::RecordSize)), e.asRead))
            return {Outcome::Stale, {}, {}};
        plan.basis->files.insert(oldName, *bytes);
        kv::MenuRecord record = e.asRead;
        record.FileTitle = e.title;
        record.FileExe = e.hidden ? QStringLiteral("/h") : QString();
        if (!sameRecord(record, e.asRead)) {
            if (bytes->size() < kv::RecordSize)
                bytes->append(kv::RecordSize - bytes->size(), ' ');
            bytes->replace(0, kv::RecordSize, kv::encodeRecord(record));
        }
        const QString name = kv::menuFileName(k, kv::MnuExt);
        plan.files << kv::staged::NewFile{name, *bytes};
        plan.removed << oldName;
        result.newPaths << fs::join(menusDir, name);
    }
    kv::staged::Failure failure;
    if (!kv::staged::commit(menusDir, plan, &failure))
        return failure.changed ? ApplyResult{Outcome::Stale, {}, {}} : failed(menusDir, failure.file);
    return result;
}

} // namespace kvdialogs::menubuttons
