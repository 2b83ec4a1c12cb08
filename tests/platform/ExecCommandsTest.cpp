// The command lines a desktop entry's Exec value gives, as the desktop's
// launchers fill its field codes.
#include "platform/GioApps.h"

#include "tests/support/XdgSandbox.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using Commands = QList<QStringList>;

// Each code is filled with what it stands for, quoted so that it stays one
// argument whatever it holds; a code that takes one file starts one
// program per file, a line without a file code gets the files at its end;
// addresses reach %u and %U only; deprecated codes are dropped.
TEST(ExecCommands, FieldCodesAreFilledAsTheDesktopsLaunchersFillThem) {
    const QString entryFile = QStringLiteral("/apps/my \"k\" 100% $x.desktop");
    const platform::gio::ExecEntry entry{entryFile, QStringLiteral("Kv Name"), QStringLiteral("kv-icon"),
                                         false};
    const QString a = QStringLiteral("/tmp/my \"x\" $HOME 100%.txt");
    const QString b = QStringLiteral("/tmp/b");
    const QString web = QStringLiteral("https://example.org/a b?q=1&r='2'");
    const auto prog = [](QStringList rest) { return QStringList{QStringLiteral("prog")} + rest; };
    const struct {
        const char *exec;
        QStringList targets;
        std::optional<Commands> commands;
    } cases[] = {
        {"prog before %k after",
         {},
         Commands{prog({QStringLiteral("before"), entryFile, QStringLiteral("after")})}},
        {"prog %k %k", {}, Commands{prog({entryFile, entryFile})}},
        {"prog %%k %c %i", {}, Commands{prog({"%k", "Kv Name", "--icon", "kv-icon"})}},
        {"prog %f", {a, b}, Commands{prog({a}), prog({b})}},
        {"prog --x %F --y", {a, b}, Commands{prog({"--x", a, b, "--y"})}},
        {"prog %U", {a, web}, Commands{prog({a, web})}},
        {"prog %u", {web, a}, Commands{prog({web}), prog({a})}},
        {"prog %F", {web, a}, Commands{prog({a})}},
        {"prog %f", {web}, Commands{prog({})}},
        {"prog", {a, b}, Commands{prog({a}), prog({b})}},
        {"prog", {}, Commands{prog({})}},
        {"prog %u", {QStringLiteral("file:///tmp/a%20b")}, Commands{prog({"/tmp/a b"})}},
        {"prog %d %D %n %N %v %m", {a}, Commands{prog({a})}},
        {"\"/opt/my prog\" \"%%\"", {}, Commands{{"/opt/my prog", "%"}}},
        {"   ", {a}, Commands{}},
        {"prog \"unclosed", {}, std::nullopt},
    };
    for (const auto &c : cases)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::string(c.exec) + " #" + std::to_string(turn));
            EXPECT_EQ(platform::gio::execCommands(QString::fromUtf8(c.exec), c.targets, entry), c.commands);
        }
    // An entry that takes addresses only (X-GIO-NoFuse=true) gets a file's.
    platform::gio::ExecEntry addresses = entry;
    addresses.addressesOnly = true;
    EXPECT_EQ(platform::gio::execCommands(QStringLiteral("prog %u"), {a}, addresses),
              Commands{prog({QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded)})});
}

} // namespace

namespace {

// The reason an entry is not started for the field code `code` inside a
// quoted argument.
QString quotedCodeReason(const QString &entry, const char *code, const char *standsFor) {
    return QStringLiteral("\"%1\" has the field code %%2 inside a quoted argument of its command line "
                          "(Exec=), where the desktop entry rules leave it undefined and %3 could become "
                          "part of a command")
        .arg(entry, QLatin1String(code), QLatin1String(standsFor));
}

} // namespace

