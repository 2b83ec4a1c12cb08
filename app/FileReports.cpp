/*
 * Turns failed file writes, failed saves at exit, set-aside folders and case twins into text that
 * always goes to standard error and, unless the exit came by signal, into a message box. Write
 * failures share the once-per-run flag G().WriteFailureShown. While G().StartingUp they collect,
 * without repeats, in G().StartWriteFailures until showStartWriteFailures shows them in one box.
 * Saves at exit collect in G().ExitSaveFailures for showExitSaveFailures. Both show functions
 * empty their list even when they show nothing.
 */
#include "app/FileReports.h"

#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "platform/ShownName.h"
#include "platform/UiServices.h"

#include <utility>

namespace kv {
namespace {

using platform::fs::toStandardError;

// The line shared by write failures during the run and at exit, so both read alike.
QString cannotWrite(const QString &path, const QString &reason) {
    return QStringLiteral("Korvane could not write \"%1\": %2.").arg(path, reason);
}

} // namespace

void reportWriteFailure(const QString &path, const QString &reason) {
    const QString text = cannotWrite(path, reason);
    toStandardError(text);
    // Standard error already has the text; once one box was shown this run, or a signal is ending
    // it, later failures stop here.
    if (G().WriteFailureShown || G().ExitBySignal)
        return;
    if (G().StartingUp) {
        // A start that fails the same write twice names it once in the box.
        if (!G().StartWriteFailures.contains(text))
            G().StartWriteFailures << text;
        return;
    }
    G().WriteFailureShown = True;
    platform::ui().msgBox(text + QStringLiteral("\r\nChanges to it will not be kept in this run."),
                          platform::mb::OKOnly | platform::mb::Exclamation);
}

void showStartWriteFailures() {
    // Taken out first, so a second call, or one made after the box was suppressed, finds nothing
    // and shows nothing.
    const QStringList lines = std::exchange(G().StartWriteFailures, {});
    if (lines.isEmpty() || G().WriteFailureShown || G().ExitBySignal)
        return;
    G().WriteFailureShown = True;
    platform::ui().msgBox(lines.join(QStringLiteral("\r\n")) +
                              (lines.size() == 1
                                   ? QStringLiteral("\r\nChanges to it will not be kept in this run.")
                                   : QStringLiteral("\r\nChanges to them will not be kept in this run.")),
                          platform::mb::OKOnly | platform::mb::Exclamation);
}

void reportSetAside(const platform::fs::SetAside &aside, const QString &caption) {
    const QString text =
        QStringLiteral("\"%1\" is a folder of Korvane's own, but %2 stood there. It was "
                       "left untouched and is kept as \"%3\".")
            .arg(platform::shownName(aside.path), aside.what, platform::shownName(aside.keptAs));
    toStandardError(text);
    if (G().ExitBySignal)
        return;
    platform::ui().msgBox(text, platform::mb::OKOnly | platform::mb::Exclamation, caption);
}

void reportError(const platform::KvError &e) {
    if (!e.File.isEmpty())
        reportWriteFailure(e.File, e.Reason);
    else
        platform::ui().msgBox(platform::formatError(e), platform::mb::Information);
}

void reportExitSaveFailures(const QList<ExitSaveFailure> &failures) {
    for (const ExitSaveFailure &f : failures) {
        const platform::KvError &e = f.error;
        const QString failure = e.File.isEmpty() ? platform::formatError(e) : cannotWrite(e.File, e.Reason);
        // A failure with nothing lost is the bare failure line; otherwise the lost text follows
        // after one blank.
        G().ExitSaveFailures << (f.lost.isEmpty() ? failure : failure + u' ' + f.lost);
        toStandardError(G().ExitSaveFailures.back());
    }
}

void showExitSaveFailures() {
    const QStringList lines = std::exchange(G().ExitSaveFailures, {});
    if (lines.isEmpty() || G().ExitBySignal)
        return;
    platform::ui().msgBox(lines.join(QStringLiteral("\r\n")),
                          platform::mb::OKOnly | platform::mb::Exclamation);
}

void reportSkippedFile(const QString &path, const QString &reason) {
    platform::fs::tellSkippedOnce(path, reason);
}

void reportKeptTwins(const QString &folder, const QString &name, const QStringList &keptAs) {
    // One box for each kept name, each also on standard error; none for an empty list.
    for (const QString &kept : keptAs) {
        const QString text = QStringLiteral("Another file named \"%1\" apart from letter case held "
                                            "something else; it is kept as \"%2\".")
                                 .arg(platform::fs::join(folder, name), platform::fs::join(folder, kept));
        toStandardError(text);
        platform::ui().msgBox(text, platform::mb::OKOnly | platform::mb::Information);
    }
}

} // namespace kv
