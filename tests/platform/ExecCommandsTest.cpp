// The command lines a desktop entry's Exec value gives, as the desktop's
// launchers fill its field codes.
#include "platform/GioApps.h"

#include "tests/support/XdgSandbox.h"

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