// A file's or address's name never leaves its argument, nor becomes a
// shell's words: the value is split into arguments before any code is
// filled, so a code that is a whole argument (quoted or not) gives whole
// arguments and one inside an unquoted argument stays in it; a code that
// would put a file's name or an address inside a quoted argument (often a
// shell script) refuses the entry, saying which code and why. With nothing
// to put there, the entry starts as written. Each twice.
TEST(ExecCommands, ANameNeverLeavesItsArgument) {
    const QString entryFile = QStringLiteral("/apps/my \"k\" 100% $x.desktop");
    const platform::gio::ExecEntry entry{entryFile, QStringLiteral("Kv \"Name\""), QStringLiteral("kv icon"),
                                         false};
    const QString a = QStringLiteral("/tmp/a;cd;touch${IFS}pwned;.txt");
    const QString b = QStringLiteral("/tmp/my \"x\" 'y' $HOME 100%.txt");
    const QString web = QStringLiteral("https://example.org/a b?q=\"1\"&r='2'");
    const auto refused = [&](const char *code, const char *standsFor) {
        return quotedCodeReason(entryFile, code, standsFor);
    };
    const struct {
        const char *exec;
        QStringList targets;
        std::optional<Commands> commands;
        QString why = {};
    } cases[] = {
        {"sh -c 'cat %f'", {a}, std::nullopt, refused("f", "a file's name")},
        {"sh -c \"cat %f\"", {b}, std::nullopt, refused("f", "a file's name")},
        {"sh -c 'cat %F'", {a, b}, std::nullopt, refused("F", "a file's name")},
        {"prog \"--file=%u\"", {web}, std::nullopt, refused("u", "a file's name or an address")},
        {"prog --file=\"%U\"", {b}, std::nullopt, refused("U", "a file's name or an address")},
        {"prog cat\\ %f", {a}, std::nullopt, refused("f", "a file's name")},
        // The entry's own file, name and icon, which its author wrote, go
        // inside quotes as one shell word each, as they always did there.
        {"sh -c 'echo %k'", {}, Commands{{"sh", "-c", "echo '" + entryFile + "'"}}},
        {"prog \"--name=%c\"", {}, Commands{{"prog", "--name='Kv \"Name\"'"}}},
        {"prog 'x %i'", {}, Commands{{"prog", "x --icon 'kv icon'"}}},
        // Nothing to put inside the quotes: started as written.
        {"sh -c 'cat %f'", {}, Commands{{"sh", "-c", "cat "}}},
        {"prog \"100%%\" '%d'", {}, Commands{{"prog", "100%"}}},
        // A code that is a whole argument, quoted or not.
        {"prog \"%f\"", {a, b}, Commands{{"prog", a}, {"prog", b}}},
        {"prog '%F' --end", {a, b}, Commands{{"prog", a, b, "--end"}}},
        {"prog \"%u\"", {web}, Commands{{"prog", web}}},
        {"prog %U", {web, b}, Commands{{"prog", web, b}}},
        {"prog \"%k\" '%c' \"%i\"", {}, Commands{{"prog", entryFile, "Kv \"Name\"", "--icon", "kv icon"}}},
        // Inside an unquoted argument: one argument, as the name holds it.
        {"prog --file=%f", {b}, Commands{{"prog", "--file=" + b}}},
        {"prog --files=%F.", {a, b}, Commands{{"prog", "--files=" + a, b + "."}}},
        {"prog -k%k", {}, Commands{{"prog", "-k" + entryFile}}},
        // No file code: each name one argument at the end.
        {"\"/opt/my prog\" -x", {b}, Commands{{"/opt/my prog", "-x", b}}},
    };
    for (const auto &c : cases)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::string(c.exec) + " #" + std::to_string(turn));
            QString why;
            EXPECT_EQ(platform::gio::execCommands(QString::fromUtf8(c.exec), c.targets, entry, &why),
                      c.commands);
            EXPECT_EQ(why, c.why);
        }
    // A value whose quoting is broken says so.
    QString why;
    EXPECT_EQ(platform::gio::execCommands(QStringLiteral("prog 'a %f"), {a}, entry, &why), std::nullopt);
    EXPECT_EQ(why, QStringLiteral("The command line (Exec=) of \"%1\" cannot be read").arg(entryFile));
}

// The entry's own name inside a shell's script is read back by the shell
// as the name it is, whatever it holds: one word, never commands.
TEST(ExecCommands, TheEntrysOwnNameInsideAShellsScriptIsOneWord) {
    const QString name = QStringLiteral("it's \"$(touch pwned)\" `x` \\ 100%");
    const platform::gio::ExecEntry entry{QStringLiteral("/apps/x.desktop"), name, {}, false};
    const std::optional<Commands> commands =
        platform::gio::execCommands(QStringLiteral("sh -c \"printf %%s %c\""), {}, entry);
    ASSERT_TRUE(commands && commands->size() == 1);
    QTemporaryDir dir;
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start(commands->first().first(), commands->first().mid(1));
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), name);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}
