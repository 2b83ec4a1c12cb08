#include "platform/CommandLine.h"

#include "platform/ControlPanel.h"
#include "platform/FileSeam.h"
#include "platform/GioApps.h"
#include "platform/KvError.h"
#include "platform/OpenWithDialog.h"
#include "platform/ProgramFile.h"
#include "platform/ShellExecute.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {
namespace {

CommandRunner *g_runner = nullptr;

[[noreturn]] void fail(int number) { throw KvError(number, errorDescription(number)); }

// A program that is not there: the error names it and why, so that the
// report can.
[[noreturn]] void notFound(const QString &file) {
    KvError e(err::FileNotFound, errorDescription(err::FileNotFound));
    e.File = file;
    e.Reason = notThereReason(file);
    throw e;
}

// A text that no file could carry: empty or holding a NUL.
bool isBadName(const QString &program) { return program.isEmpty() || program.contains(QChar(0)); }

// Refuses a start that found nothing to run, naming what it tried and why.
[[noreturn]] void unavailable(int number, const QString &tried, const QString &reason) {
    KvError e(number, errorDescription(number));
    e.File = tried;
    e.Reason = reason;
    throw e;
}

// A name longer than the system takes, as a whole or in one of its parts:
// the error names it and says so.
void refuseTooLong(const QString &program) {
    bool tooLong = QFile::encodeName(program).size() >= PATH_MAX;
    for (const QString &part : program.split(u'/'))
        tooLong = tooLong || QFile::encodeName(part).size() > NAME_MAX;
    if (!tooLong)
        return;
    KvError e(err::BadFileName, errorDescription(err::BadFileName));
    e.File = program;
    e.Reason = QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
    throw e;
}

bool isRundll32(const QString &program) {
    return program.compare(QStringLiteral("rundll32.exe"), Qt::CaseInsensitive) == 0 ||
           program.compare(QStringLiteral("rundll32"), Qt::CaseInsensitive) == 0;
}

// "rundll32.exe shell32.dll,Control_RunDLL timedate.cpl,,0" opens a Control
// Panel applet; "rundll32.exe shell32.dll,OpenAs_RunDLL <file>" the Open
// With dialog. Nothing else of rundll32 exists here.
void runRundll32(const QStringList &argv) {
    const QString entry = argv.value(1);
    const QString rest = argv.mid(2).join(u' ');
    if (entry.compare(QStringLiteral("shell32.dll,Control_RunDLL"), Qt::CaseInsensitive) == 0) {
        const QStringList parts = rest.split(u',');
        const QString tool = parts.value(0).trimmed();
        if (!controlPanel().open(tool, parts.mid(1).join(u',')))
            unavailable(err::FileNotFound, tool.isEmpty() ? argv.join(u' ') : tool,
                        QStringLiteral("No settings tool of this desktop opens it"));
        return;
    }
    if (entry.compare(QStringLiteral("shell32.dll,OpenAs_RunDLL"), Qt::CaseInsensitive) == 0 &&
        !rest.isEmpty()) {
        openWith().openWith(rest);
        return;
    }
    unavailable(err::FileNotFound, argv.join(u' '),
                QStringLiteral("rundll32 runs only shell32.dll,Control_RunDLL and shell32.dll,OpenAs_RunDLL here"));
}

} // namespace

CommandRunner &commandRunner() {
    static SpawnRunner real;
    return g_runner ? *g_runner : real;
}

void setCommandRunner(CommandRunner *r) { g_runner = r; }

void SpawnRunner::run(const QStringList &argv, const QString &folder, int) {
    if (argv.isEmpty() || argv.front().isEmpty())
        fail(err::BadFileName);
    if (isBadName(argv.front()))
        unavailable(err::BadFileName, argv.front(), QStringLiteral("A file name cannot hold a NUL character"));
    const QString &program = argv.front();
    refuseTooLong(program);
    if (isRundll32(program)) {
        runRundll32(argv);
        return;
    }

    QString path;
    if (program.contains(u'/')) {
        path = QDir::isAbsolutePath(program) || folder.isEmpty() ? program : fs::join(folder, program);
    } else {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty() && !folder.isEmpty() && QFileInfo::exists(fs::join(folder, program)))
            path = fs::join(folder, program);
    }
    if (path.isEmpty() || !QFileInfo::exists(path))
        notFound(path.isEmpty() ? program : path);

    // A document or a folder is no program: the caller may offer it to
    // another program (5, naming it: the words after it, or a dropped
    // file, are not what nothing opens). A program's start the kernel
    // refused, or that could not be made, is told once with the reason,
    // never tried another way.
    if (QFileInfo(path).isDir() || !isProgramFile(path, folder)) {
        KvError e(err::InvalidProcedureCall, errorDescription(err::InvalidProcedureCall));
        e.File = path;
        throw e;
    }
    // A refusal heard after the start returned names the program as one
    // heard at once.
    const gio::LateRoute route([path](gio::Refusal &refusal) {
        refusal.file = path;
        if (refusal.missing != 0)
            refusal.reason = QString::fromLocal8Bit(std::strerror(refusal.missing));
    });
    const gio::Spawned spawned = gio::spawn(path, argv.mid(1), folder);
    if (spawned.result == gio::SpawnResult::NotFound && !QFileInfo::exists(path))
        notFound(path);
    if (!spawned.started())
        throw startRefused(path, spawned.reason);
}

} // namespace platform
