/*
 * Builds, once per process, a desktop sandbox in a temporary folder: recorder scripts, desktop
 * entries, a MIME cache and mimeapps.list, and executables the kernel refuses, several of them
 * made by editing the ELF headers of /bin/true. It then points HOME, the XDG variables and PATH
 * into that folder. Each recorder leaves one NUL-separated record file per start in the log
 * folder. readRecords lists the finished records oldest first; launches() only reads them, while
 * waitForLaunch polls every 5 ms and deletes each record it returns. waitForProgramsToEnd polls
 * /proc until no other process names a sandbox file.
 */
#include "tests/support/XdgSandbox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "platform/ProgramFile.h"
#include "tests/support/GlibDirs.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <spawn.h>
#include <sys/wait.h>

// Handed to posix_spawn, so a probed program gets the environment the constructor set.
extern char **environ;

namespace kvtest {
namespace {

// Missing parent folders are made first; a failed open writes nothing and is not reported, and the
// executable bits are added for owner, group and others after the file is closed.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// Yields an empty array when the file cannot be opened; trueAndItsLoaderPart then finds no header.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text ends with a newline, so callers can append further lines such as Path= or a shell line;
// MimeType is written only when types are given.
QByteArray entry(const QString &name, const QString &exec, const QString &mimeTypes, bool hidden = false) {
    QByteArray text =
        "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n";
    if (!mimeTypes.isEmpty())
        text += "MimeType=" + mimeTypes.toUtf8() + "\n";
    if (hidden)
        text += "NoDisplay=true\n";
    return text;
}

} // namespace

// The function-local static builds the sandbox, and sets the environment, on the first call only.
XdgSandbox &XdgSandbox::instance() {
    static XdgSandbox sandbox;
    return sandbox;
}

XdgSandbox::XdgSandbox() {
    // The canonical path lets paths built from m_root compare equal to the physical folders the
    // recorders log with pwd -P.
    static QTemporaryDir dir; // removed when the test process ends
    m_root = QFileInfo(dir.path()).canonicalFilePath();
    m_log = m_root + QStringLiteral("/log");
    QDir().mkpath(m_log);

    const QString bin = m_root + QStringLiteral("/bin");
    // Six recorders go into bin; kvonpath goes into a folder that is prepended to PATH further
    // down.
    for (const char *name : {"kvtext", "kvfiles", "kvbrowser", "kvprogram", "kvsearch", "kvsettings"})
        makeProgram(bin, QString::fromLatin1(name));
    makeProgram(m_root + QStringLiteral("/path"), QStringLiteral("kvonpath"));

    const QString apps = m_root + QStringLiteral("/data/applications/");
    writeFile(
        apps + QStringLiteral("kvtext.desktop"),
        entry(QStringLiteral("Kv Text"), bin + QStringLiteral("/kvtext %F"), QStringLiteral("text/plain;")));
    writeFile(apps + QStringLiteral("kvfiles.desktop"),
              entry(QStringLiteral("Kv Files"), bin + QStringLiteral("/kvfiles %U"),
                    QStringLiteral("inode/directory;")));
    writeFile(apps + QStringLiteral("kvbrowser.desktop"),
              entry(QStringLiteral("Kv Browser"), bin + QStringLiteral("/kvbrowser %u"),
                    QStringLiteral("text/html;x-scheme-handler/http;x-scheme-handler/https;")));
    writeFile(apps + QStringLiteral("kvprogram.desktop"),
              entry(QStringLiteral("Kv Program"), bin + QStringLiteral("/kvprogram %F"), {}));
    writeFile(apps + QStringLiteral("catfish.desktop"),
              entry(QStringLiteral("Kv Search"), bin + QStringLiteral("/kvsearch %f"), {}));
    writeFile(apps + QStringLiteral("gnome-datetime-panel.desktop"),
              entry(QStringLiteral("Kv Date"), bin + QStringLiteral("/kvsettings"), {}, true));
    writeFile(apps + QStringLiteral("gnome-universal-access-panel.desktop"),
              entry(QStringLiteral("Kv Access"), bin + QStringLiteral("/kvsettings"), {}, true) +
                  "Path=" + QFile::encodeName(missingFolder()) + "\n");
    // No "#!" line, so only a shell treating it as a script would reach the touch line and create
    // shelled().
    writeFile(notAProgram(), "echo not a program\ntouch '" + QFile::encodeName(shelled()) + "'\n", true);
    writeFile(apps + QStringLiteral("gnome-power-panel.desktop"),
              entry(QStringLiteral("Kv Power"), notAProgram(), QStringLiteral("image/x-tga;"), true));
    const QByteArray touch = "touch '" + QFile::encodeName(shelled()) + "'\n";
    const QList<Refused> refused = refusedPrograms();
    // Starts with the ELF magic but is not a valid ELF file; the touch line after it is what a
    // shell fallback would run.
    writeFile(refused[0].program, "\177ELF\n" + touch, true);
    // An executable desktop entry used as the interpreter of refused[1]; the touch line is
    // appended after the entry's text.
    writeFile(m_root + QStringLiteral("/interp/interp.desktop"),
              entry(QStringLiteral("Kv Interpreter"), QStringLiteral("kvonpath"), {}) + touch, true);
    writeFile(refused[1].program, "#!" + QFile::encodeName(m_root) + "/interp/interp.desktop\n" + touch,
              true);
    writeFile(refused[2].program, "#!/nonexistent/interp\n" + touch, true);
    // The blank splits the "#!" line, so refused[3]'s interpreter becomes m_root + "/with", which
    // does not exist, as its reason in refusedPrograms says.
    writeFile(m_root + QStringLiteral("/with blank/interp"), "#!/bin/sh\n" + touch, true);
    writeFile(refused[3].program, "#!" + QFile::encodeName(m_root) + "/with blank/interp\n" + touch, true);
    writeFile(refused[4].program, binaryWithLoader("/nonexistent/ld.so"), true);
    writeFile(refused[5].program, binaryWithLoader({}), true);
    // The damaged loader is a copy of the system loader with e_phentsize overwritten by a 16-bit
    // zero at that field's offset in the ELF header.
    QByteArray loader = readAll(QFile::decodeName(systemLoader()));
    const Elf64_Half noEntrySize = 0;
    loader.replace(offsetof(Elf64_Ehdr, e_phentsize), sizeof noEntrySize,
                   QByteArray(reinterpret_cast<const char *>(&noEntrySize), sizeof noEntrySize));
    writeFile(damagedLoader(), loader, true);
    writeFile(refused[6].program, binaryWithLoader(QFile::encodeName(damagedLoader())), true);
    // An eighth entry exists only when the 32-bit probe in refusedPrograms did not run.
    if (refused.size() > 7)
        writeFile(refused[7].program, platform::programfile_detail::compatProbeProgram() + "\n" + touch,
                  true);
    // Each of these tools points at the refused program with the same index, 0 to 4.
    const char *refusingTools[] = {"gnome-display-panel", "gnome-mouse-panel", "gnome-info-overview-panel",
                                   "gnome-network-panel", "gnome-sound-panel"};
    for (int i = 0; i < 5; ++i)
        writeFile(apps + QLatin1String(refusingTools[i]) + QStringLiteral(".desktop"),
                  entry(QStringLiteral("Kv Refused %1").arg(i), refused[i].program, {}, true));
    // Defaults whose program is missing, or is a script that may not be
    // executed: GIO passes over both.
    writeFile(apps + QStringLiteral("kvgone.desktop"),
              entry(QStringLiteral("Kv Gone"), bin + QStringLiteral("/kvgone %f"), {}, true));
    // Written without the executable flag.
    writeFile(bin + QStringLiteral("/kvnoexec"), "#!/bin/sh\n" + touch);
    writeFile(apps + QStringLiteral("kvnoexec.desktop"),
              entry(QStringLiteral("Kv No Exec"), bin + QStringLiteral("/kvnoexec %f"), {}, true));
    // GIO learns the types of the entries from this cache, as
    // update-desktop-database writes it.
    writeFile(apps + QStringLiteral("mimeinfo.cache"), "[MIME Cache]\n"
                                                       "text/plain=kvtext.desktop;\n"
                                                       "inode/directory=kvfiles.desktop;\n"
                                                       "text/html=kvbrowser.desktop;\n"
                                                       "x-scheme-handler/http=kvbrowser.desktop;\n"
                                                       "x-scheme-handler/https=kvbrowser.desktop;\n"
                                                       "image/x-tga=gnome-power-panel.desktop;\n");
    // Unlike the cache, this list also names kvgone and kvnoexec as defaults.
    writeFile(m_root + QStringLiteral("/config/mimeapps.list"), "[Default Applications]\n"
                                                                "text/plain=kvtext.desktop\n"
                                                                "inode/directory=kvfiles.desktop\n"
                                                                "text/html=kvbrowser.desktop\n"
                                                                "x-scheme-handler/http=kvbrowser.desktop\n"
                                                                "x-scheme-handler/https=kvbrowser.desktop\n"
                                                                "image/x-tga=gnome-power-panel.desktop\n"
                                                                "image/x-portable-pixmap=kvgone.desktop\n"
                                                                "image/x-xbitmap=kvnoexec.desktop\n");

    // The system's MIME database, and nothing else of the system's desktop.
    QDir().mkpath(m_root + QStringLiteral("/sys"));
    // With XDG_DATA_DIRS set to /sys, this link to the system's MIME database is the only system
    // data visible.
    QFile::link(QStringLiteral("/usr/share/mime"), m_root + QStringLiteral("/sys/mime"));
    QDir().mkpath(m_root + QStringLiteral("/home"));
    QDir().mkpath(m_root + QStringLiteral("/sysconfig"));

    // Values are encoded with QFile::encodeName; PATH keeps the caller's entries after the
    // sandbox's /path.
    auto set = [](const char *name, const QString &value) { qputenv(name, QFile::encodeName(value)); };
    set("HOME", m_root + QStringLiteral("/home"));
    set("XDG_CONFIG_HOME", m_root + QStringLiteral("/config"));
    set("XDG_CONFIG_DIRS", m_root + QStringLiteral("/sysconfig"));
    set("XDG_DATA_HOME", m_root + QStringLiteral("/data"));
    set("XDG_DATA_DIRS", m_root + QStringLiteral("/sys"));
    set("XDG_CACHE_HOME", m_root + QStringLiteral("/cache"));
    set("PATH", m_root + QStringLiteral("/path:") + QString::fromLocal8Bit(qgetenv("PATH")));
    glibFollowsTheEnvironment();
}

QString XdgSandbox::missingFolder() const { return m_root + QStringLiteral("/gone"); }

QString XdgSandbox::notAProgram() const { return m_root + QStringLiteral("/bin/kvnotaprogram"); }

QString XdgSandbox::shelled() const { return m_root + QStringLiteral("/shelled"); }

// Order: a missing program whose reason is built here, refused[0], notAProgram with the reason
// platform::notAProgramReason gives, refused[4], and a recorder with an empty reason. Every call
// rewrites that recorder.
QList<XdgSandbox::Refused> XdgSandbox::terminalPrograms(const QString &bin) const {
    const QList<Refused> refused = refusedPrograms();
    const QString missing = bin + QStringLiteral("/not here");
    return {{missing, QStringLiteral("\"%1\" is missing").arg(missing), {}},
            refused[0],
            {notAProgram(), platform::notAProgramReason(notAProgram()), {}},
            refused[4],
            {makeProgram(bin, QStringLiteral("in terminal")), {}, {}}};
}

// The order of this list matches the indices the constructor writes to. For example, kvtomissing
// gives the reason "\"<root>/bin/kvtomissing\" is a script whose interpreter
// \"/nonexistent/interp\" is missing", and in itself the same text starting with "It is".
QList<XdgSandbox::Refused> XdgSandbox::refusedPrograms() const {
    const QString bin = m_root + QStringLiteral("/bin/");
    // Each reason names the program, the file at fault.
    const auto refused = [&](const char *name, const QString &what) {
        const QString program = bin + QLatin1String(name);
        return Refused{program, QStringLiteral("\"%1\" %2").arg(program, what), QStringLiteral("It ") + what};
    };
    const auto script = [](const QString &interpreter, const char *what) {
        return QStringLiteral("is a script whose interpreter \"%1\" is %2")
            .arg(interpreter, QLatin1String(what));
    };
    QList<Refused> list{
        refused("kvelftext", QStringLiteral("is a binary for another machine")),
        refused("kvtodesktop", script(m_root + QStringLiteral("/interp/interp.desktop"), "no program")),
        refused("kvtomissing", script(QStringLiteral("/nonexistent/interp"), "missing")),
        refused("kvtoblank", script(m_root + QStringLiteral("/with"), "missing")),
        refused("kvnoloader", QStringLiteral("is a binary whose loader \"/nonexistent/ld.so\" is missing")),
        refused("kvemptyloader", QStringLiteral("is a binary whose loader's name is empty")),
        refused("kvbadloader",
                QStringLiteral("is a binary whose loader \"%1\" is damaged").arg(damagedLoader())),
    };
    // A 32-bit program, where this kernel runs none.
    static const bool i386Runs = [] {
        // Runs once per process because of the static. The probe sits in a temporary folder that
        // is removed when the lambda returns.
        QTemporaryDir probeDir;
        const QString probe = probeDir.filePath(QStringLiteral("probe"));
        writeFile(probe, platform::programfile_detail::compatProbeProgram(), true);
        return kernelRuns(probe, {});
    }();
    // When 32-bit programs run, the list has seven entries, and the constructor writes no eighth
    // file.
    if (!i386Runs)
        list.append(
            refused("kvi386", QStringLiteral("is a 32-bit binary, which this system's kernel does not run")));
    return list;
}

void XdgSandbox::setToolProgram(const QString &id, const QString &program) const {
    writeFile(desktopFile(id), entry(QStringLiteral("Kv Tool"), program, {}, true));
}

// binaryWithLoader stops with qFatal unless this path is shorter than the system loader's name.
// Being static, the folder stays the same for the whole process.
QString XdgSandbox::damagedLoader() const {
    // Short enough to take the place of the system loader's name in a
    // binary: in a folder of its own under /tmp, removed with the process.
    static QTemporaryDir folder(QStringLiteral("/tmp/kvld-XXXXXX"));
    return folder.path() + QStringLiteral("/ld");
}

namespace {
// /bin/true, and the part of it that names its loader, found as the kernel
// finds it (a 64-bit binary); none where it names no loader.
std::pair<QByteArray, std::optional<Elf64_Phdr>> trueAndItsLoaderPart() {
    // A file shorter than a header leaves the header zeroed, so e_phnum is 0 and no part is found.
    // Headers are read at e_phoff, sizeof(Elf64_Phdr) apart. The scan stops at the first header
    // that would run past the end of the file and returns the first PT_INTERP.
    const QByteArray binary = readAll(QStringLiteral("/bin/true"));
    Elf64_Ehdr header{};
    if (binary.size() >= qsizetype(sizeof header))
        std::memcpy(&header, binary.constData(), sizeof header);
    for (qsizetype i = 0; i < header.e_phnum; ++i) {
        const qsizetype at = qsizetype(header.e_phoff) + i * qsizetype(sizeof(Elf64_Phdr));
        if (at + qsizetype(sizeof(Elf64_Phdr)) > binary.size())
            break;
        Elf64_Phdr part;
        std::memcpy(&part, binary.constData() + at, sizeof part);
        if (part.p_type == PT_INTERP)
            return {binary, part};
    }
    return {binary, std::nullopt};
}
} // namespace

// The QByteArray is built from a char pointer, so the name runs from p_offset up to its first NUL.
// The result is empty when no loader is named.
QByteArray systemLoader() {
    const auto [binary, part] = trueAndItsLoaderPart();
    return part ? QByteArray(binary.constData() + part->p_offset) : QByteArray();
}

// Returns true once posix_spawn reports success, ignoring the child's exit status. The child
// changes folder only when one is given. waitpid is retried after EINTR so the child is reaped.
bool kernelRuns(const QString &path, const QString &folder) {
    const QByteArray name = QFile::encodeName(path);
    const QByteArray dir = QFile::encodeName(folder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    char *argv[] = {const_cast<char *>(name.constData()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, name.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// size is p_filesz, which includes the name's terminating NUL. The new name must be strictly
// shorter so that at least one NUL follows: with p_filesz 28, an 18-byte name gets 10 NULs.
// Without a loader part size is 0, so qFatal fires before p_offset is read. With ended false, the
// part becomes all 'l' and the name has no terminator.
QByteArray binaryWithLoader(const QByteArray &loader, bool ended) {
    auto [binary, part] = trueAndItsLoaderPart();
    const qsizetype size = part ? qsizetype(part->p_filesz) : 0;
    if (loader.size() >= size)
        qFatal("/bin/true names no loader whose name could be replaced by %s", loader.constData());
    binary.replace(qsizetype(part->p_offset), size,
                   ended ? loader + QByteArray(size - loader.size(), '\0') : QByteArray(size, 'l'));
    return binary;
}

QString XdgSandbox::desktopFile(const QString &id) const {
    return m_root + QStringLiteral("/data/applications/") + id;
}

// $$ gives each start its own launch.<pid> file. The record is written to .tmp and then moved into
// place, so readers never see half a record. basename "$0" gives the recorder's name and pwd -P
// its physical folder; each field is followed by a NUL.
QString XdgSandbox::makeProgram(const QString &folder, const QString &name) const {
    // Record name, folder and arguments NUL-separated; the rename makes
    // the record appear whole.
    const QByteArray script =
        "#!/bin/sh\n"
        "f='" +
        QFile::encodeName(m_log) +
        "'/launch.$$\n"
        "printf '%s\\0' \"$(basename \"$0\")\" \"$(pwd -P)\" \"$@\" > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"\n";
    const QString path = folder + u'/' + name;
    writeFile(path, script, true);
    return path;
}

// Deletes every file in the log folder.
void XdgSandbox::clearLaunches() const {
    QDir log(m_log);
    for (const QString &name : log.entryList(QDir::Files))
        log.remove(name);
}

namespace {
// The finished records, oldest first, with their files.
QList<QPair<QString, XdgSandbox::Launch>> readRecords(const QString &logFolder) {
    // QDir::Time sorts newest first, and Reversed turns that into oldest first. Files ending in
    // .tmp are still being written and are skipped.
    QList<QPair<QString, XdgSandbox::Launch>> out;
    const QFileInfoList files =
        QDir(logFolder).entryInfoList({QStringLiteral("launch.*")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &info : files) {
        if (info.suffix() == QStringLiteral("tmp"))
            continue;
        QFile f(info.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // "kvtext\0/r/home\0a b\0" splits into four parts, the last one empty. That part is
        // dropped, leaving program "kvtext", folder "/r/home" and arguments ["a b"]. value() makes
        // missing fields empty.
        QList<QByteArray> parts = f.readAll().split('\0');
        if (!parts.isEmpty() && parts.back().isEmpty())
            parts.removeLast();
        XdgSandbox::Launch launch;
        launch.program = QString::fromUtf8(parts.value(0));
        launch.folder = QString::fromUtf8(parts.value(1));
        for (qsizetype i = 2; i < parts.size(); ++i)
            launch.arguments.append(QString::fromUtf8(parts[i]));
        out.append({info.filePath(), launch});
    }
    return out;
}
} // namespace

QList<XdgSandbox::Launch> XdgSandbox::launches() const {
    QList<Launch> out;
    for (const auto &record : readRecords(m_log))
        out.append(record.second);
    return out;
}

namespace {
// Whether a process other than this one runs with an argument that names
// a file under one of `folders`.
bool anyRuns(const QStringList &folders) {
    // Entries of /proc that do not start with a digit, this process, and command lines that cannot
    // be read are skipped. An argument counts when it contains a folder followed by "/" anywhere.
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == self || pid.front() < u'0' || pid.front() > u'9')
            continue;
        QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!f.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        for (const QByteArray &arg : f.readAll().split('\0'))
            for (const QString &folder : folders)
                if (QFile::decodeName(arg).contains(folder + u'/'))
                    return true;
    }
    return false;
}
} // namespace

// The sandbox root is always searched along with the given folders. The check repeats every 5 ms
// until nothing matches (true) or the deadline passes (false).
bool XdgSandbox::waitForProgramsToEnd(const QStringList &folders, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    while (anyRuns(QStringList{m_root} + folders)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Takes the oldest record and deletes its file, so the next call returns the next start. Records
// are read before the deadline is checked, so a record that is there when time runs out is still
// returned.
std::optional<XdgSandbox::Launch> XdgSandbox::waitForLaunch(int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const auto records = readRecords(m_log);
        if (!records.isEmpty()) {
            QFile::remove(records.front().first);
            return records.front().second;
        }
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(5);
    }
}

} // namespace kvtest
