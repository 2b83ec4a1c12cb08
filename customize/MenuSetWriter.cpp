#include "customize/MenuSetWriter.h"

#include "platform/FileSeam.h"
#include "platform/KvError.h"

#include <QSet>

namespace fs = platform::fs;

namespace kvcust {

namespace {

const QString MnuPattern = QStringLiteral("*.mnu");
const QString BtnPattern = QStringLiteral("*.btn");

// The file operation that just failed, with its file and the system's
// reason; taken before any clean-up runs file operations of its own.
platform::KvError failure(int number) { return platform::lastFileFailure(number); }
[[noreturn]] void fail(int number) { throw failure(number); }

QStringList menuSetFiles(const QString &folder) {
    return fs::list(folder, MnuPattern) + fs::list(folder, BtnPattern);
}

QString backupFolder(const QString &menusDir) {
    return fs::withSlash(fs::join(menusDir, kv::BackupFolderName));
}

void removeStaged(const QString &menusDir) {
    for (const QString &pattern : {MnuPattern, BtnPattern})
        for (const QString &name : fs::list(menusDir, pattern + StagingSuffix))
            fs::remove(fs::join(menusDir, name));
}

bool isKept(const QStringList &kept, const QString &name) { return kept.contains(name, Qt::CaseSensitive); }

// The swap, name by name: an old file of a new file's name moves into the
// backup folder, the staged file takes its place; then the old files that
// are not part of the new set move into the backup folder too. Moves are
// renames within one file system: the old files' bytes are never copied,
// so the backup holds them exactly. `placed` and `moved` record what was
// done, for a restore.
bool swapIn(const QString &menusDir, const QStringList &names, const QStringList &kept, QStringList *placed,
            QStringList *moved) {
    const QString backup = backupFolder(menusDir);
    auto moveOld = [&](const QString &name) {
        if (!fs::rename(fs::join(menusDir, name), fs::join(backup, name)))
            return false;
        if (moved)
            *moved << name;
        return true;
    };
    for (const QString &name : names) {
        const QString staged = fs::join(menusDir, name + StagingSuffix);
        if (!fs::exists(staged))
            continue; // placed before an interruption
        if (fs::exists(fs::join(menusDir, name)) && !moveOld(name))
            return false;
        if (!fs::rename(staged, fs::join(menusDir, name)))
            return false;
        if (placed)
            *placed << name;
    }
    for (const QString &existing : menuSetFiles(menusDir))
        if (!names.contains(existing) && !isKept(kept, existing) && !moveOld(existing))
            return false;
    return true;
}

// Puts back exactly the old set: the new files placed so far go, the old
// ones come back from the backup folder; each step is tried whatever the
// others did.
void restoreOldSet(const QString &menusDir, const QStringList &placed, const QStringList &moved) {
    for (const QString &name : placed)
        fs::remove(fs::join(menusDir, name));
    const QString backup = backupFolder(menusDir);
    for (const QString &name : moved)
        fs::rename(fs::join(backup, name), fs::join(menusDir, name));
    removeStaged(menusDir);
}

// Numbers 1, 2, ... for `count` files of a kind, skipping the numbers
// that kept files of that kind already hold.
QStringList newNames(int count, const QString &ext, const QStringList &kept) {
    QSet<int> taken;
    for (const QString &name : kept)
        if (name.endsWith(u'.' + ext, Qt::CaseInsensitive) && kv::menuFileNumber(name) > 0)
            taken.insert(kv::menuFileNumber(name));
    QStringList names;
    for (int n = 1; names.size() < count; ++n)
        if (!taken.contains(n))
            names << kv::menuFileName(n, ext);
    return names;
}

QByteArray markerText(const QStringList &names, const QStringList &kept) {
    QStringList lines;
    for (const QString &name : names)
        lines << QStringLiteral("new ") + name;
    for (const QString &name : kept)
        lines << QStringLiteral("keep ") + name;
    return lines.join(u'\n').toUtf8();
}

} // namespace

void writeMenuSet(const QString &menusDir, const MenuSet &set) {
    const QStringList &kept = set.KeptFiles;
    if (!recoverMenuSet(menusDir))
        fail(platform::err::PathFileAccessError);

    // 1. Stage the new set.
    const QStringList mnuNames = newNames(int(set.MenuButtons.size()), kv::MnuExt, kept);
    const QStringList btnNames = newNames(int(set.SingleButtons.size()), kv::BtnExt, kept);
    auto stage = [&](const QString &name, const QVector<kv::MenuRecord> &records) {
        QByteArray bytes;
        bytes.reserve(qsizetype(records.size()) * kv::RecordSize);
        for (const kv::MenuRecord &record : records)
            bytes += kv::encodeRecord(record);
        if (!fs::writeSafely(fs::join(menusDir, name + StagingSuffix), bytes)) {
            const platform::KvError e = failure(platform::err::PathFileAccessError);
            removeStaged(menusDir);
            throw e;
        }
    };
    for (int i = 0; i < mnuNames.size(); ++i) {
        const MenuButtonFile &button = set.MenuButtons[i];
        stage(mnuNames[i], QVector<kv::MenuRecord>{button.Button} + button.Items);
    }
    for (int i = 0; i < btnNames.size(); ++i)
        stage(btnNames[i], {set.SingleButtons[i]});

    // 2. Empty the backup folder; the old set moves into it during the
    // swap. Nothing of the old set has changed yet, so a failure only drops
    // the staged files.
    const QString backup = backupFolder(menusDir);
    auto abandon = [&](int number) {
        const platform::KvError e = failure(number);
        removeStaged(menusDir);
        throw e;
    };
    if (!fs::isFolder(backup) && !fs::makeFolder(backup))
        abandon(platform::err::PathFileAccessError);
    for (const QString &name : menuSetFiles(backup))
        if (!fs::remove(fs::join(backup, name)))
            abandon(platform::err::PathFileAccessError);

    // 3. The marker: from here on the new set is whole.
    const QStringList names = mnuNames + btnNames;
    const QString marker = fs::join(menusDir, SwapMarkerName);
    if (!fs::writeSafely(marker, markerText(names, kept)))
        abandon(platform::err::PathFileAccessError);

    // 4. Swap.
    QStringList placed, moved;
    if (!swapIn(menusDir, names, kept, &placed, &moved)) {
        const platform::KvError e = failure(platform::err::PathFileAccessError);
        restoreOldSet(menusDir, placed, moved);
        fs::remove(marker);
        throw e;
    }
    fs::remove(marker);
}

bool recoverMenuSet(const QString &menusDir) {
    const QString marker = fs::join(menusDir, SwapMarkerName);
    if (!fs::exists(marker)) {
        removeStaged(menusDir);
        return true;
    }
    const auto bytes = fs::read(marker);
    if (!bytes)
        return false;
    const QString backup = backupFolder(menusDir);
    if (!fs::isFolder(backup) && !fs::makeFolder(backup))
        return false;
    QStringList names, kept;
    for (const QString &line : QString::fromUtf8(*bytes).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("new ")))
            names << line.mid(4);
        else if (line.startsWith(QStringLiteral("keep ")))
            kept << line.mid(5);
    }
    return swapIn(menusDir, names, kept, nullptr, nullptr) && fs::remove(marker);
}

} // namespace kvcust
