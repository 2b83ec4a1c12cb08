// The program rule (which files the kernel runs, and why not) against this
// machine's kernel, and the direct spawn, which asks the kernel itself.
#include "platform/ProgramFile.h"
#include "platform/GioApps.h"

#include "platform/KvError.h"
#include "platform/ShellExecute.h"
#include "platform/UiServices.h"
#include "tests/support/ChildState.h"
#include "tests/support/HeldChild.h"
#include "tests/support/HeldStarts.h"
#include "tests/support/LateStarts.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SlowFileSystem.h"
#include "tests/support/XdgSandbox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <future>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace programfile_test {

QString writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions mode = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | mode);
    return path;
}

constexpr QFile::Permissions Executable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

QString writeProgram(const QString &path, const QByteArray &bytes) {
    return writeFile(path, bytes, Executable);
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A binary of this machine with `bytes` written over it at `offset`.
QByteArray patchedBinary(qsizetype offset, const QByteArray &bytes) {
    QByteArray binary = readAll(QStringLiteral("/bin/true"));
    binary.replace(offset, bytes.size(), bytes);
    return binary;
}

template <class T> QByteArray bytesOf(T value) {
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

// A copy of this machine's loader with `bytes` written over it at `offset`.
QByteArray patchedLoader(qsizetype offset, const QByteArray &bytes) {
    QByteArray loader = readAll(QFile::decodeName(kvtest::systemLoader()));
    loader.replace(offset, bytes.size(), bytes);
    return loader;
}

// A chain of `count` scripts in `folder`, the last naming /bin/sh, each
// other the one after it; returns the first.
QString scriptChain(const QString &folder, int count) {
    QByteArray interpreter = "/bin/sh";
    QString first;
    for (int i = count; i >= 1; --i) {
        first = writeProgram(folder + QStringLiteral("/link%1").arg(i), "#!" + interpreter + "\nexit 0\n");
        interpreter = QFile::encodeName(first);
    }
    return first;
}

// The reason worded from what the child of a refused start records of the
// files on the program's way (recorded here as the child records them,
// from the folder the program starts in), no file read again.
QString recordedReason(const QString &path, const QString &folder) {
    namespace detail = platform::programfile_detail;
    const auto looks = std::make_unique<detail::FileLooks>();
    const QString before = QDir::currentPath();
    if (!folder.isEmpty())
        QDir::setCurrent(folder);
    detail::recordLooks(QFile::encodeName(path).constData(), *looks, ::sysconf(_SC_PAGESIZE));
    QDir::setCurrent(before);
    return platform::recordedRefusalReason(path, folder, ENOEXEC, *looks);
}

class ProgramFileTest : public testing::Test {
  protected:
    void SetUp() override { root = QFileInfo(tmp.path()).canonicalFilePath(); }
    QString at(const QString &name) const { return root + u'/' + name; }
    QTemporaryDir tmp;
    QString root;
};

// Each file is judged as this machine's kernel judges it: what the kernel
// refuses is refused with a reason naming the file at fault, and what it
// runs is accepted, a chain of five scripts among them. A 32-bit program
// is judged as this kernel answers: some kernels run none (switched off
// at boot, built without the layer, or in a virtual machine without it).
// Each case is asked twice, and the kernel is asked too.
TEST_F(ProgramFileTest, WhatTheKernelRefusesIsToldWithItsReasonAndWhatItRunsIsAccepted) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the table's binaries are made for an x86_64 kernel";
#endif
    const QString canary = at(QStringLiteral("canary"));
    const QString text =
        writeProgram(at(QStringLiteral("bin/notes")), "echo\ntouch '" + canary.toUtf8() + "'\n");
    const QString entry = writeProgram(at(QStringLiteral("apps/interp.desktop")),
                                       "[Desktop Entry]\nType=Application\nName=x;touch '" + canary.toUtf8() +
                                           "'\nExec=/bin/true\n");
    const QString blanked = writeProgram(at(QStringLiteral("with blank/interp")), "#!/bin/sh\nexit 0\n");
    const QString helper = writeProgram(at(QStringLiteral("tools/helper")), "#!/bin/sh\nexit 0\n");
    const QString brokenHelper = writeProgram(at(QStringLiteral("tools/broken")),
                                              "#!/nonexistent/interp\ntouch '" + canary.toUtf8() + "'\n");
    const QString fifo = at(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0755), 0);
    QDir().mkpath(at(QStringLiteral("chain6")));
    QDir().mkpath(at(QStringLiteral("chain5")));
    QDir().mkpath(at(QStringLiteral("chain2")));
    const QString six = scriptChain(at(QStringLiteral("chain6")), 6);
    const QByteArray longName = "#!/" + QByteArray(300, 'a') + "\n";
    const auto is = [](const QString &path, const char *what) {
        return QStringLiteral("\"%1\" %2").arg(path, QLatin1String(what));
    };
    // The 32-bit program: whether this kernel runs it is asked of the
    // kernel alone.
    const QString i386 =
        writeProgram(at(QStringLiteral("i386")), platform::programfile_detail::compatProbeProgram() +
                                                     "\ntouch '" + canary.toUtf8() + "'\n");
    const bool kernelRunsI386 = kvtest::kernelRuns(i386, {});
    const QString loaders = at(QStringLiteral("ld"));
    writeProgram(loaders + QStringLiteral("/damaged"),
                 patchedLoader(offsetof(Elf64_Ehdr, e_phentsize), bytesOf(Elf64_Half(0))));
    writeProgram(loaders + QStringLiteral("/cut"),
                 readAll(QFile::decodeName(kvtest::systemLoader())).left(40));
    const quint16 foreignMachine =
#if defined(__aarch64__)
        EM_X86_64;
#else
        EM_AARCH64;
#endif

    const struct {
        QString path;
        QString reason; // "" = runs
        QString folder; // where it starts; "" = this process's folder
    } cases[] = {
        // Refused, with the reason.
        {writeProgram(at(QStringLiteral("arm64")),
                      patchedBinary(offsetof(Elf64_Ehdr, e_machine), bytesOf(foreignMachine))),
         is(at(QStringLiteral("arm64")), "is a binary for another machine"),
         {}},
        {writeProgram(at(QStringLiteral("cut")), readAll(QStringLiteral("/bin/true")).left(40)),
         is(at(QStringLiteral("cut")), "is a binary whose header is cut short"),
         {}},
        {writeProgram(at(QStringLiteral("cut tables")), readAll(QStringLiteral("/bin/true")).left(100)),
         is(at(QStringLiteral("cut tables")), "is a binary whose header is cut short"),
         {}},
        {writeProgram(at(QStringLiteral("elf text")), "\177ELF\ntouch '" + canary.toUtf8() + "'\n"),
         is(at(QStringLiteral("elf text")), "is a binary for another machine"),
         {}},
        {writeProgram(at(QStringLiteral("object")),
                      patchedBinary(offsetof(Elf64_Ehdr, e_type), bytesOf(Elf64_Half(ET_REL)))),
         is(at(QStringLiteral("object")), "is a binary but no program"),
         {}},
        {writeProgram(at(QStringLiteral("damaged")),
                      patchedBinary(offsetof(Elf64_Ehdr, e_phentsize), bytesOf(Elf64_Half(0)))),
         is(at(QStringLiteral("damaged")), "is a binary whose header is damaged"),
         {}},
        // A binary's loader is opened as the kernel opens it: a relative
        // name from the folder the program starts in.
        {writeProgram(at(QStringLiteral("no loader")), kvtest::binaryWithLoader("/nonexistent/ld.so")),
         is(at(QStringLiteral("no loader")), "is a binary whose loader \"/nonexistent/ld.so\" is missing"),
         {}},
        {writeProgram(at(QStringLiteral("text loader")), kvtest::binaryWithLoader("bin/notes")),
         is(at(QStringLiteral("text loader")), "is a binary whose loader \"bin/notes\" is no program"), root},
        {writeProgram(at(QStringLiteral("i386 loader")), kvtest::binaryWithLoader("i386")),
         is(at(QStringLiteral("i386 loader")), "is a binary whose loader \"i386\" is no program"), root},
        {writeProgram(at(QStringLiteral("loader unended")), kvtest::binaryWithLoader({}, false)),
         is(at(QStringLiteral("loader unended")), "is a binary whose header is damaged"),
         {}},
        // The kernel opens no file by an empty name, and reads a loader's
        // header and table of parts as a program's.
        {writeProgram(at(QStringLiteral("empty loader")), kvtest::binaryWithLoader({})),
         is(at(QStringLiteral("empty loader")), "is a binary whose loader's name is empty"),
         {}},
        {writeProgram(at(QStringLiteral("damaged loader")), kvtest::binaryWithLoader("ld/damaged")),
         is(at(QStringLiteral("damaged loader")), "is a binary whose loader \"ld/damaged\" is damaged"),
         root},
        {writeProgram(at(QStringLiteral("cut loader")), kvtest::binaryWithLoader("ld/cut")),
         is(at(QStringLiteral("cut loader")), "is a binary whose loader \"ld/cut\" is damaged"), root},
        {i386,
         kernelRunsI386 ? QString() : is(i386, "is a 32-bit binary, which this system's kernel does not run"),
         {}},
        {writeProgram(at(QStringLiteral("to text")),
                      "#!" + text.toUtf8() + "\ntouch '" + canary.toUtf8() + "'\n"),
         QStringLiteral("\"%1\" is a script whose interpreter \"%2\" is no program")
             .arg(at(QStringLiteral("to text")), text),
         {}},
        {writeProgram(at(QStringLiteral("to entry")),
                      "#!" + entry.toUtf8() + "\ntouch '" + canary.toUtf8() + "'\n"),
         QStringLiteral("\"%1\" is a script whose interpreter \"%2\" is no program")
             .arg(at(QStringLiteral("to entry")), entry),
         {}},
        {writeProgram(at(QStringLiteral("to missing")),
                      "#!/nonexistent/interp\ntouch '" + canary.toUtf8() + "'\n"),
         QStringLiteral("\"%1\" is a script whose interpreter \"/nonexistent/interp\" is missing")
             .arg(at(QStringLiteral("to missing"))),
         {}},
        // The kernel reads the interpreter up to the first blank.
        {writeProgram(at(QStringLiteral("to blanked")), "#!" + blanked.toUtf8() + "\nexit 0\n"),
         QStringLiteral("\"%1\" is a script whose interpreter \"%2\" is missing")
             .arg(at(QStringLiteral("to blanked")), at(QStringLiteral("with"))),
         {}},
        // Written with a carriage return after its interpreter.
        {writeProgram(at(QStringLiteral("crlf")), "#!/bin/sh\r\nexit 0\r\n"),
         QStringLiteral("\"%1\" is a script whose interpreter \"/bin/sh\\x0D\" is missing")
             .arg(at(QStringLiteral("crlf"))),
         {}},
        {writeProgram(at(QStringLiteral("to folder")), "#!" + root.toUtf8() + "\nexit 0\n"),
         QStringLiteral("\"%1\" is a script whose interpreter \"%2\" is no program")
             .arg(at(QStringLiteral("to folder")), root),
         {}},
        // A script leading to a script whose interpreter is missing names
        // the one at fault.
        {writeProgram(at(QStringLiteral("to broken")), "#!" + brokenHelper.toUtf8() + "\n"),
         QStringLiteral("\"%1\" is a script whose interpreter \"/nonexistent/interp\" is missing")
             .arg(brokenHelper),
         {}},
        {writeProgram(at(QStringLiteral("blank line")), "#!   \t\nexit 0\n"),
         is(at(QStringLiteral("blank line")), "is a script whose \"#!\" line names no interpreter"),
         {}},
        {writeProgram(at(QStringLiteral("long line")), longName),
         is(at(QStringLiteral("long line")), "is a script whose interpreter's name is too long"),
         {}},
        {six, is(six, "leads through more than 5 interpreters in a row"), {}},
        {text,
         QStringLiteral("\"%1\" is no program: neither a binary nor a script beginning with \"#!\"")
             .arg(text),
         {}},
        {writeFile(at(QStringLiteral("plain true")), readAll(QStringLiteral("/bin/true"))),
         is(at(QStringLiteral("plain true")), "is no program: it is not executable"),
         {}},
        {at(QStringLiteral("gone")), is(at(QStringLiteral("gone")), "is missing"), {}},
        {at(QStringLiteral("apps")), is(at(QStringLiteral("apps")), "is a folder, not a program"), {}},
        {fifo, is(fifo, "is a named pipe, not a program"), {}},
        // Run.
        {writeProgram(at(QStringLiteral("true")), readAll(QStringLiteral("/bin/true"))), {}, {}},
        {writeProgram(at(QStringLiteral("sh script")), "#!/bin/sh\nexit 0\n"), {}, {}},
        {writeProgram(at(QStringLiteral("spaced")), "#! \t/bin/sh -e  \nexit 0\n"), {}, {}},
        {writeProgram(at(QStringLiteral("no newline")), "#!/bin/sh"), {}, {}},
        {scriptChain(at(QStringLiteral("chain2")), 2), {}, {}},
        {scriptChain(at(QStringLiteral("chain5")), 5), {}, {}},
        // A relative interpreter is found from the folder the program starts in.
        {writeProgram(at(QStringLiteral("relative")), "#!tools/helper\nexit 0\n"), {}, root},
        {at(QStringLiteral("relative")),
         QStringLiteral("\"%1\" is a script whose interpreter \"tools/helper\" is missing")
             .arg(at(QStringLiteral("relative"))),
         at(QStringLiteral("apps"))},
    };
    ASSERT_TRUE(QFileInfo(helper).isExecutable());
    for (const auto &c : cases) {
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(c.path.toStdString() + " #" + std::to_string(turn));
            EXPECT_EQ(platform::kernelRefusal(c.path, c.folder), c.reason);
            EXPECT_EQ(kvtest::kernelRuns(c.path, c.folder), c.reason.isEmpty())
                << "the kernel judges otherwise";
            // Worded from a start's record, a refusal says the same.
            EXPECT_EQ(recordedReason(c.path, c.folder),
                      c.reason.isEmpty() ? platform::cannotStartReason(c.path, ENOEXEC) : c.reason);
        }
    }
    EXPECT_FALSE(QFile::exists(canary)) << "a shell ran a file the kernel refused";
}

