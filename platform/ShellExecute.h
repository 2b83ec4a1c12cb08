#pragma once
// The shell's "open this" and "what opens this", on the freedesktop rules.
//
// execute() opens a document with its default application, starts a
// program (an executable file or a desktop entry), opens a folder in the
// file manager and an address with its scheme's handler. An Internet
// shortcut (.url) opens the address it holds. It never runs a shell: each
// argument is handed to the program as it stands, never split or parsed.
//
// Results follow the shell's convention, so callers can test "> 32":
// a value above 32 on success; 2 when the file is missing; 31 when nothing
// is associated with it; 5 when it could not be started; 3 when a desktop
// entry starts in a folder that is missing (missingFolder() names it). A
// desktop entry (a shortcut included) that does not start answers 5 and
// refusal() says why.

#include "platform/KvError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform {

namespace gio {
struct AppEntry;
struct Refusal;
struct Via;
} // namespace gio

// Window states a caller asks for; the desktop decides in the end.
namespace sw {
constexpr int Hide = 0;
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;
} // namespace sw

namespace se {
constexpr int Started = 42; // any value above 32 means success
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3; // the folder a desktop entry starts in is missing
constexpr int AccessDenied = 5;
constexpr int NoAssociation = 31;
} // namespace se

class Shell {
  public:
    virtual ~Shell() = default;

    /// Opens or starts `file` with `arguments` (each one argument, given
    /// to programs only; a document's application gets the document). The
    /// program starts in `folder` when that is an existing folder; a
    /// desktop entry (a link included) starts where the desktop starts it,
    /// in its Path= or the user's home, whatever `folder` says, with
    /// `arguments` as the files its field codes take; a shortcut whose
    /// Exec names a desktop entry starts that entry's program with the
    /// shortcut's own arguments as written, in front of the files, in the
    /// shortcut's working folder (Path=), else where the entry starts.
    /// Where that folder is missing nothing starts (3). A relative `file`
    /// is looked for in `folder`, then, as a bare name, on the PATH.
    /// Nothing but a binary or a script with "#!" is ever started as a
    /// program. Returns > 32 on success, else 2, 3, 5 or 31.
    virtual int execute(const QString &file, const QStringList &arguments, const QString &folder,
                        int showCmd) = 0;

    /// The missing folder the last execute() answered 3 for; "" after any
    /// other answer.
    const QString &missingFolder() const { return m_missingFolder; }

    /// Why the last execute() started no desktop entry or shortcut it was
    /// given: what its target or program is (missing, no program, an Exec
    /// that cannot be read, too many shortcuts and links on the way) or the
    /// reason the start failed. The one reason a caller reports with the
    /// file it gave; "" after a success and after every other failure.
    const QString &refusal() const { return m_refusal; }

    /// The file the last refusal() is about: the file given to execute(),
    /// or the desktop entry it led to where the reason (GIO's) names no
    /// file; with refusedApplication(), the document given.
    const QString &refusedFile() const { return m_refusedFile; }

    /// True when the last refusal() is that of the application that opens
    /// the document, folder or address given (its program is none, or is
    /// gone): what was given is fine, and another application may open it.
    bool refusedApplication() const { return m_refusedApplication; }

    /// The program that would open `file`: a desktop entry's full path, or
    /// the file itself when it is a program. An Internet shortcut (.url)
    /// reports the default web browser. Returns > 32 with `program` set;
    /// 2 when the file is missing, 31 when nothing opens it (`program`
    /// then empty).
    virtual int findExecutable(const QString &file, QString &program) = 0;

  protected:
    QString m_missingFolder;
    QString m_refusal;
    QString m_refusedFile;
    bool m_refusedApplication = false;
};

/// The shell in force: the desktop's own unless a test set another.
Shell &shell();
/// Installs `s` (not owned); nullptr restores the desktop's shell.
void setShell(Shell *s);

/// The desktop's shell, through GIO.
class DesktopShell : public Shell {
  public:
    int execute(const QString &file, const QStringList &arguments, const QString &folder,
                int showCmd) override;
    int findExecutable(const QString &file, QString &program) override;

    /// How many links (Type=Link entries) and entries named by another
    /// entry's Exec one start follows before it gives up with 5: enough for
    /// a shortcut to a link to a link, too few for a loop to matter.
    static constexpr int kMaxLinkHops = 8;

  private:
    int open(const QString &file, const QStringList &arguments, const QString &folder, int linksLeft,
             const gio::Via *via = nullptr);
    int refuse(const QString &reason, const QString &about = {});
    // Opens `target` with `app`: 31 without one, 5 with the refusal when
    // it may not start.
    int openWith(const std::optional<gio::AppEntry> &app, const QString &target, const QString &folder);
};

/// A test double: records every call and answers through the hooks
/// (by default every execute succeeds and nothing has a program).
class ShellDouble : public Shell {
  public:
    ShellDouble() { setShell(this); }
    ~ShellDouble() override { setShell(nullptr); }

    struct Call {
        QString file;
        QStringList arguments;
        QString folder;
        int showCmd = 0;
    };
    QList<Call> executed;
    QStringList asked; // files findExecutable was asked about

    std::function<int(const Call &)> onExecute;
    std::function<int(const QString &file, QString &program)> onFind;

    int execute(const QString &file, const QStringList &arguments, const QString &folder,
                int showCmd) override {
        m_refusal.clear();
        m_refusedFile.clear();
        m_refusedApplication = false;
        executed.append({file, arguments, folder, showCmd});
        return onExecute ? onExecute(executed.back()) : se::Started;
    }
    /// For onExecute: the reason refusal() gives for this call, about the
    /// file it was given.
    void refuse(const QString &reason) {
        m_refusal = reason;
        m_refusedFile = executed.back().file;
    }
    int findExecutable(const QString &file, QString &program) override {
        asked.append(file);
        program.clear();
        return onFind ? onFind(file, program) : se::NoAssociation;
    }
};

/// What the user is told of a start the shell did not make, in the words
/// of every route that starts through it (the program's launcher, the
/// special-folder library): the folder an entry starts in that is missing
/// (desktopentry::missingFolderReport); the document, folder or address
/// whose application may not start, and why (notOpenedReport); any other refusal as
/// "File/Device unavailable." with the file it is about and the reason
/// (unavailableReport). "" when the last execute() refused nothing: a
/// document nothing opens, a program file that failed to spawn.
QString refusalReport(const Shell &shell);

/// The words of a refusal told after its start returned (gio::LateRoute),
/// the same as those of the same refusal told at once (refusalReport(shell)):
/// a document, folder or address whose application may not start
/// (notOpenedReport); any other as "File/Device unavailable." with the
/// file and the reason (unavailableReport).
QString refusalReport(const gio::Refusal &refusal);

/// The failure of a start the shell refused: error 53 naming `file` and
/// the shell's reason, which the launcher reports with unavailableReport.
KvError startRefused(const QString &file, const QString &reason);

/// The failure of a start refused because the folder it starts in is
/// missing: error 76 naming the folder, which the launcher reports with
/// desktopentry::missingFolderReport.
KvError startFolderMissing(const QString &folder);

/// The address an Internet shortcut's text holds: the value of its first
/// "URL=" line in the [InternetShortcut] section; "" when there is none.
QString internetShortcutAddress(const QByteArray &contents);

} // namespace platform
