// The command lines a desktop entry's Exec value gives, as the desktop's
// launchers fill its field codes.
#include "platform/GioApps.h"
#include "platform/ShownName.h"

#include "tests/support/XdgSandbox.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // The entry's own path, name and icon inside quotes: refused where
        // they hold what a shell reads (TheEntrysOwnTextsStayData...).
        {"sh -c 'echo %k'",
         {},
         std::nullopt,
         refused("k", "its own path, which holds characters a shell reads,")},
        {"prog \"--name=%c\"",
         {},
         std::nullopt,
         refused("c", "its name (Name=), which holds characters a shell reads,")},
        {"prog 'x %i'",
         {},
         std::nullopt,
         refused("i", "its icon (Icon=), which holds characters a shell reads,")},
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

namespace {

// The standard output of `command` (program first) run in `folder`. The
// table below runs some hundreds of shells: spawned without copying this
// process's pages, as a fork would.
QString output(const QStringList &command, const QString &folder) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return QStringLiteral("(no pipe)");
    QList<QByteArray> bytes;
    std::vector<char *> argv;
    for (const QString &word : command)
        bytes << QFile::encodeName(word);
    for (QByteArray &word : bytes)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(folder);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QByteArray text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;)
        if (n > 0)
            text.append(chunk, n);
        else if (errno != EINTR)
            break;
    ::close(out[0]);
    if (spawned != 0)
        return QStringLiteral("(not started)");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return QString::fromUtf8(text);
}

} // namespace