// A format registered with the kernel's binfmt_misc (an enabled entry, by
// its mark at its offset under its mask, or by its name's extension) is
// run whatever its header, as a file itself or as a script's interpreter;
// a disabled entry, or binfmt_misc disabled as a whole, claims nothing.
TEST_F(ProgramFileTest, AFormatRegisteredWithTheKernelIsRunWhateverItsHeader) {
    const QString formats = at(QStringLiteral("binfmt"));
    const QString saved = platform::binfmtMiscFolder();
    platform::binfmtMiscFolder() = formats;
    writeFile(formats + QStringLiteral("/register"), {});
    writeFile(formats + QStringLiteral("/jar"), "enabled\ninterpreter /usr/bin/jexec\nflags: \noffset 0\n"
                                                "magic 504b0304\n");
    // The mark at offset 4, its second byte masked out.
    writeFile(formats + QStringLiteral("/masked"),
              "enabled\ninterpreter /usr/bin/kvemu\nflags: OCF\noffset 4\n"
              "magic 4b560056\nmask ff00ffff\n");
    writeFile(formats + QStringLiteral("/kvx"),
              "enabled\ninterpreter /usr/bin/kvx\nflags: \nextension .kvx\n");
    writeFile(formats + QStringLiteral("/off"),
              "disabled\ninterpreter /usr/bin/kvoff\nflags: \nextension .kvoff\n");
    const QString jar = writeProgram(at(QStringLiteral("app.jar")), QByteArray("PK\x03\x04rest", 8));
    const QString masked = writeProgram(at(QStringLiteral("masked")), QByteArray("....K?\0V tail", 13));
    const QString kvx = writeProgram(at(QStringLiteral("tool.kvx")), "plain text\n");
    const QString off = writeProgram(at(QStringLiteral("tool.kvoff")), "plain text\n");
    const QString mismatch = writeProgram(at(QStringLiteral("mismatch")), QByteArray("....KVV\0", 8));
    const QString viaKvx = writeProgram(at(QStringLiteral("via kvx")), "#!" + kvx.toUtf8() + "\n");
    const QString dotFolder = writeProgram(at(QStringLiteral("a.kvx/tool")), "plain text\n");
    const auto notAProgram = [](const QString &path) { return platform::notAProgramReason(path); };

    for (const QByteArray &status : {QByteArray("enabled\n"), QByteArray("disabled\n")}) {
        writeFile(formats + QStringLiteral("/status"), status);
        const bool on = status == "enabled\n";
        const struct {
            QString path, reason;
        } cases[] = {
            {jar, on ? QString() : notAProgram(jar)},
            {masked, on ? QString() : notAProgram(masked)},
            {kvx, on ? QString() : notAProgram(kvx)},
            {viaKvx, on ? QString()
                        : QStringLiteral("\"%1\" is a script whose interpreter \"%2\" is no program")
                              .arg(viaKvx, kvx)},
            {off, notAProgram(off)},
            {mismatch, notAProgram(mismatch)},
            {dotFolder, notAProgram(dotFolder)},
        };
        for (const auto &c : cases)
            for (const int turn : {1, 2}) {
                SCOPED_TRACE(c.path.toStdString() + " " + status.trimmed().toStdString() + " #" +
                             std::to_string(turn));
                EXPECT_EQ(platform::kernelRefusal(c.path), c.reason);
                EXPECT_EQ(recordedReason(c.path, {}),
                          c.reason.isEmpty() ? platform::cannotStartReason(c.path, ENOEXEC) : c.reason);
            }
    }
    platform::binfmtMiscFolder() = saved;
}

