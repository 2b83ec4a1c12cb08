#include "app/StagedSet.h"

#include "Shelldll/KvShellAbi.h"
#include "app/AppPaths.h"
#include "app/FileReports.h"
#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "platform/FileSeam.h"
#include "platform/OwnedFolder.h"
#include "platform/ShownName.h"
#include "platform/UiServices.h"
#include "platform/XdgDirs.h"

#include <QFileInfo>
#include <QSet>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace fs = platform::fs;

namespace kv::staged {

namespace {

const QByteArray Header = QByteArrayLiteral("staged-set 2");

QString path(const QString &menusDir, const QString &name) { return fs::join(menusDir, name); }
QString staged(const QString &menusDir, const QString &name) { return path(menusDir, name + StagingSuffix); }
QString backupFolder(const QString &menusDir) { return fs::join(menusDir, kv::BackupFolderName); }
QString aside(const QString &menusDir, const Marker &m, const QString &name) {
    return m.backup ? fs::join(backupFolder(menusDir), name) : path(menusDir, name + AsideSuffix);
}
// The aside name as the menu folder shows it, for a report.
QString asideName(const Marker &m, const QString &name) {
    return m.backup ? kv::BackupFolderName + u'/' + name : name + AsideSuffix;
}

QSet<QString> setOf(const QStringList &names) { return QSet<QString>(names.cbegin(), names.cend()); }

// Whether anything stands at `file`, a link not followed: a link that
// leads nowhere still takes the name.
bool present(const QString &file) {
    struct stat st {};
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0;
}

bool removeIfThere(const QString &file) { return !present(file) || fs::remove(file); }

// What stands at a staged name. A writer stages plain files only; a link
// would be renamed into Menus/ as a link to wherever it leads, and a pipe
// or device as itself, so anything else there is no staged file.
enum class Staging { None, File, Other };
Staging stagingOf(const QString &menusDir, const QString &name) {
    struct stat st {};
    if (::lstat(QFile::encodeName(staged(menusDir, name)).constData(), &st) != 0)
        return Staging::None;
    return S_ISREG(st.st_mode) ? Staging::File : Staging::Other;
}

// Whether the backup folder, which the swap fills, is a real folder, or
// can be made where nothing stands. A recovery never sets aside what
// stands there: a marker is acted on only where its own commit left a real
// folder (`disagreement`), so anything else came later and is the user's.
bool backupReady(const QString &menusDir) {
    const QString backup = backupFolder(menusDir);
    return fs::isOwnFolder(backup) ||
           (fs::whatStands(backup).isEmpty() && fs::makeFolder(backup) && fs::isOwnFolder(backup));
}

// Something other than a real folder at the backup folder's name: a
// marker that fills it is not acted on (a link there would lead the old
// files into a folder of the user's).
bool backupTaken(const QString &menusDir) {
    const QString backup = backupFolder(menusDir);
    return !fs::isOwnFolder(backup) && !fs::whatStands(backup).isEmpty();
}

// Whether the file at the aside name of old file `name` is the one the
// marker recorded. A marker of the earlier form recorded none.
bool provenAside(const QString &menusDir, const Marker &m, const QString &name) {
    const auto identity = m.identities.constFind(name);
    return identity != m.identities.cend() && fs::isSameFile(aside(menusDir, m, name), *identity);
}

Disagreement differs(const QString &name) { return {Disagreement::Kind::Differs, name}; }

// The menu-file names that have a staged file ("NAME.new") in the folder.
QStringList stagedNames(const QString &menusDir) {
    QStringList names;
    for (const QString &name : fs::list(menusDir, QStringLiteral("*") + StagingSuffix)) {
        if (!name.endsWith(StagingSuffix)) // the pattern ignores case
            continue;
        const QString base = name.chopped(StagingSuffix.size());
        if (isMenuFileName(base))
            names << base;
    }
    return names;
}

// The first staged file that `news` does not name: every writer stages
// only the files its marker names, under the lock, after the recovery has
// dropped any other.
std::optional<QString> strayStaging(const QString &menusDir, const QStringList &news) {
    const QSet<QString> named = setOf(news);
    for (const QString &name : stagedNames(menusDir))
        if (!named.contains(name))
            return name + StagingSuffix;
    return std::nullopt;
}

// Step 4, repeatable: old files aside, staged files in. A failing step
// names its file in `failed`.
bool swapIn(const QString &menusDir, const Marker &m, QString *failed) {
    auto fail = [&](const QString &file) {
        if (failed)
            *failed = file;
        return false;
    };
    if (m.backup && !backupReady(menusDir))
        return fail(backupFolder(menusDir));
    const QSet<QString> news = setOf(m.news);
    for (const QString &name : m.olds) {
        const QString file = path(menusDir, name);
        const QString to = aside(menusDir, m, name);
        if (news.contains(name)) {
            // Replaced: the old file keeps a second name until its
            // successor is in place. Once the staged file is gone the name
            // holds the new file, which is never taken for the old one.
            if (stagingOf(menusDir, name) == Staging::File && fs::exists(file) && !present(to) &&
                !fs::linkOrCopy(file, to))
                return fail(file);
        } else if (fs::exists(file) && !fs::rename(file, to)) {
            return fail(file);
        }
    }
    for (const QString &name : m.news) {
        const Staging staging = stagingOf(menusDir, name);
        if (staging == Staging::Other)
            return fail(staged(menusDir, name)); // never renamed into place
        if (staging == Staging::File && !fs::rename(staged(menusDir, name), path(menusDir, name)))
            return fail(path(menusDir, name));
    }
    return true;
}

// Step 5, repeatable.
bool finish(const QString &menusDir, const Marker &m) {
    bool done = true;
    if (!m.backup)
        for (const QString &name : m.olds)
            done = removeIfThere(aside(menusDir, m, name)) && done;
    if (!done || !fs::remove(path(menusDir, MarkerName)))
        return false;
    removeIfThere(path(menusDir, UndoMarkerName));
    return true;
}

// The undo, repeatable. The new files that had no old one go first, while
// the file whose placing failed is still staged and every old file still
// aside: that is what tells a real undo from a damaged marker. Then every
// old file comes back from its aside name, then the staged files go.
bool undo(const QString &menusDir, const Marker &m) {
    bool done = true;
    const QSet<QString> olds = setOf(m.olds);
    for (const QString &name : m.news)
        if (!olds.contains(name))
            done = removeIfThere(path(menusDir, name)) && done;
    if (!done)
        return false;
    for (const QString &name : m.olds) {
        const QString from = aside(menusDir, m, name);
        if (!present(from))
            continue;
        // A second name of the very file that stands under its own name
        // (its successor never came) stays after the rename: it goes.
        if (fs::rename(from, path(menusDir, name)))
            done = removeIfThere(from) && done;
        else
            done = false;
    }
    for (const QString &name : m.news)
        done = removeIfThere(staged(menusDir, name)) && done;
    return done && fs::remove(path(menusDir, MarkerName));
}

// Staged files that no marker names: a set that never became complete.
void dropUnmarkedStaging(const QString &menusDir) {
    for (const QString &name : stagedNames(menusDir))
        fs::remove(staged(menusDir, name));
}

bool run(const QString &menusDir, const Marker &m) {
    if (m.undo)
        return undo(menusDir, m);
    if (swapIn(menusDir, m, nullptr))
        return finish(menusDir, m);
    return false;
}

// ---- a marker's text ----

// The markers of an earlier version: their old lines name no identity.
const QByteArray EarlierHeader = QByteArrayLiteral("staged-set 1");
// The longest name a file can have, in bytes.
constexpr qsizetype NameMax = 255;
// The largest marker a start reads: far above what a writer writes for
// every menu file a folder can hold (some 170 bytes a file), far below
// what would stall the start.
constexpr qint64 MarkerLimit = qint64(8) << 20;

// A name as a marker line holds it: a menu-file name, written as UTF-8.
std::optional<QString> nameIn(const QByteArray &bytes) {
    if (bytes.size() > NameMax)
        return std::nullopt;
    const QString name = QString::fromUtf8(bytes);
    if (name.toUtf8() != bytes || !isMenuFileName(name))
        return std::nullopt;
    return name;
}

// A number as the writer writes it: decimal, no sign but a minus, no
// leading zero, nothing around it.
template <class Number> std::optional<Number> numberIn(const QByteArray &text) {
    bool ok = false;
    const Number n = std::is_signed_v<Number> ? Number(text.toLongLong(&ok)) : Number(text.toULongLong(&ok));
    if (!ok || QByteArray::number(n) != text)
        return std::nullopt;
    return n;
}

// An old file's identity as a marker line holds it: its content ("-" or
// the SHA-256 in 64 lower-case hex digits), a blank, its node ("-" or
// device:inode:size:modified-ns); never both "-".
QByteArray identityText(const fs::FileIdentity &identity) {
    QByteArray text = identity.content ? identity.content->toHex() : QByteArray("-");
    text += ' ';
    if (const auto &n = identity.node)
        text += QByteArray::number(n->device) + ':' + QByteArray::number(n->inode) + ':' +
                QByteArray::number(n->size) + ':' + QByteArray::number(n->modifiedNs);
    else
        text += '-';
    return text;
}

std::optional<fs::FileIdentity> identityIn(const QByteArray &content, const QByteArray &node) {
    fs::FileIdentity identity;
    if (content != "-") {
        const QByteArray hash = QByteArray::fromHex(content);
        if (hash.size() != 32 || hash.toHex() != content)
            return std::nullopt;
        identity.content = hash;
    }
    if (node != "-") {
        const QList<QByteArray> fields = node.split(':');
        if (fields.size() != 4)
            return std::nullopt;
        const auto device = numberIn<quint64>(fields[0]), inode = numberIn<quint64>(fields[1]);
        const auto size = numberIn<qint64>(fields[2]), modified = numberIn<qint64>(fields[3]);
        if (!device || !inode || !size || *size < 0 || !modified)
            return std::nullopt;
        identity.node = fs::FileIdentity::Node{*device, *inode, *size, *modified};
    }
    if (!identity.content && !identity.node)
        return std::nullopt;
    return identity;
}

// ---- the markers of the two writers that had protocols of their own ----
// A menu-set swap ("new NAME" and "keep NAME" lines: every other menu file
// went into Temp/ once the new files were in) and the single-button
// rewrite (the new names, one a line: every other single-button file was
// removed once they were in). Both placed their staged files in the
// marker's order.

struct LegacyMarker {
    QStringList news;
    QStringList kept;
    bool buttons = false; // the single-button rewrite's
};

// Nothing unless every line is one such a marker holds, naming a menu
// file (a single-button file for the rewrite), and a new file is named.
std::optional<LegacyMarker> parseLegacy(const QByteArray &text, bool buttons) {
    LegacyMarker m;
    m.buttons = buttons;
    QSet<QString> seen[2];
    for (QString line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        bool kept = false;
        QString name = line;
        if (!buttons && line.startsWith(QLatin1String("new "))) {
            name = line.mid(4);
        } else if (!buttons && line.startsWith(QLatin1String("keep "))) {
            name = line.mid(5);
            kept = true;
        } else if (!buttons) {
            return std::nullopt;
        }
        if (!isMenuFileName(name) || (buttons && !name.endsWith(QLatin1String(".btn"), Qt::CaseInsensitive)))
            return std::nullopt;
        if (!seen[kept].contains(name)) {
            seen[kept].insert(name);
            (kept ? m.kept : m.news) << name;
        }
    }
    if (m.news.isEmpty())
        return std::nullopt;
    return m;
}

// The states those swaps left: every new name staged or in place, the
// placed ones first, and no staged file they did not name.
std::optional<Disagreement> legacyDisagreement(const QString &menusDir, const LegacyMarker &m) {
    if (const auto stray = strayStaging(menusDir, m.news))
        return differs(*stray);
    if (!m.buttons && backupTaken(menusDir))
        return differs(kv::BackupFolderName);
    bool stagedSeen = false;
    for (const QString &name : m.news) {
        const Staging staging = stagingOf(menusDir, name);
        if (staging == Staging::Other)
            return differs(name + StagingSuffix);
        const bool isStaged = staging == Staging::File;
        if (!isStaged && !fs::exists(path(menusDir, name)))
            return Disagreement{Disagreement::Kind::Missing, name};
        if (isStaged)
            stagedSeen = true;
        else if (stagedSeen)
            return differs(name); // placed after one still staged
    }
    // These markers carry no proof of their own: only a staged file still
    // standing shows a swap cut while placing. One whose files all stand in
    // place, nothing staged, could as well be a stray copy, and acting on
    // it would remove (or move into Temp/) every other menu file of the
    // folder; the swap it may have cut leaves at worst files it was about
    // to remove, still in place and shown.
    if (!stagedSeen)
        return Disagreement{Disagreement::Kind::NothingStaged};
    return std::nullopt;
}

// Their recovery, repeatable: each staged file in its place (the old file
// of a replaced name first gets a second name in Temp/ for the menu-set
// swap), then the other files of the set go (into Temp/ for the menu-set
// swap), then the marker.
bool runLegacy(const QString &menusDir, const QString &markerFile, const LegacyMarker &m) {
    const QString backup = backupFolder(menusDir);
    if (!m.buttons && !backupReady(menusDir))
        return false;
    for (const QString &name : m.news) {
        if (stagingOf(menusDir, name) != Staging::File)
            continue;
        const QString file = path(menusDir, name);
        // The second name is made anew each time: Temp/ may hold an older
        // backup under the same name, which is not this file.
        if (!m.buttons && fs::exists(file)) {
            const QString secondName = fs::join(backup, name);
            if (!removeIfThere(secondName) || !fs::linkOrCopy(file, secondName))
                return false;
        }
        if (!fs::rename(staged(menusDir, name), file))
            return false;
    }
    const QSet<QString> news = setOf(m.news), kept = setOf(m.kept);
    const QStringList patterns = m.buttons ? QStringList{QStringLiteral("*.btn")}
                                           : QStringList{QStringLiteral("*.mnu"), QStringLiteral("*.btn")};
    for (const QString &pattern : patterns)
        for (const QString &name : fs::list(menusDir, pattern)) {
            if (!isMenuFileName(name) || news.contains(name) || kept.contains(name))
                continue;
            const bool gone = m.buttons ? fs::remove(path(menusDir, name))
                                        : fs::rename(path(menusDir, name), fs::join(backup, name));
            if (!gone)
                return false;
        }
    return fs::remove(markerFile);
}

// ---- markers not trusted ----

struct Untrusted {
    QString marker; // the marker's path
    QString keptAs;
    QString why;
};

// Under a name of its own: a record an earlier start set aside stays, and
// one that cannot be replaced (a folder) never keeps this one in place.
bool setAside(const QString &markerFile, const QString &why, QVector<Untrusted> *untrusted) {
    const QString kept = fs::setAside(markerFile);
    if (kept.isEmpty())
        return false;
    untrusted->append({markerFile, fs::join(QFileInfo(markerFile).path(), kept), why});
    return true;
}

// Why a marker the folder disagrees with was set aside: the same words for
// every kind of marker, naming only a file the user can find, or find
// missing, in the menu folder.
QString disagreesOn(const Disagreement &d) {
    switch (d.kind) {
    case Disagreement::Kind::Missing:
        return QStringLiteral("it names \"%1\", which is not in the menu folder")
            .arg(platform::shownName(d.name));
    case Disagreement::Kind::NothingStaged:
        return QStringLiteral(
                   "no file it names stands staged (with \"%1\" after its name) in the menu folder")
            .arg(StagingSuffix);
    case Disagreement::Kind::Differs:
        break;
    }
    return QStringLiteral("it does not agree with \"%1\" in the menu folder")
        .arg(platform::shownName(d.name));
}

const QString NotAMarker = QStringLiteral("it is not a record Korvane writes");

QString cannotRead(const QString &reason) { return QStringLiteral("it cannot be read (%1)").arg(reason); }
QString cannotRemove(const QString &reason) {
    return QStringLiteral("it cannot be removed (%1)").arg(reason);
}

// Told once: the marker no longer stands where the next start looks.
void reportUntrusted(const QVector<Untrusted> &untrusted) {
    for (const Untrusted &u : untrusted) {
        const QString text =
            QStringLiteral("The record of an interrupted change of the menu files, \"%1\", was not "
                           "trusted: %2. Nothing was changed; the record is kept as \"%3\".")
                .arg(platform::shownName(u.marker), u.why, platform::shownName(u.keptAs));
        std::fprintf(stderr, "korvane: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        platform::ui().msgBox(text, platform::mb::OKOnly | platform::mb::Exclamation);
    }
}

// One marker file: acted on when the folder agrees with it, else set aside.
bool recoverMarker(const QString &menusDir, const QString &markerFile, bool buttons,
                   QVector<Untrusted> *untrusted) {
    if (!present(markerFile))
        return true;
    const auto bytes = fs::read(markerFile, MarkerLimit);
    if (!bytes) {
        // A plain file that fails to read now (a failing disk) may read at
        // a later start. Anything else (a folder, a pipe, a link to a
        // device or to nothing, a file no writer writes that large) never
        // will, and would stop every writer of the menu files for good.
        const QString reason = fs::lastError();
        const qint64 size = fs::size(markerFile); // -1 for anything but a regular file
        if (size >= 0 && size <= MarkerLimit)
            return false;
        return setAside(markerFile, cannotRead(reason), untrusted);
    }
    if (!buttons)
        if (const std::optional<Marker> m = parseMarker(*bytes)) {
            if (const auto why = disagreement(menusDir, *m))
                return setAside(markerFile, disagreesOn(*why), untrusted);
            return run(menusDir, *m);
        }
    const std::optional<LegacyMarker> legacy = parseLegacy(*bytes, buttons);
    if (!legacy)
        return setAside(markerFile, NotAMarker, untrusted);
    if (const auto why = legacyDisagreement(menusDir, *legacy))
        return setAside(markerFile, disagreesOn(*why), untrusted);
    return runLegacy(menusDir, markerFile, *legacy);
}

bool recoverLocked(const QString &menusDir, QVector<Untrusted> *untrusted) {
    if (!recoverMarker(menusDir, path(menusDir, MarkerName), false, untrusted))
        return false;
    // Its swap is over. What cannot be removed there (a folder) would make
    // every later writer fail to write its undo.
    const QString undoFile = path(menusDir, UndoMarkerName);
    if (!removeIfThere(undoFile) && !setAside(undoFile, cannotRemove(fs::lastError()), untrusted))
        return false;
    if (!recoverMarker(menusDir, path(menusDir, LegacyButtonMarkerName), true, untrusted))
        return false;
    // The staged files of a marker set aside stay as they are this time.
    if (untrusted->isEmpty())
        dropUnmarkedStaging(menusDir);
    return true;
}

bool commitLocked(const QString &menusDir, const Plan &plan, Failure *failure, QVector<Untrusted> *untrusted,
                  std::optional<fs::SetAside> *backupAside) {
    // Taken at once: the clean-up after a failure has its own results.
    auto fail = [&](const QString &file) {
        if (failure)
            *failure = {file, fs::lastError()};
        return false;
    };
    if (!recoverLocked(menusDir, untrusted))
        return fail(path(menusDir, MarkerName));
    if (plan.basis)
        if (const auto name = changedSince(menusDir, *plan.basis)) {
            if (failure)
                *failure = {path(menusDir, *name), QStringLiteral("It has changed since it was read"), true};
            return false;
        }

    Marker m;
    m.backup = plan.backup;
    QSet<QString> news, olds;
    for (const NewFile &file : plan.files) {
        if (!isMenuFileName(file.name) || news.contains(file.name))
            return fail(path(menusDir, file.name));
        m.news << file.name;
        news.insert(file.name);
        if (fs::exists(path(menusDir, file.name))) {
            m.olds << file.name;
            olds.insert(file.name);
        }
    }
    for (const QString &name : plan.removed)
        if (isMenuFileName(name) && !news.contains(name) && !olds.contains(name) &&
            fs::exists(path(menusDir, name))) {
            m.olds << name;
            olds.insert(name);
        }
    // One file removed and nothing written: one removal, whole or not at
    // all, needs no marker (one naming no new file is trusted only once its
    // swap shows).
    if (m.news.isEmpty() && m.olds.size() == 1 && !plan.backup)
        return fs::remove(path(menusDir, m.olds.first())) || fail(path(menusDir, m.olds.first()));

    // 1. Stage. Whatever stood at a staged name (one a marker set aside
    // this time left) goes first: a write would go through a link there.
    auto abandon = [&](const QString &file) {
        fail(file);
        for (const QString &name : m.news)
            removeIfThere(staged(menusDir, name));
        return false;
    };
    for (const NewFile &file : plan.files)
        if (!removeIfThere(staged(menusDir, file.name)) ||
            !fs::writeSafely(staged(menusDir, file.name), file.bytes))
            return abandon(path(menusDir, file.name));

    // 2. An empty backup, in a real folder: a link standing there would
    // lead the emptying and the old files into a folder of the user's.
    if (plan.backup) {
        const QString backup = backupFolder(menusDir);
        fs::SetAside aside;
        const bool ready = fs::ownFolder(backup, &aside);
        if (!aside.keptAs.isEmpty())
            *backupAside = aside;
        if (!ready)
            return abandon(backup);
        for (const QString &pattern : {QStringLiteral("*.mnu"), QStringLiteral("*.btn")})
            for (const QString &name : fs::list(backup, pattern))
                if (!fs::remove(fs::join(backup, name)))
                    return abandon(fs::join(backup, name));
    }
    // Nothing to swap: no marker.
    if (m.news.isEmpty() && m.olds.isEmpty())
        return true;

    // Aside names left by something else would be taken for the old files.
    if (!plan.backup)
        for (const QString &name : m.olds)
            if (!removeIfThere(aside(menusDir, m, name)))
                return abandon(aside(menusDir, m, name));
    // What each old file is: its aside copy proves the swap by it.
    for (const QString &name : m.olds) {
        const auto identity = fs::identify(path(menusDir, name));
        if (!identity)
            return abandon(path(menusDir, name));
        m.identities.insert(name, *identity);
    }

    // 3. The marker: from here on the new set is complete. Its undo is
    // written first, so that a failure of the swap turns the marker into
    // the undo by a rename, which needs no room on a full disk.
    const QString markerFile = path(menusDir, MarkerName);
    const QString undoFile = path(menusDir, UndoMarkerName);
    Marker back = m;
    back.undo = true;
    if (!fs::writeSafely(undoFile, markerText(back)))
        return abandon(undoFile);
    if (!fs::writeSafely(markerFile, markerText(m))) {
        abandon(markerFile);
        removeIfThere(undoFile);
        return false;
    }

    // 4. The swap; a failure puts the old set back.
    QString failed;
    if (!swapIn(menusDir, m, &failed)) {
        const Failure cause{failed, fs::lastError()};
        // Without the undo marker the next start finishes the swap instead.
        if (fs::rename(undoFile, markerFile) || fs::writeSafely(markerFile, markerText(back)))
            undo(menusDir, back) && removeIfThere(undoFile);
        if (failure)
            *failure = cause;
        return false;
    }
    // 5. The set is new whatever this step does: what it leaves, the next
    // start removes.
    finish(menusDir, m);
    return true;
}

} // namespace

std::optional<QString> changedSince(const QString &menusDir, const ReadSet &basis) {
    QStringList now;
    for (const QString &pattern : basis.patterns)
        for (const QString &name : fs::list(menusDir, pattern))
            if (!now.contains(name))
                now << name;
    for (const QString &name : now)
        if (!basis.files.contains(name))
            return name;
    for (auto it = basis.files.cbegin(); it != basis.files.cend(); ++it) {
        if (!now.contains(it.key()))
            return it.key();
        if (it.value() && fs::read(path(menusDir, it.key()), kv::MenuFileLimit) != it.value())
            return it.key();
    }
    return std::nullopt;
}

bool isMenuFileName(const QString &name) {
    if (name.size() < 5 || name.startsWith(u'.') || name.contains(u'/'))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return (name.endsWith(QLatin1String(".mnu"), Qt::CaseInsensitive) ||
            name.endsWith(QLatin1String(".btn"), Qt::CaseInsensitive)) &&
           QFile::encodeName(name).size() <= NameMax;
}

std::optional<Marker> parseMarker(const QByteArray &text) {
    // The writer ends every line, the last one too, with a line feed.
    if (!text.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    Marker m;
    if (lines.first() == EarlierHeader)
        m.earlierForm = true;
    else if (lines.first() != Header)
        return std::nullopt;
    QSet<QString> news, olds;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line == "backup" && !m.backup) {
            m.backup = true;
        } else if (line == "undo" && !m.undo) {
            m.undo = true;
        } else if (line.startsWith("new ")) {
            const auto name = nameIn(line.mid(4));
            if (!name || news.contains(*name))
                return std::nullopt;
            news.insert(*name);
            m.news << *name;
        } else if (line.startsWith("old ")) {
            QByteArray rest = line.mid(4);
            std::optional<fs::FileIdentity> identity;
            if (!m.earlierForm) {
                const qsizetype first = rest.indexOf(' ');
                const qsizetype second = first < 0 ? -1 : rest.indexOf(' ', first + 1);
                if (second < 0)
                    return std::nullopt;
                identity = identityIn(rest.left(first), rest.mid(first + 1, second - first - 1));
                if (!identity)
                    return std::nullopt;
                rest = rest.mid(second + 1);
            }
            const auto name = nameIn(rest);
            if (!name || olds.contains(*name))
                return std::nullopt;
            olds.insert(*name);
            m.olds << *name;
            if (identity)
                m.identities.insert(*name, *identity);
        } else {
            return std::nullopt;
        }
    }
    if (m.news.isEmpty() && m.olds.isEmpty())
        return std::nullopt;
    return m;
}

QByteArray markerText(const Marker &marker) {
    QByteArray text = (marker.earlierForm ? EarlierHeader : Header) + '\n';
    if (marker.backup)
        text += "backup\n";
    if (marker.undo)
        text += "undo\n";
    for (const QString &name : marker.news)
        text += "new " + name.toUtf8() + '\n';
    for (const QString &name : marker.olds) {
        text += "old ";
        if (!marker.earlierForm)
            text += identityText(marker.identities.value(name)) + ' ';
        text += name.toUtf8() + '\n';
    }
    return text;
}

std::optional<Disagreement> disagreement(const QString &menusDir, const Marker &m) {
    if (const auto stray = strayStaging(menusDir, m.news))
        return differs(*stray);
    // Its commit made the backup folder a real one before the marker.
    if (m.backup && backupTaken(menusDir))
        return differs(kv::BackupFolderName);
    const QSet<QString> news = setOf(m.news), olds = setOf(m.olds);
    auto inPlace = [&](const QString &name) { return fs::exists(path(menusDir, name)); };

    // New names: staged or in place. A replaced name never stands empty;
    // one with no old file never holds both a file and a staged one.
    bool allStaged = true, anyStaged = false;
    QString placedNew; // a new name with no old file, already in place
    for (const QString &name : m.news) {
        const Staging staging = stagingOf(menusDir, name);
        if (staging == Staging::Other)
            return differs(name + StagingSuffix);
        const bool s = staging == Staging::File, p = inPlace(name), replaced = olds.contains(name);
        if (s && p && !replaced)
            return differs(name);
        // Only an undo removes a new file that had no old one.
        if (!s && !p && (replaced || !m.undo))
            return Disagreement{Disagreement::Kind::Missing, name};
        allStaged = allStaged && s;
        anyStaged = anyStaged || s;
        if (!s && p && !replaced && placedNew.isEmpty())
            placedNew = name;
    }
    // Old names: present or set aside (a removed one not both). Whatever
    // stands at an aside name must be the file the marker recorded: Temp/
    // keeps every earlier backup, and a file the swap did not set aside
    // proves nothing. The swap removes the aside copies only once every
    // new file is in place; an undo never removes an old file.
    bool anyAside = false;
    QString presentRemoved; // an old name that leaves the set, still present
    for (const QString &name : m.olds) {
        const bool a = present(aside(menusDir, m, name));
        if (a && !provenAside(menusDir, m, name))
            return differs(asideName(m, name));
        const bool p = inPlace(name), replaced = news.contains(name);
        if (p && a && !replaced)
            return differs(name);
        if (!p && !a && (m.undo || anyStaged))
            return Disagreement{Disagreement::Kind::Missing, name};
        anyAside = anyAside || a;
        if (p && !replaced && presentRemoved.isEmpty())
            presentRemoved = name;
    }
    if (m.undo) {
        // A new file with no old one is in place only after the swap put
        // every old file aside and failed on a file still staged; the undo
        // removes such files before it puts anything back.
        if (!placedNew.isEmpty()) {
            if (!anyStaged)
                return differs(placedNew);
            for (const QString &name : m.olds)
                if (!present(aside(menusDir, m, name)))
                    return differs(name);
        }
    } else if (!presentRemoved.isEmpty() && (!allStaged || (m.news.isEmpty() && !anyAside))) {
        // The swap moves the files that leave the set before it places any
        // new one; with no new file at all, only an old file already aside
        // shows that a swap is under way.
        return differs(presentRemoved);
    }
    return std::nullopt;
}

bool commit(const QString &menusDir, const Plan &plan, Failure *failure) {
    QVector<Untrusted> untrusted;
    std::optional<fs::SetAside> backupAside;
    bool done = false;
    {
        kv::MenusLock lock(menusDir);
        done = commitLocked(menusDir, plan, failure, &untrusted, &backupAside);
    }
    reportUntrusted(untrusted);
    if (backupAside)
        kv::reportSetAside(*backupAside);
    return done;
}

bool recover(const QString &menusDir) {
    if (!fs::isFolder(menusDir))
        return true;
    QVector<Untrusted> untrusted;
    bool done = false;
    {
        kv::MenusLock lock(menusDir);
        done = recoverLocked(menusDir, &untrusted);
    }
    reportUntrusted(untrusted);
    return done;
}

QStringList temporaryFolders(const QString &appDir, const QString &menusDir) {
    // Where the set-up files stand: the program folder, Menus/, and in the
    // config home the registration store's folder and the autostart folder.
    const QStringList setUp{appDir, menusDir, kvcom::registrationFolder(), platform::xdg::autostartDir()};
    QStringList folders = setUp;
    folders << fs::join(appDir, QStringLiteral("Icons")) << fs::join(appDir, QStringLiteral("ShellLink"));
    // Only Korvane's own backup folder, never where a link there leads.
    if (fs::isOwnFolder(backupFolder(menusDir)))
        folders << backupFolder(menusDir);
    for (const QString &folder : setUp)
        folders << fs::writtenThroughFolders(folder);
    QStringList out;
    for (const QString &folder : folders)
        if (fs::isFolder(folder) && !out.contains(fs::withSlash(folder)))
            out << fs::withSlash(folder);
    return out;
}

void recoverAtStart(const QString &appDir, const QString &menusDir) {
    recover(menusDir);
    for (const QString &folder : temporaryFolders(appDir, menusDir))
        fs::removeStaleTemporaries(folder);
    // The first start's probe files a kill left; another copy's in use stay.
    kv::removeStaleProbes(appDir, menusDir);
}

} // namespace kv::staged
