#pragma once
// A private freedesktop desktop for tests that really start programs.
//
// HOME and the XDG folders point into one temporary folder that holds a
// few desktop entries, a mimeapps.list choosing them as defaults, and the
// shared MIME database of the system (linked, read only). Every program
// of the sandbox is the same small recording script: when started it
// writes its own name, its working folder and each argument to a record
// file, so a test sees exactly what was started, with which arguments and
// in which folder.
//
// GIO reads these folders once per process, so the sandbox is made once,
// on first use, and stays for the life of the test process; tests clear
// the records instead.
//
// The desktop:
//   kvtext.desktop      text/plain                     Exec=kvtext %F
//   kvfiles.desktop     inode/directory (file manager) Exec=kvfiles %U
//   kvbrowser.desktop   text/html, http, https         Exec=kvbrowser %u
//   kvprogram.desktop   (no type)                      Exec=kvprogram %F
//   catfish.desktop     (file search)                  Exec=kvsearch %f
//   gnome-datetime-panel.desktop (date settings)       Exec=kvsettings
//   gnome-universal-access-panel.desktop (access)      Exec=kvsettings, Path= a
//                                                      folder that is missing
//   gnome-power-panel.desktop (power), image/x-tga     Exec=kvnotaprogram, no
//                                                      program (below)
//   gnome-display-panel.desktop (display)              Exec= refusedPrograms()[0]
//   gnome-mouse-panel.desktop (mouse)                  Exec= refusedPrograms()[1]
//   gnome-info-overview-panel.desktop (system)         Exec= refusedPrograms()[2]
//   gnome-network-panel.desktop (network)              Exec= refusedPrograms()[3]
//   gnome-sound-panel.desktop (sound)                  Exec= refusedPrograms()[4]
//   kvgone.desktop      image/x-portable-pixmap        Exec= a program that is missing
//   kvnoexec.desktop    image/x-xbitmap                Exec= a script without the
//                                                      executable bit
//   (the last two are defaults in mimeapps.list alone: GIO passes over them)
//   "kvonpath" is a recorder on the PATH.
//
// "kvnotaprogram" is a text with the executable bit and no "#!": the
// kernel will not run it, and a shell that ran it as a script would make
// the file shelled(). So would each of refusedPrograms() but the binary.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

// Readable failure output for the texts these tests compare.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

namespace kvtest {

class XdgSandbox {
  public:
    /// The sandbox, made (and the environment set) on first use.
    static XdgSandbox &instance();

    QString root() const { return m_root; }
    /// The folder the access settings tool starts in, which is missing.
    QString missingFolder() const;
    /// The file "kvnotaprogram" makes when a shell runs it: a text with the
    /// executable bit whose second line is "touch <shelled()>".
    QString notAProgram() const;
    QString shelled() const;
    /// Executable files the kernel refuses, each with the reason the
    /// program rule gives, whose lines a shell that ran them would run,
    /// making shelled(): a file beginning with ELF's mark whose next line
    /// is "touch <shelled()>", and scripts whose interpreter is a desktop
    /// entry with the executable bit, is missing ("/nonexistent/interp"),
    /// or lies in a folder whose name holds a blank (the kernel takes the
    /// name up to the blank), and a binary of this machine whose loader is
    /// missing ("/nonexistent/ld.so").
    /// Besides: a binary whose loader's name is empty, one whose loader is
    /// damaged (damagedLoader()), and, where this kernel runs no 32-bit
    /// programs, a 32-bit program whose file goes on with the touch line.
    struct Refused {
        QString program, reason;
        QString itself; // the reason where a report names the program already: "It is ..."
    };
    QList<Refused> refusedPrograms() const;
    /// The programs the routes' tables give entries that ask for a
    /// terminal, each with the reason its start is refused ("" where the
    /// kernel runs it): one missing from `bin` (a blank in its name), a
    /// file beginning with ELF's mark, a text with the executable bit, a
    /// binary whose loader is missing, and last a recorder named "in
    /// terminal" made in `bin`, which the kernel runs.
    QList<Refused> terminalPrograms(const QString &bin) const;
    /// A copy of the system's loader whose header is damaged.
    QString damagedLoader() const;
    /// Writes the settings tool `id` ("gnome-sound-panel.desktop") anew,
    /// hidden from menus, its Exec naming `program` alone.
    void setToolProgram(const QString &id, const QString &program) const;
    /// The full path of a desktop entry of the sandbox ("kvtext.desktop").
    QString desktopFile(const QString &id) const;
    /// Writes a recorder program called `name` into `folder` (created
    /// when missing); returns its full path.
    QString makeProgram(const QString &folder, const QString &name) const;

    struct Launch {
        QString program; // the recorder's name: "kvtext", "kvbrowser", ...
        QString folder;  // its working folder (physical path)
        QStringList arguments;
    };
    /// Forgets every record so far.
    void clearLaunches() const;
    /// Waits until a program records its start, or `timeoutMs` pass (a
    /// wait on a result, not a timing); takes that record.
    std::optional<Launch> waitForLaunch(int timeoutMs = 30000) const;
    /// The records present now, oldest first, without taking them.
    QList<Launch> launches() const;
    /// Waits until no process runs whose command line names a file of the
    /// sandbox or of `folders` (a start's program, the shell a program
    /// was wrongly handed to), or `timeoutMs` pass; true when none runs.
    /// Every program a start spawned has been executed by the time the
    /// start returns, so after this its record, or the harm it did, is
    /// complete: the test counts starts instead of hoping for no more.
    bool waitForProgramsToEnd(const QStringList &folders = {}, int timeoutMs = 30000) const;

  private:
    XdgSandbox();
    QString m_root, m_log;
};

/// /bin/true with the loader (program interpreter) it names replaced by
/// `loader`, NULs after it (at most as long as its own loader's name);
/// with `ended` false, the loader's part is filled to its end with no NUL.
QByteArray binaryWithLoader(const QByteArray &loader, bool ended = true);

/// The loader (program interpreter) /bin/true names.
QByteArray systemLoader();

/// Whether the kernel itself runs `path` started in `folder`: its own
/// exec, with no shell after a refusal.
bool kernelRuns(const QString &path, const QString &folder);

} // namespace kvtest