// The kernel's answer to whether it runs the programs of the machine it
// runs besides its own is waited for no longer than its bound: a child
// that never answers (held before its exec, as a stopped child is) leaves
// it unknown, for each start's own exec to decide, and is ended and
// reaped. A kernel that answers is heard as before. Each twice.
TEST_F(ProgramFileTest, TheThirtyTwoBitQuestionWaitsNoLongerThanItsBound) {
    namespace detail = platform::programfile_detail;
    const QByteArray probe = detail::compatProbeProgram();
    if (probe.isEmpty())
        GTEST_SKIP() << "this machine's kernel runs no programs of another machine";
    const detail::CompatAnswer answer =
        kvtest::kernelRuns(writeProgram(at(QStringLiteral("probe")), probe), {})
            ? detail::CompatAnswer::Runs
            : detail::CompatAnswer::Refuses;
    for (const bool held : {false, true})
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::to_string(held) + " #" + std::to_string(turn));
            detail::questionFork() = held ? kvtest::forkHeldChild : nullptr;
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(detail::askKernelForCompat(), held ? detail::CompatAnswer::Unknown : answer);
            EXPECT_LT(clock.elapsed(), 5000) << "the question waited for the held child to end";
            errno = 0;
            EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child was left to this process";
            EXPECT_EQ(errno, ECHILD);
        }
    detail::questionFork() = nullptr;
}

