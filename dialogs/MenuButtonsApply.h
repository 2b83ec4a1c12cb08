#pragma once
// Writing the Menu Buttons list: record 1 of every menu file gets its
// button's title and hidden mark, and the files are renumbered so that
// their numbers follow the list's order. The new files are written as one
// set through the staged protocol of app/StagedSet.h: a failure leaves or
// puts back the old set, and a kill leaves the old set or the new one.
//
// Earlier versions renamed the files in two passes through the transient
// names BMENUkkk.XXX; a transient file found later is a menu parked by a
// rename that did not finish: it is put back under a menu-file name, never
// deleted.

#include "app/MenuRecord.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace kvdialogs::menubuttons {

/// One button of the list as the page read it and as the user left it.
struct ButtonEntry {
    QString path;          // the menu file read at the fill
    kv::MenuRecord asRead; // its record 1 as read then
    QString title;         // the node's text
    bool hidden = false;   // unticked
};

/// Puts every "*.xxx" of `menusDir` back under a menu-file name: BMENUkkk.XXX
/// becomes BMENUkkk.MNU, or the next free number when that name is taken.
/// Skipped while another copy holds the folder's lock. Returns the new
/// names.
QStringList finishInterruptedRenames(const QString &menusDir);

enum class Outcome { Written, Stale, Failed };
struct ApplyResult {
    Outcome outcome = Outcome::Written;
    QString error;        // for Failed: "Error: <description> - <number>", the file and the reason;
                          // or the refusal of more buttons than the names can number
    QStringList newPaths; // for Written: the files in the list's order
};

/// Writes and renumbers the files of `entries`, in that order. Before
/// anything is written the folder must hold exactly the listed menu files,
/// each with its record 1 as read, and, under the folder's lock at the
/// commit, each as this Apply read it (else Stale, nothing changed). A
/// failure leaves the old files as they were (Failed).
ApplyResult apply(const QString &menusDir, const QVector<ButtonEntry> &entries);

/// Shown when the files changed since the list was read.
inline const QString StaleMessage =
    QStringLiteral("The menu buttons have changed since this list was read. Nothing was written. "
                   "Close the Properties dialog and open it again to see them.");

} // namespace kvdialogs::menubuttons
