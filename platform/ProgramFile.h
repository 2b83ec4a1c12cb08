#pragma once
// Which files are programs the system starts by themselves, and where a
// program that a command names is found. Header-only, so that the shell
// library KVSHELL2, which links nothing of the program, judges programs by
// the same rule as the program's shell and its command-line run.
//
// The rule matters because of what a spawn does with anything else: the
// kernel refuses an executable file that is neither a binary nor a script
// with "#!", and GLib's spawn (and the /bin/sh through which GIO starts a
// desktop entry's program) then runs the file with /bin/sh, line by line
// as commands. A desktop entry with the executable bit, named where a
// program belongs, had its "Name=x;touch file" line run that way.

#include "platform/FileRules.h"
#include "platform/ShownName.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <limits>

namespace platform {

/// True when `path` (links followed) is a regular file the user may
/// execute that the kernel runs by itself: a binary (ELF) or a script
/// beginning with "#!". The first bytes are read by the readers' rule, so
/// no pipe or device standing at the name is ever opened.
inline bool isKernelProgram(const QString &path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isExecutable())
        return false;
    fs::ReadFailure why;
    const int fd = fs::openRegularFile(path, std::numeric_limits<qint64>::max(), why);
    if (fd < 0)
        return false;
    char head[4] = {};
    const qsizetype got = fs::readUpTo(fd, head, 4, why);
    ::close(fd);
    return (got >= 2 && head[0] == '#' && head[1] == '!') ||
           (got == 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F');
}

/// Where the program a command names is, as a start finds it: an absolute
/// path as it stands; a relative path holding a "/" in `folder`, where the
/// program starts (the current folder when `folder` is ""); a bare name as
/// the first executable file of that name on the PATH. "" when a bare name
/// is on no folder of the PATH.
inline QString findProgram(const QString &name, const QString &folder) {
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    if (name.contains(u'/'))
        return folder.isEmpty() ? QFileInfo(name).absoluteFilePath() : QDir(folder).absoluteFilePath(name);
    return QStandardPaths::findExecutable(name);
}

/// The reason a program is not started because nothing is where its name
/// leads (`name` as the command gave it).
inline QString missingProgramReason(const QString &name) {
    if (!name.contains(u'/'))
        return QStringLiteral("No program \"%1\" is found on the PATH").arg(shownName(name));
    return QStringLiteral("\"%1\" is missing").arg(shownName(name));
}

/// The reason a file named as a program is not started: it is none.
inline QString notAProgramReason(const QString &path) {
    return QStringLiteral("\"%1\" is no program: neither a binary nor a script beginning with \"#!\"")
        .arg(shownName(path));
}

} // namespace platform