class GioSpawnTest : public ProgramFileTest {
  protected:
    kvtest::XdgSandbox &box = kvtest::XdgSandbox::instance();
};

// The direct spawn asks the kernel itself: a file the program rule passes
// but the kernel refuses (here a format the rule is told is registered,
// which the kernel does not know) comes back NotExecutable with the
// kernel's words, and no shell runs its lines. Each twice.
TEST_F(GioSpawnTest, AFileTheKernelRefusesComesBackNotExecutableAndNoShellRunsIt) {
    box.clearLaunches();
    const QString formats = at(QStringLiteral("binfmt"));
    const QString saved = platform::binfmtMiscFolder();
    platform::binfmtMiscFolder() = formats;
    writeFile(formats + QStringLiteral("/status"), "enabled\n");
    writeFile(formats + QStringLiteral("/kvunknown"),
              "enabled\ninterpreter /usr/bin/kvu\nflags: \nextension .kvunknown\n");
    const QString canary = at(QStringLiteral("canary"));
    const QString file =
        writeProgram(at(QStringLiteral("tool.kvunknown")), "echo\ntouch '" + canary.toUtf8() + "'\n");
    ASSERT_TRUE(platform::kernelRefusal(file).isEmpty());
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        const platform::gio::Spawned spawned = kvtest::settledSpawn(file, {QStringLiteral("a b")}, root);
        EXPECT_EQ(spawned.result, platform::gio::SpawnResult::NotExecutable);
        EXPECT_EQ(spawned.reason, QStringLiteral("\"%1\" cannot be started: Exec format error").arg(file));
        ASSERT_TRUE(box.waitForProgramsToEnd({root}));
        EXPECT_FALSE(QFile::exists(canary)) << "a shell ran a file the kernel refused";
    }
    platform::binfmtMiscFolder() = saved;
    const platform::gio::Spawned gone = kvtest::settledSpawn(at(QStringLiteral("gone")), {}, {});
    EXPECT_EQ(gone.result, platform::gio::SpawnResult::NotFound);
    EXPECT_EQ(gone.reason, QStringLiteral("\"%1\" is missing").arg(at(QStringLiteral("gone"))));
    EXPECT_TRUE(box.launches().isEmpty());
}

