#pragma once
// The toolkit's command-line run: one text holding a program and its
// arguments, started without a shell.
//
// Words are separated by blanks; a pair of double quotes groups blanks into
// one word and is itself removed. The first word is the program: a path, or
// a bare name looked for on the PATH. "rundll32.exe" with the Control Panel
// or Open With entry points is understood and sent to the desktop's
// settings tools and to our Open With dialog.
//
// Failures are thrown as KvError with the toolkit's numbers:
// 53 "File not found" when the program does not exist, or when the kernel
// refused to start it (or no process could be made), naming the program and
// the reason; 52 "Bad file name or number" when the text cannot name a file
// at all; 5 when the file exists but is no program (a document, a folder),
// naming that file.

#include "platform/CommandLineWords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

class CommandRunner {
  public:
    virtual ~CommandRunner() = default;
    /// Starts argv[0] with the other words as its arguments, each passed
    /// as it stands, in `folder` when that is an existing folder
    /// (otherwise in the program's current folder). `windowState` is one
    /// of the sw values. Throws KvError (see above) when nothing starts.
    virtual void run(const QStringList &argv, const QString &folder, int windowState) = 0;

    /// The same for a command line, split as described above.
    void runCommandLine(const QString &commandLine, const QString &folder, int windowState) {
        run(splitCommandLine(commandLine), folder, windowState);
    }
};

/// The runner in force: the real one unless a test set another.
CommandRunner &commandRunner();
/// Installs `r` (not owned); nullptr restores the real runner.
void setCommandRunner(CommandRunner *r);

/// Starts programs directly (no shell), reaping them.
class SpawnRunner : public CommandRunner {
  public:
    void run(const QStringList &argv, const QString &folder, int windowState) override;
};

/// A test double: records every command; `onRun` may throw to fail it.
class CommandRunnerDouble : public CommandRunner {
  public:
    CommandRunnerDouble() { setCommandRunner(this); }
    ~CommandRunnerDouble() override { setCommandRunner(nullptr); }
    struct Call {
        QStringList argv;
        QString folder;
        int windowState = 0;
    };
    QList<Call> calls;
    std::function<void(const Call &)> onRun;
    void run(const QStringList &argv, const QString &folder, int windowState) override {
        calls.append({argv, folder, windowState});
        if (onRun)
            onRun(calls.back());
    }
};

} // namespace platform