// The entry's own path (%k), name (%c) and icon (%i) inside a quoted
// argument, as a shell's script holds them in every place a script can
// stand them (top level, double and single quotes, backquotes, $( ), a
// here-document, a case pattern, an assignment, after "=" and ":", ${...},
// echo's options, bash's braces), run by a real sh and by bash: each
// either arrives as the data it is (the script prints what it prints for a
// plain word, that word replaced by the value) or refuses the entry, its
// reason naming the code; never a command run (no canary file). Tidy
// values (a plain path, letters of any script, the few signs no shell
// reads) are always taken: hand-made entries such as
// sh -c "cd $(dirname %k) && ./run" keep working, and so does the careful
// form cd "$(dirname "%k")".
TEST(ExecCommands, TheEntrysOwnTextsStayDataWhereverAShellsScriptPutsThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString canary = dir.filePath(QStringLiteral("canary"));
    const struct {
        QString text;
        bool tidy;
    } values[] = {
        {QStringLiteral("/home/me/apps/run.desktop"), true},
        {QStringLiteral("/home/me/.local/share/applications/kv_tool-2.0.desktop"), true},
        {QStringLiteral("Kv_Name-2.0"), true},
        {QStringLiteral("a+b@c%d=e:f~g"), true},
        {QStringLiteral("Émile-Zoë/日本語/Ωmega"), true},
        {QStringLiteral("x\"$(touch canary)\"y"), false},
        {QStringLiteral("/home/me/odd$(touch canary)/run.desktop"), false},
        {QStringLiteral("it's \"$(touch canary)\" `touch canary` \\ 100%"), false},
        {QStringLiteral("`touch canary`"), false},
        {QStringLiteral("$(touch${IFS}canary)"), false},
        {QStringLiteral("'$(touch canary)'"), false},
        {QStringLiteral("a;touch canary;"), false},
        {QStringLiteral("a'; touch canary; '"), false},
        {QStringLiteral("a\ntouch canary"), false},
        {QStringLiteral("a|touch canary"), false},
        {QStringLiteral("a&touch canary&"), false},
        {QStringLiteral("EOF\ntouch canary"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("~root"), false},
        {QStringLiteral("x=~root"), false},
        {QStringLiteral("x:~root"), false},
        {QStringLiteral("-n"), false},
        {QStringLiteral("=sh"), false},
        {QStringLiteral("a,b"), false},
        {QStringLiteral("1..3"), false},
        {QStringLiteral("{a,b}"), false},
        {QStringLiteral("*"), false},
        {QStringLiteral("[a]"), false},
        {QStringLiteral("a!b"), false},
        {QStringLiteral("#x"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a\x01"
                        "b\x7f"),
         false},
        {QStringLiteral("a\u00a0b"), false},
    };
    // The places a script stands the code in ("@"), each printing what it
    // got; the script of a shell and a code runs them all, one after the
    // other. Bash alone makes words of braces; %i, which gives "--icon"
    // and the icon, is not asked where the script takes one word.
    const struct {
        const char *where;
        const char *script;
        bool bashOnly = false;
        bool oneWord = false;
    } contexts[] = {
        {"top level", "printf '[%%s]\\n' @"},
        {"double quotes", "printf '[%%s]\\n' \"@\""},
        {"single quotes", "printf '[%%s]\\n' '@'"},
        {"backquotes", "printf '[%%s]\\n' \"`printf %%s @`\""},
        {"$( ) in double quotes", "printf '[%%s]\\n' \"$(dirname -- \"@/x\")\""},
        {"here-document", "cat <<EOF\n[@]\nEOF"},
        {"case pattern", "case @ in @) printf '[%%s]\\n' @;; *) echo differs;; esac", false, true},
        {"assignment", "v=@; printf '[%%s]\\n' \"$v\"", false, true},
        {"after = and :", "v=x:@; printf '[%%s]\\n' --x=@ \"$v\"", false, true},
        {"${...}", "printf '[%%s]\\n' \"${kvunset:-@}\""},
        {"echo", "echo @"},
        {"braces", "printf '[%%s]\\n' {a,@}", true},
    };
    QStringList shells{QStringLiteral("/bin/sh")};
    if (const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash")); !bash.isEmpty())
        shells << bash;
    const QString plain = QStringLiteral("kvplainword");
    const auto reason = [](QChar code, const QString &entry) {
        const char *standsFor = code == u'k'   ? "its own path, which holds characters a shell reads,"
                                : code == u'c' ? "its name (Name=), which holds characters a shell reads,"
                                               : "its icon (Icon=), which holds characters a shell reads,";
        return quotedCodeReason(platform::shownName(entry), QString(code).toLatin1().constData(), standsFor);
    };
    for (const QString &shell : shells)
        for (const QChar code : {u'k', u'c', u'i'}) {
            // The script, each place introduced by its name, written as
            // one double-quoted Exec argument.
            QString script;
            for (const auto &context : contexts)
                if ((!context.bashOnly || shell.endsWith(QStringLiteral("bash"))) &&
                    (!context.oneWord || code != u'i'))
                    script += QStringLiteral("echo '== %1'\n%2\n")
                                  .arg(QLatin1String(context.where), QString::fromUtf8(context.script))
                                  .replace(u'@', u'%' + QString(code));
            QString quoted = script;
            for (const QChar c : {u'\\', u'"', u'`', u'$'})
                quoted.replace(c, QStringLiteral("\\") + c);
            const QString exec = shell + QStringLiteral(" -c \"") + quoted + u'"';
            // Every text the entry gives is the value (its path is plain
            // where %k is not asked, for the reason names it).
            const auto entryOf = [&](const QString &text) {
                return platform::gio::ExecEntry{code == u'k' ? text : QStringLiteral("/apps/x.desktop"), text,
                                                text, false};
            };
            const std::optional<Commands> plainCommands =
                platform::gio::execCommands(exec, {}, entryOf(plain));
            ASSERT_TRUE(plainCommands && plainCommands->size() == 1) << exec.toStdString();
            const QString plainOutput = output(plainCommands->first(), dir.path());
            // Each place printed the plain word.
            ASSERT_TRUE(plainOutput.count(plain) >= plainOutput.count(QStringLiteral("== ")) &&
                        !plainOutput.contains(QStringLiteral("differs")))
                << exec.toStdString() << plainOutput.toStdString();
            for (const auto &value : values) {
                SCOPED_TRACE((shell + QStringLiteral(" %") + code + QStringLiteral(" <- ") + value.text)
                                 .toStdString());
                QString why;
                const std::optional<Commands> commands =
                    platform::gio::execCommands(exec, {}, entryOf(value.text), &why);
                QString again;
                EXPECT_EQ(platform::gio::execCommands(exec, {}, entryOf(value.text), &again), commands);
                EXPECT_EQ(again, why);
                if (!commands) {
                    EXPECT_FALSE(value.tidy) << "a tidy value was refused";
                    EXPECT_EQ(why, reason(code, entryOf(value.text).file));
                    continue;
                }
                ASSERT_EQ(commands->size(), 1);
                EXPECT_EQ(output(commands->first(), dir.path()),
                          QString(plainOutput).replace(plain, value.text));
                EXPECT_FALSE(QFile::exists(canary));
                QFile::remove(canary);
            }
        }
}