// A program starts in the folder given, with each argument as written
// (blanks, quotes, "%", a relative name, the mark of bytes that were no
// text, an empty one), with
// nothing on its standard input and no descriptor of this process beyond
// the standard ones; it is no child left to this process. Each twice.
TEST_F(GioSpawnTest, AProgramStartsWithItsArgumentsInItsFolderAndIsLeftNoChild) {
    box.clearLaunches();
    const QString program = box.makeProgram(at(QStringLiteral("My Tools")), QStringLiteral("recorder"));
    const QString work = at(QStringLiteral("work dir"));
    QDir().mkpath(work);
    const QStringList arguments{QStringLiteral("a b"),       QStringLiteral("\"quoted\" 'x'"),
                                QStringLiteral("100%"),      QStringLiteral("docs/notes.txt"),
                                QStringLiteral("caf\uFFFD"), QString()};
    const int held = kvtest::openWithoutCloseOnExec(work);
    ASSERT_GE(held, 200);
    const QString fds = at(QStringLiteral("fds"));
    const QString lister =
        writeProgram(at(QStringLiteral("lister")),
                     "#!/bin/sh\nls /proc/$$/fd > '" + fds.toUtf8() + ".tmp'; read x; echo \"[$x]\" >> '" +
                         fds.toUtf8() + ".tmp'; mv '" + fds.toUtf8() + ".tmp' '" + fds.toUtf8() + "'\n");
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        ASSERT_TRUE(platform::gio::spawn(program, arguments, work).started());
        const auto launch = box.waitForLaunch();
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->program, QStringLiteral("recorder"));
        EXPECT_EQ(launch->arguments, arguments);
        EXPECT_EQ(launch->folder, work);

        QFile::remove(fds);
        ASSERT_TRUE(platform::gio::spawn(lister, {}, {}).started());
        ASSERT_TRUE(box.waitForProgramsToEnd({root}));
        const QList<QByteArray> seen = readAll(fds).split('\n');
        EXPECT_FALSE(seen.contains(QByteArray::number(held))) << readAll(fds).toStdString();
        EXPECT_TRUE(seen.contains("[]")) << "standard input was not empty";
        errno = 0;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child was left to this process";
        EXPECT_EQ(errno, ECHILD);
    }
    ::close(held);
    EXPECT_TRUE(box.launches().isEmpty()) << "started more than once";
}

