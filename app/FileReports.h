#pragma once
// Telling the user about files Korvane could not write. A read-only program
// folder or a full disk makes every later write fail too, so the user sees
// one box per run naming the file and the system's reason; every failure
// also goes to standard error. A failed save at an exit the user chose
// always shows its box, once the event loop has ended: it is the last
// moment the user can still act on it. An exit by signal shows no box.

#include "platform/KvError.h"
#include "platform/OwnedFolder.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

/// Reports that `path` could not be written for `reason`. While the start
/// goes on (G().StartingUp) the box waits: every write of the start that
/// fails (a read-only program folder fails them all) is named in the one
/// box showStartWriteFailures shows.
void reportWriteFailure(const QString &path, const QString &reason);
/// Shows the one box of the writes that failed during the start, if any.
/// The start calls it once its windows are loaded.
void showStartWriteFailures();
/// Reports `e`: a write failure (e.File set) as above, any other error in
/// the form "Error: <description> - <number>".
void reportError(const platform::KvError &e);
/// A save at exit that failed, and what is lost with it ("The settings of
/// this run are lost.").
struct ExitSaveFailure {
    platform::KvError error;
    QString lost;
};
/// Reports the saves at exit that failed, each naming its file, the
/// reason and what is lost: on standard error at once, and kept for the
/// one box that showExitSaveFailures shows.
void reportExitSaveFailures(const QList<ExitSaveFailure> &failures);
/// Shows the box of the saves at exit that failed, if any, and forgets
/// them. The program calls it once its event loop has returned, unless a
/// signal ended it.
void showExitSaveFailures();
/// Reports a file that was not read because it is no regular file or is
/// too large (`reason` tells which), once a run for each file, on standard
/// error: such a file is none of Korvane's and nothing is lost by leaving
/// it. The program hands this to the file seam as its skip hook.
void reportSkippedFile(const QString &path, const QString &reason);
/// Tells, in a box and on standard error, that something that was no
/// real folder stood at the name of a folder Korvane owns and was set
/// aside (platform/OwnedFolder.h). Once: the next run finds the folder.
/// The box has `caption`, else the application title.
void reportSetAside(const platform::fs::SetAside &aside, const QString &caption = {});
/// Reports files of `folder` that shared `name` apart from letter case and
/// were kept under the names `keptAs` instead of being overwritten.
void reportKeptTwins(const QString &folder, const QString &name, const QStringList &keptAs);

} // namespace kv
