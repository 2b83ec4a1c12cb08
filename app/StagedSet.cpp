#include "app/StagedSet.h"

#include "app/MenuRecord.h"
#include "platform/FileSeam.h"

#include <QFile>
#include <QSet>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = platform::fs;

namespace kv::staged {

namespace {

const QByteArray Header = QByteArrayLiteral("staged-set 1");
// Markers of the two writers that had protocols of their own before this
// one: a "new NAME"/"keep NAME" menu-set swap, and a plain list of
// single-button names. Their recovery is finished through this protocol.
const QString LegacyButtonMarker = QStringLiteral(".btn-rewrite");

// An exclusive lock on Menus/ for the length of a commit or a recovery.
class FolderLock {
  public:
    explicit FolderLock(const QString &folder) {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~FolderLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

  private:
    int m_fd = -1;
};

QString path(const QString &menusDir, const QString &name) { return fs::join(menusDir, name); }
QString staged(const QString &menusDir, const QString &name) { return path(menusDir, name + StagingSuffix); }
QString backupFolder(const QString &menusDir) { return fs::join(menusDir, kv::BackupFolderName); }
QString aside(const QString &menusDir, const Marker &m, const QString &name) {
    return m.backup ? fs::join(backupFolder(menusDir), name) : path(menusDir, name + AsideSuffix);
}

bool removeIfThere(const QString &file) { return !fs::exists(file) || fs::remove(file); }

// Step 4, repeatable: old files aside, staged files in. A failing step
// names its file in `failed`.
bool swapIn(const QString &menusDir, const Marker &m, QString *failed) {
    auto fail = [&](const QString &file) {
        if (failed)
            *failed = file;
        return false;
    };
    if (m.backup && !fs::isFolder(backupFolder(menusDir)) && !fs::makeFolder(backupFolder(menusDir)))
        return fail(backupFolder(menusDir));
    for (const QString &name : m.olds) {
        const QString file = path(menusDir, name);
        const QString to = aside(menusDir, m, name);
        if (m.news.contains(name)) {
            // Replaced: the old file keeps a second name until its
            // successor is in place. Once the staged file is gone the name
            // holds the new file, which is never taken for the old one.
            if (fs::exists(staged(menusDir, name)) && fs::exists(file) && !fs::exists(to) &&
                !fs::linkOrCopy(file, to))
                return fail(file);
        } else if (fs::exists(file) && !fs::rename(file, to)) {
            return fail(file);
        }
    }
    for (const QString &name : m.news) {
        const QString from = staged(menusDir, name);
        if (fs::exists(from) && !fs::rename(from, path(menusDir, name)))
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

// The undo, repeatable: every old file back from its aside name, every
// new name that had no old file removed, the staged files dropped.
bool undo(const QString &menusDir, const Marker &m) {
    bool done = true;
    for (const QString &name : m.olds) {
        const QString from = aside(menusDir, m, name);
        if (!fs::exists(from))
            continue;
        // A second name of the very file that stands under its own name
        // (its successor never came) stays after the rename: it goes.
        if (fs::rename(from, path(menusDir, name)))
            done = removeIfThere(from) && done;
        else
            done = false;
    }
    for (const QString &name : m.news) {
        if (!m.olds.contains(name))
            done = removeIfThere(path(menusDir, name)) && done;
        done = removeIfThere(staged(menusDir, name)) && done;
    }
    return done && fs::remove(path(menusDir, MarkerName));
}

// Staged files that no marker names: a set that never became complete.
void dropUnmarkedStaging(const QString &menusDir) {
    for (const QString &name : fs::list(menusDir, QStringLiteral("*") + StagingSuffix)) {
        const QString base = name.chopped(StagingSuffix.size());
        if (isMenuFileName(base))
            fs::remove(path(menusDir, name));
    }
}

QStringList validNames(const QStringList &names) {
    QStringList valid;
    for (const QString &name : names)
        if (isMenuFileName(name) && !valid.contains(name))
            valid << name;
    return valid;
}

// A marker of the earlier protocols, as this protocol's marker: the new
// names, and as old files those that exist and are not kept (the menu-set
// swap moved them into Temp/; the single-button rewrite removed the other
// single buttons).
std::optional<Marker> legacyMarker(const QString &menusDir, const QString &markerName) {
    const auto bytes = fs::read(path(menusDir, markerName));
    if (!bytes)
        return std::nullopt;
    Marker m;
    QStringList kept;
    QStringList patterns;
    for (QString line : QString::fromUtf8(*bytes).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (markerName == LegacyButtonMarker)
            m.news << line;
        else if (line.startsWith(QLatin1String("new ")))
            m.news << line.mid(4);
        else if (line.startsWith(QLatin1String("keep ")))
            kept << line.mid(5);
    }
    const qsizetype named = m.news.size();
    m.news = validNames(m.news);
    // A marker naming anything but menu files was not written by a
    // writer: its staged files are placed, but nothing is moved away on
    // its word.
    if (m.news.size() != named)
        return m;
    if (markerName == LegacyButtonMarker) {
        patterns << QStringLiteral("*.btn");
    } else {
        patterns << QStringLiteral("*.mnu") << QStringLiteral("*.btn");
        m.backup = true;
    }
    for (const QString &pattern : patterns)
        for (const QString &name : fs::list(menusDir, pattern)) {
            if (!isMenuFileName(name) || kept.contains(name))
                continue;
            // A new name still staged holds its old file; one already
            // placed holds the new file.
            if (!m.news.contains(name) || fs::exists(staged(menusDir, name)))
                m.olds << name;
        }
    return m;
}

bool run(const QString &menusDir, const Marker &m) {
    if (m.undo)
        return undo(menusDir, m);
    if (swapIn(menusDir, m, nullptr))
        return finish(menusDir, m);
    return false;
}

bool recoverLocked(const QString &menusDir) {
    const QString markerFile = path(menusDir, MarkerName);
    if (fs::exists(markerFile)) {
        const auto bytes = fs::read(markerFile);
        if (!bytes)
            return false;
        std::optional<Marker> m = parseMarker(*bytes);
        if (!m) {
            m = legacyMarker(menusDir, MarkerName);
            // From here on the recovery is this protocol's own.
            if (!m || !fs::writeSafely(markerFile, markerText(*m)))
                return false;
        }
        if (!run(menusDir, *m))
            return false;
    }
    removeIfThere(path(menusDir, UndoMarkerName)); // its swap is over
    const QString legacy = path(menusDir, LegacyButtonMarker);
    if (fs::exists(legacy)) {
        const std::optional<Marker> m = legacyMarker(menusDir, LegacyButtonMarker);
        if (!m || !fs::writeSafely(markerFile, markerText(*m)) || !fs::remove(legacy) || !run(menusDir, *m))
            return false;
    }
    dropUnmarkedStaging(menusDir);
    return true;
}

} // namespace

bool isMenuFileName(const QString &name) {
    if (name.size() < 5 || name.startsWith(u'.') || name.contains(u'/'))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return name.endsWith(QLatin1String(".mnu"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".btn"), Qt::CaseInsensitive);
}

std::optional<Marker> parseMarker(const QByteArray &text) {
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (lines.isEmpty() || lines.first() != Header)
        return std::nullopt;
    Marker m;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line == "backup") {
            m.backup = true;
        } else if (line == "undo") {
            m.undo = true;
        } else if (line.startsWith("new ") || line.startsWith("old ")) {
            const QString name = QString::fromUtf8(line.mid(4));
            QStringList &list = line.startsWith("new ") ? m.news : m.olds;
            if (isMenuFileName(name) && !list.contains(name))
                list << name;
        }
    }
    return m;
}

QByteArray markerText(const Marker &marker) {
    QByteArray text = Header + '\n';
    if (marker.backup)
        text += "backup\n";
    if (marker.undo)
        text += "undo\n";
    for (const QString &name : marker.news)
        text += "new " + name.toUtf8() + '\n';
    for (const QString &name : marker.olds)
        text += "old " + name.toUtf8() + '\n';
    return text;
}

bool commit(const QString &menusDir, const Plan &plan, Failure *failure) {
    FolderLock lock(menusDir);
    // Taken at once: the clean-up after a failure has its own results.
    auto fail = [&](const QString &file) {
        if (failure)
            *failure = {file, fs::lastError()};
        return false;
    };
    if (!recoverLocked(menusDir))
        return fail(path(menusDir, MarkerName));

    Marker m;
    m.backup = plan.backup;
    for (const NewFile &file : plan.files) {
        if (!isMenuFileName(file.name) || m.news.contains(file.name))
            return fail(path(menusDir, file.name));
        m.news << file.name;
        if (fs::exists(path(menusDir, file.name)))
            m.olds << file.name;
    }
    for (const QString &name : plan.removed)
        if (isMenuFileName(name) && !m.news.contains(name) && !m.olds.contains(name) &&
            fs::exists(path(menusDir, name)))
            m.olds << name;

    // 1. Stage.
    auto abandon = [&](const QString &file) {
        fail(file);
        for (const QString &name : m.news)
            removeIfThere(staged(menusDir, name));
        return false;
    };
    for (const NewFile &file : plan.files)
        if (!fs::writeSafely(staged(menusDir, file.name), file.bytes))
            return abandon(path(menusDir, file.name));

    // 2. An empty backup.
    if (plan.backup) {
        const QString backup = backupFolder(menusDir);
        if (!fs::isFolder(backup) && !fs::makeFolder(backup))
            return abandon(backup);
        for (const QString &pattern : {QStringLiteral("*.mnu"), QStringLiteral("*.btn")})
            for (const QString &name : fs::list(backup, pattern))
                if (!fs::remove(fs::join(backup, name)))
                    return abandon(fs::join(backup, name));
    }

    // Aside names left by something else would be taken for the old files.
    if (!plan.backup)
        for (const QString &name : m.olds)
            if (!removeIfThere(aside(menusDir, m, name)))
                return abandon(aside(menusDir, m, name));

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

bool recover(const QString &menusDir) {
    if (!fs::isFolder(menusDir))
        return true;
    FolderLock lock(menusDir);
    return recoverLocked(menusDir);
}

void recoverAtStart(const QString &appDir, const QString &menusDir) {
    recover(menusDir);
    for (const QString &folder :
         {appDir, menusDir, backupFolder(menusDir), fs::join(appDir, QStringLiteral("Icons")),
          fs::join(appDir, QStringLiteral("ShellLink"))})
        if (fs::isFolder(folder))
            fs::removeStaleTemporaries(folder);
}

} // namespace kv::staged