// A program started leads a session and a process group of its own, as
// the desktop's launchers start programs: Ctrl+C in the terminal this
// process was started from, a signal to its group, or that terminal
// closed never reaches the program. Each twice.
TEST_F(GioSpawnTest, AStartedProgramLeadsASessionOfItsOwn) {
    const QByteArray stat = QFile::encodeName(at(QStringLiteral("stat")));
    const QString program = writeProgram(at(QStringLiteral("bin/session")),
                                         "#!/bin/sh\ncat /proc/$$/stat > '" + stat + ".tmp' && mv '" + stat +
                                             ".tmp' '" + stat + "'\n");
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        QFile::remove(QFile::decodeName(stat));
        ASSERT_TRUE(platform::gio::spawn(program, {}, {}).started());
        ASSERT_TRUE(box.waitForProgramsToEnd({root}));
        // "pid (name) state parent group session ..."
        const QByteArray line = readAll(QFile::decodeName(stat));
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const int pid = line.left(line.indexOf(' ')).toInt();
        ASSERT_GT(pid, 0) << line.toStdString();
        EXPECT_EQ(fields.value(2).toInt(), pid) << "its process group";
        EXPECT_EQ(fields.value(3).toInt(), pid) << "its session";
        EXPECT_NE(::getsid(0), pid);
    }
}

namespace {
pid_t g_starter = 0;
// The fork of a start that makes the program's process, in the process
// that makes it: a stop comes first, as one sent to this program's process
// group reaches that process as it leaves the group.
pid_t forkAfterAStop() {
    if (::getpid() != g_starter)
        ::raise(SIGSTOP);
    return ::fork();
}
} // namespace

// A start whose process is stopped on its way out of this program's
// process group (the group stopped and continued meanwhile, as by Ctrl+Z
// and fg) goes on: the program runs, and the start returns. Twice.
TEST_F(GioSpawnTest, AStartStoppedOnItsWayOutOfThisProgramsGroupGoesOn) {
    const QString marker = at(QStringLiteral("ran"));
    const QString program =
        writeProgram(at(QStringLiteral("bin/marker")), "#!/bin/sh\n: > '" + QFile::encodeName(marker) + "'\n");
    g_starter = ::getpid();
    platform::gio::setForkCall(&forkAfterAStop);
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        QFile::remove(marker);
        std::packaged_task<bool()> start([&] { return platform::gio::spawn(program, {}, {}).started(); });
        std::future<bool> started = start.get_future();
        std::thread starting(std::move(start));
        const bool returned =
            started.wait_for(std::chrono::milliseconds(kvtest::AnswerWaitMs)) == std::future_status::ready;
        if (!returned)
            ::kill(0, SIGCONT); // the stopped process is still in this group: let the start end
        starting.join();
        EXPECT_TRUE(returned) << "the start waited for a process stopped on its way";
        EXPECT_TRUE(started.get());
        EXPECT_TRUE(kvtest::pumpUntil([&] { return QFile::exists(marker); })) << "the program did not run";
    }
    platform::gio::setForkCall(nullptr);
}

// A program started begins with every signal at its default and an empty
// signal mask, whatever this process ignores (SIGPIPE, as once the session
// bus is open; SIGQUIT, as where a shell ran it in the background) or
// blocks, and holds no descriptor this process left open without
// close-on-exec. Each twice.
TEST_F(GioSpawnTest, AStartedProgramBeginsWithEverySignalAtItsDefaultAndNoDescriptorOfOurs) {
    const QString record = at(QStringLiteral("state"));
    const QString program = writeProgram(at(QStringLiteral("bin/state")), kvtest::stateRecorder(record));
    const QString marker = at(QStringLiteral("kv-held-marker"));
    const int held = kvtest::openWithoutCloseOnExec(writeFile(marker, "x"));
    ASSERT_GE(held, 200);
    {
        const kvtest::OddSignals odd;
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(turn);
            QFile::remove(record);
            ASSERT_TRUE(platform::gio::spawn(program, {}, {}).started());
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            const QByteArray state = readAll(record);
            EXPECT_EQ(kvtest::recordedField(state, "SigIgn"), "0000000000000000") << state.toStdString();
            EXPECT_EQ(kvtest::recordedField(state, "SigBlk"), "0000000000000000") << state.toStdString();
            EXPECT_FALSE(state.contains(QFile::encodeName(marker))) << state.toStdString();
        }
    }
    ::close(held);
}

// A program on a file system that does not answer (its exec held there,
// as on a hung network share) holds the start no longer than the bound of
// an exec's answer, and meanwhile its process holds no descriptor of this
// process but the pipe it reports through: a lock held so would be held
// as long, after this process's end too. Once the file system answers, the
// program runs, and no child is left. Each twice.
TEST_F(GioSpawnTest, AStartWhoseExecIsHeldReturnsAndItsProcessHoldsNothingOfOurs) {
    const QByteArray recorder =
        readAll(box.makeProgram(at(QStringLiteral("made")), QStringLiteral("recorder")));
    const QString marker = at(QStringLiteral("kv-held-marker"));
    const int held = kvtest::openWithoutCloseOnExec(writeFile(marker, "x"));
    ASSERT_GE(held, 200);
    {
        kvtest::SlowFileSystem share(at(QStringLiteral("share")), QStringLiteral("recorder"), recorder);
        if (!share.available()) {
            ::close(held);
            GTEST_SKIP() << "no FUSE file system can be mounted here";
        }
        box.clearLaunches();
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(turn);
            QElapsedTimer clock;
            clock.start();
            const platform::gio::Spawned spawned =
                platform::gio::spawn(share.file(), {QStringLiteral("turn %1").arg(turn)}, root);
            EXPECT_LT(clock.elapsed(), 5000) << "the start waited for the held exec";
            EXPECT_TRUE(spawned.started()) << spawned.reason.toStdString();
            const QList<pid_t> execs = share.waitForHeld(turn);
            ASSERT_EQ(execs.size(), turn);
            const QStringList descriptors = kvtest::heldDescriptors(execs.last());
            EXPECT_LE(descriptors.size(), 1) << descriptors.join(u' ').toStdString();
            for (const QString &d : descriptors)
                EXPECT_TRUE(d.startsWith(QStringLiteral("pipe:"))) << d.toStdString();
            EXPECT_TRUE(box.launches().isEmpty()) << "ran before its exec was answered";
            share.release();
            const auto launch = box.waitForLaunch();
            ASSERT_TRUE(launch);
            EXPECT_EQ(launch->arguments, QStringList{QStringLiteral("turn %1").arg(turn)});
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            share.hold();
        }
    }
    ::close(held);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child was left to this process";
    EXPECT_EQ(errno, ECHILD);
}

// A program on a file system that does not answer, which the kernel then
// refuses (a text with the executable bit): the start returns within its
// bound, as started, and the refusal is told once it comes, from the event
// loop, in the box of a program that could not start; no shell runs its
// lines. Each twice.
TEST_F(GioSpawnTest, ARefusalThatComesAfterTheStartReturnedIsToldFromTheEventLoop) {
    const QString canary = at(QStringLiteral("shelled"));
    kvtest::SlowFileSystem share(at(QStringLiteral("share")), QStringLiteral("notes"),
                                 "echo\ntouch '" + QFile::encodeName(canary) + "'\n");
    if (!share.available())
        GTEST_SKIP() << "no FUSE file system can be mounted here";
    QStringList told;
    platform::gio::setLateRefusalTell(
        [&told](const platform::gio::Refusal &refusal) { told << platform::refusalReport(refusal); });
    const auto pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); };
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        QElapsedTimer clock;
        clock.start();
        const platform::gio::Spawned spawned = platform::gio::spawn(share.file(), {}, {});
        EXPECT_LT(clock.elapsed(), 5000) << "the start waited for the held exec";
        EXPECT_TRUE(spawned.started()) << spawned.reason.toStdString();
        ASSERT_EQ(share.waitForHeld(turn).size(), turn);
        pump();
        EXPECT_TRUE(told.isEmpty()) << "told before the exec was answered";
        share.release();
        const QDeadlineTimer deadline(30000);
        while (told.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        pump();
        EXPECT_EQ(told, QStringList{platform::unavailableReport(platform::startRefused(
                            share.file(), platform::notAProgramReason(share.file())))});
        told.clear();
        share.hold();
    }
    platform::gio::setLateRefusalTell([](const platform::gio::Refusal &refusal) {
        platform::ui().msgBox(platform::refusalReport(refusal), platform::mb::Critical);
    });
    EXPECT_FALSE(QFile::exists(canary)) << "a shell ran a file the kernel refused";
}

// A 32-bit program the kernel refuses is told as one also while the
// kernel's answer to whether it runs such programs is unknown (its
// question unanswered in time, as on a loaded machine): the refused exec
// of that very binary, its header whole, says it. Twice.
TEST_F(GioSpawnTest, ARefused32BitProgramIsToldAsOneWhileTheKernelsAnswerIsUnknown) {
    namespace detail = platform::programfile_detail;
    const QByteArray probe = detail::compatProbeProgram();
    if (probe.isEmpty())
        GTEST_SKIP() << "this machine's kernel runs no programs of another machine";
    const QString program = writeProgram(at(QStringLiteral("i386 tool")), probe);
    if (kvtest::kernelRuns(program, {}))
        GTEST_SKIP() << "this kernel runs 32-bit programs";
    detail::questionFork() = kvtest::forkHeldChild;
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        const platform::gio::Spawned spawned = kvtest::settledSpawn(program, {}, {});
        EXPECT_EQ(spawned.result, platform::gio::SpawnResult::NotExecutable);
        EXPECT_EQ(spawned.reason,
                  QStringLiteral("\"%1\" is a 32-bit binary, which this system's kernel does not run").arg(program));
    }
    detail::questionFork() = nullptr;
}

// A refusal that comes after the start returned is worded from what the
// start's child found of the program's file: this process reads nothing
// of it then, on a file system that holds every open (as a share whose
// reads wait), so its event loop goes on; every open the file system held
// was made by another process, and the refusal is told once, in the
// rule's words. Each twice.
TEST_F(GioSpawnTest, ALateRefusalIsWordedWithoutReadingTheProgramHere) {
    kvtest::SlowFileSystem share(at(QStringLiteral("share")), QStringLiteral("notes"), "echo\ntrue\n",
                                 kvtest::SlowFileSystem::HoldAll);
    if (!share.available())
        GTEST_SKIP() << "no FUSE file system can be mounted here";
    kvtest::ScriptedUi ui;
    const QString told = platform::unavailableReport(
        platform::startRefused(share.file(), platform::notAProgramReason(share.file())));
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        const qsizetype before = share.held().size();
        ui.expectMsgBox(told);
        const platform::gio::Spawned spawned = platform::gio::spawn(share.file(), {}, {});
        EXPECT_TRUE(spawned.started()) << spawned.reason.toStdString();
        ASSERT_EQ(share.waitForHeld(int(before) + 1).size(), before + 1);
        // The exec's open is answered; the next open is held: whoever
        // looks at the file again waits for the share, until it answers.
        share.answerHeld();
        ASSERT_TRUE(kvtest::pumpUntil(
            [&] { return !ui.shownBoxes.isEmpty() || share.held().size() > before + 1; }));
        share.release();
        ASSERT_TRUE(kvtest::pumpUntil([&] { return !ui.shownBoxes.isEmpty(); }));
        const QList<pid_t> held = share.held();
        for (qsizetype i = before; i < held.size(); ++i)
            EXPECT_NE(held[i], ::getpid()) << "this process read the program's file";
        EXPECT_EQ(ui.shownBoxes.size(), 1);
        ui.shownBoxes.clear();
        share.hold();
    }
}

// When no process can be made (the user's limit of processes reached), a
// start fails with the system's words and nothing runs, whether the first
// fork fails or the one that makes the program's own process; each twice.
TEST_F(GioSpawnTest, AStartWithoutAProcessLeftFailsWithTheSystemsWords) {
    box.clearLaunches();
    const QString program = box.makeProgram(at(QStringLiteral("bin")), QStringLiteral("forked"));
    static int forksLeft = 0;
    platform::gio::setForkCall([]() -> pid_t {
        if (forksLeft-- > 0)
            return ::fork();
        errno = EAGAIN;
        return -1;
    });
    for (const int allowed : {0, 1})
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::to_string(allowed) + " #" + std::to_string(turn));
            forksLeft = allowed;
            const platform::gio::Spawned spawned = kvtest::settledSpawn(program, {}, {});
            EXPECT_EQ(spawned.result, platform::gio::SpawnResult::Failed);
            EXPECT_EQ(
                spawned.reason,
                QStringLiteral("\"%1\" cannot be started: Resource temporarily unavailable").arg(program));
        }
    platform::gio::setForkCall(nullptr);
    ASSERT_TRUE(box.waitForProgramsToEnd({root}));
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
    ASSERT_TRUE(platform::gio::spawn(program, {}, {}).started());
    EXPECT_TRUE(box.waitForLaunch());
}

} // namespace programfile_test
