// The library's own start of a desktop entry (a Programs or Settings item
// opened through a special folder), really started on a private desktop.
#include "Shelldll/mShellLink.h"
#include "app/Korvane2_launcher.h"
#include "app/Kvshell2Binding.h"
#include "app/sFolder.h"
#include "kvshell2/Shell2.h"
#include "platform/DesktopEntryFile.h"
#include "platform/GioApps.h"
#include "platform/KvError.h"
#include "platform/OpenWithDialog.h"
#include "platform/ProgramFile.h"
#include "platform/ShellExecute.h"
#include "tests/support/LateStarts.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/XdgSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

// Records what the library tells the user; shows no menu.
struct TellingPresenter : kvshell2::MenuPresenter {
    TellingPresenter() { kvshell2::setPresenter(this); }
    ~TellingPresenter() override { kvshell2::setPresenter(nullptr); }
    QStringList told;
    int choose(const QList<kvshell2::MenuEntry> &, const QPoint &) override { return 0; }
    void tell(const QString &text) override { told << text; }
};

} // namespace

// A desktop entry starts where the program's own shell starts one: in its
// Path=, else the user's home, never in the folder this process stands
// in. Where its Path= names no folder, nothing starts and the user is
// told which, as the program tells it. Each is opened twice, with and
// without a dropped file.
TEST(Shell2Launch, ADesktopEntryStartsInItsPathOrTheHome) {
    const kvtest::XdgSandbox &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    TellingPresenter presenter;
    QTemporaryDir tmp;
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    const QString program = box.makeProgram(root + QStringLiteral("/bin"), QStringLiteral("itemprog"));
    const QString work = root + QStringLiteral("/Work dir");
    QDir().mkpath(work);
    const auto writeEntry = [&](const QString &name, const QByteArray &extra) {
        const QString path = root + QStringLiteral("/apps/") + name;
        QDir().mkpath(root + QStringLiteral("/apps"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Item\nExec=" + program.toUtf8() + " %f\n" + extra);
        return path;
    };
    const QString gone = root + QStringLiteral("/Gone dir");
    const QString aFile = root + QStringLiteral("/bin/itemprog");
    const struct {
        QString entry, folder;
        bool missing;
    } cases[] = {
        {writeEntry(QStringLiteral("with-path.desktop"), "Path=" + work.toUtf8() + "\n"), work, false},
        {writeEntry(QStringLiteral("without-path.desktop"), {}), QDir::homePath(), false},
        {writeEntry(QStringLiteral("gone-path.desktop"), "Path=" + gone.toUtf8() + "\n"), gone, true},
        {writeEntry(QStringLiteral("file-path.desktop"), "Path=" + aFile.toUtf8() + "\n"), aFile, true},
    };
    const QString dropped = root + QStringLiteral("/dropped file.txt");
    for (const auto &c : cases) {
        for (const QString &withFile : {QString(), dropped, QString()}) {
            SCOPED_TRACE(c.entry.toStdString() + " [" + withFile.toStdString() + "]");
            kvshell2::Item item;
            item.kind = kvshell2::Item::Kind::Application;
            item.target = c.entry;
            presenter.told.clear();
            EXPECT_EQ(kvshell2::actions().open(item, withFile), !c.missing);
            if (c.missing) {
                EXPECT_EQ(presenter.told, QStringList{platform::desktopentry::missingFolderReport(c.folder)});
                continue;
            }
            EXPECT_TRUE(presenter.told.isEmpty());
            const auto launch = box.waitForLaunch();
            ASSERT_TRUE(launch);
            EXPECT_EQ(launch->program, QStringLiteral("itemprog"));
            EXPECT_EQ(launch->folder, c.folder);
            EXPECT_EQ(launch->arguments, withFile.isEmpty() ? QStringList() : QStringList{withFile});
        }
    }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started twice";
}

// An item of a special folder that starts nothing, opened as the program
// opens one (by its folder and caption, a dropped file or none), is told
// once, naming its file and why, and answers 0; twice in a row, the same.
// An entry whose start folder is missing is told once, by that folder.
TEST(Shell2Launch, AnOpenThatStartsNothingIsToldOnce) {
    const kvtest::XdgSandbox &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    TellingPresenter presenter;
    const QString desk = qEnvironmentVariable("HOME") + QStringLiteral("/Desktop");
    QDir().mkpath(desk);
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        const QString path = desk + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return path;
    };
    const QString gone = box.root() + QStringLiteral("/no such dir");
    // An entry is told as the program tells one it cannot start.
    const QString unavailable = QStringLiteral("File/Device unavailable.\r\nFile \"%1\": ");
    const QString noTry =
        write(QStringLiteral("notry.desktop"), "[Desktop Entry]\nType=Application\nName=No Try\nExec=true\n"
                                               "TryExec=/no/such/program\n");
    // A TryExec program that is there but may not be run.
    const QString notRun = write(QStringLiteral("not run $x 100%"), "echo\n");
    const QString noRunTry = write(
        QStringLiteral("norun.desktop"),
        "[Desktop Entry]\nType=Application\nName=No Run Try\nExec=true\nTryExec=" + notRun.toUtf8() + "\n");
    const struct {
        QString item, told;
    } cases[] = {
        // GIO starts no entry without a program.
        {QStringLiteral("Broken"),
         unavailable.arg(
             write(QStringLiteral("broken.desktop"), "[Desktop Entry]\nType=Application\nName=Broken\n"))},
        // An entry whose TryExec names no installed program.
        {QStringLiteral("No Try"),
         platform::unavailableReport(platform::startRefused(
             noTry, QStringLiteral("\"%1\" needs the program \"/no/such/program\", which is not installed")
                        .arg(noTry)))},
        {QStringLiteral("No Run Try"),
         platform::unavailableReport(platform::startRefused(
             noRunTry, QStringLiteral("\"%1\" needs the program \"%2\", which is not executable")
                           .arg(noRunTry, notRun)))},
        {QStringLiteral("Gone item"),
         QStringLiteral(
             "\"Gone item\" was not opened: The folder \"CSIDL_DESKTOPDIRECTORY\" holds no such item.")},
        {QStringLiteral("Gone Path"),
         (write(QStringLiteral("gone.desktop"),
                "[Desktop Entry]\nType=Application\nName=Gone Path\nExec=kvonpath\nPath=" + gone.toUtf8() +
                    "\n"),
          platform::desktopentry::missingFolderReport(gone))},
    };
    for (const auto &c : cases) {
        for (const QByteArray &dropped : {QByteArray(), QByteArray("\"/tmp/a b.txt\""), QByteArray()}) {
            SCOPED_TRACE(c.item.toStdString() + " [" + dropped.toStdString() + "]");
            presenter.told.clear();
            QByteArray text = dropped + '\0';
            QByteArray item = c.item.toUtf8() + '\0';
            EXPECT_EQ(kvshell2::doSpecialFolder(0, kvshell2::csidl::DesktopDirectory, 1, 0, 0, text.data(),
                                                item.data(), nullptr),
                      0);
            kvtest::pumpUntil([&] { return !presenter.told.isEmpty(); });
            EXPECT_TRUE(kvtest::waitForEveryAnswer());
            ASSERT_EQ(presenter.told.size(), 1) << presenter.told.join(u'|').toStdString();
            if (c.told.endsWith(QLatin1String(": ")))
                EXPECT_TRUE(presenter.told.front().startsWith(c.told) &&
                            presenter.told.front().size() > c.told.size() + 1)
                    << presenter.told.front().toStdString();
            else
                EXPECT_EQ(presenter.told.front(), c.told);
        }
    }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

// A program chosen under Open With that starts nothing is told once, naming
// the file and the program as the menu showed it, in the program's words;
// one that starts is not. Each twice.
TEST(Shell2Launch, AnOpenWithThatStartsNothingIsToldOnce) {
    const kvtest::XdgSandbox &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    TellingPresenter presenter;
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("notes.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        presenter.told.clear();
        EXPECT_FALSE(kvshell2::actions().openWith(
            {QStringLiteral("kvnothing.desktop"), QStringLiteral("Kv Nothing")}, file));
        EXPECT_EQ(presenter.told,
                  QStringList{QStringLiteral("\"%1\" was not opened: \"Kv Nothing\" could not "
                                             "be started: \"kvnothing.desktop\" is no desktop "
                                             "entry that can be started.")
                                  .arg(file)});
        EXPECT_TRUE(box.launches().isEmpty()) << "something started";
    }
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        presenter.told.clear();
        EXPECT_TRUE(kvshell2::actions().openWith(
            {QStringLiteral("kvtext.desktop"), QStringLiteral("Kv Text")}, file));
        EXPECT_TRUE(presenter.told.isEmpty()) << presenter.told.join(u'|').toStdString();
        const auto launch = box.waitForLaunch();
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->program, QStringLiteral("kvtext"));
    }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started twice";
}

namespace {

// Answers a context menu with Open With and the program of `caption`, and
// uninstalls that program while the menu stands: its program file is
// moved aside until the presenter ends.
struct UninstallingPresenter : kvshell2::MenuPresenter {
    UninstallingPresenter(QString program, QString caption)
        : program(std::move(program)), caption(std::move(caption)) {
        kvshell2::setPresenter(this);
    }
    ~UninstallingPresenter() override {
        reinstall();
        kvshell2::setPresenter(nullptr);
    }
    void reinstall() {
        if (QFile::exists(program + QStringLiteral(".aside")))
            QFile::rename(program + QStringLiteral(".aside"), program);
    }
    int choose(const QList<kvshell2::MenuEntry> &menu, const QPoint &) override {
        for (const kvshell2::MenuEntry &e : menu)
            if (e.caption == QLatin1String("Open With"))
                for (const kvshell2::MenuEntry &app : e.children)
                    if (app.caption == caption) {
                        QFile::rename(program, program + QStringLiteral(".aside"));
                        return app.id;
                    }
        return 0;
    }
    void tell(const QString &text) override { told << text; }
    QString program, caption;
    QStringList told;
};

} // namespace

// Open With from the library's context menus, a file's and a Desktop
// item's, twice each: a program chosen there that starts nothing (gone
// by the time it is picked) is told once, by the name the menu showed,
// in the words of the program's own Open With.
TEST(Shell2Launch, OpenWithFromAContextMenuNamesTheProgramAsTheMenuShowedIt) {
    const kvtest::XdgSandbox &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    UninstallingPresenter presenter(box.root() + QStringLiteral("/bin/kvtext"), QStringLiteral("Kv Text"));
    const QString desk = qEnvironmentVariable("HOME") + QStringLiteral("/Desktop");
    QDir().mkpath(desk);
    const QString file = desk + QStringLiteral("/menu notes.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const QString told =
        QStringLiteral("\"%1\" was not opened: \"Kv Text\" could not be started: \"%2\" is missing.")
            .arg(file, presenter.program);
    const struct {
        const char *route;
        std::function<int32_t()> show;
    } routes[] = {
        {"a file's menu",
         [&] {
             QByteArray path = file.toUtf8() + '\0';
             return kvshell2::doExplorerMenu(0, path.data(), 0, 0);
         }},
        {"a Desktop item's menu",
         [] {
             QByteArray text(260, '\0');
             QByteArray item = QByteArray("menu notes.txt") + '\0';
             return kvshell2::doSpecialFolder(0, kvshell2::csidl::DesktopDirectory, 2, 0, 0, text.data(),
                                              item.data(), nullptr);
         }},
    };
    for (const auto &r : routes)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::string(r.route) + ", " + std::to_string(turn));
            presenter.told.clear();
            EXPECT_EQ(r.show(), 0);
            presenter.reinstall();
            EXPECT_EQ(presenter.told, QStringList{told});
        }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

// Nothing but what the kernel runs starts: an entry whose program is a
// text with the executable bit, a file beginning with ELF's mark that is no
// binary of this machine, a script whose interpreter is a desktop entry,
// is missing or lies in a folder whose name holds a blank, a binary whose
// loader is missing, empty or damaged, a 32-bit program where this kernel
// runs none (these also opened themselves, as files of the folder), and
// such a text whose name gives it a library's type, start nothing, with or
// without a dropped file, and no shell runs their lines. Each is told
// once, naming the file at fault and why; the text that nothing opens goes
// to Open With, where the user may choose a program. Chosen under Open With, such
// entries start nothing either, told with the reason. Each twice.
TEST(Shell2Launch, NothingThatIsNoProgramReachesAShell) {
    const kvtest::XdgSandbox &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    TellingPresenter presenter;
    QTemporaryDir tmp;
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    const QString entry = root + QStringLiteral("/text.desktop");
    QFile e(entry);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.write("[Desktop Entry]\nType=Application\nName=Text\nExec=" + box.notAProgram().toUtf8() + " %f\n");
    e.close();
    const QString library = root + QStringLiteral("/plugin.so");
    ASSERT_TRUE(QFile::copy(box.notAProgram(), library));
    const QString dropped = root + QStringLiteral("/dropped file.txt");
    // A picture whose type the sandbox gives to the entry of no program.
    const QString picture = root + QStringLiteral("/picture.tga");
    ASSERT_TRUE(QFile::copy(box.notAProgram(), picture));
    struct Case {
        kvshell2::Item::Kind kind;
        QString target, told;          // "" = nothing told
        bool offeredToAnother = false; // then offered to Open With
    };
    QList<Case> cases{
        {kvshell2::Item::Kind::Application, entry,
         platform::unavailableReport(
             platform::startRefused(entry, platform::notAProgramReason(box.notAProgram())))},
        // Nothing opens it: the user may choose a program, as on the
        // program's own routes.
        {kvshell2::Item::Kind::Path, library, {}, true},
        {kvshell2::Item::Kind::Path, picture,
         kvshell2::notStartedReport(picture, platform::notAProgramReason(box.notAProgram())), true},
    };
    const QList<kvtest::XdgSandbox::Refused> refused = box.refusedPrograms();
    for (qsizetype i = 0; i < refused.size(); ++i) {
        const QString named = root + QStringLiteral("/refused %1.desktop").arg(i);
        QFile n(named);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.write("[Desktop Entry]\nType=Application\nName=R\nExec=" + refused[i].program.toUtf8() + " %f\n");
        n.close();
        cases.append({kvshell2::Item::Kind::Application, named,
                      platform::unavailableReport(platform::startRefused(named, refused[i].reason))});
        // The program itself, as a file of the folder.
        cases.append({kvshell2::Item::Kind::Path, refused[i].program,
                      QStringLiteral("File/Device unavailable.\r\nFile \"%1\": %2.")
                          .arg(refused[i].program, refused[i].itself)});
    }
    for (const auto &c : cases) {
        for (const QString &withFile : {QString(), dropped, QString()}) {
            SCOPED_TRACE(c.target.toStdString() + " [" + withFile.toStdString() + "]");
            kvshell2::Item item;
            item.kind = c.kind;
            item.target = c.target;
            presenter.told.clear();
            platform::OpenWithDouble openWith;
            // Started as far as it knew only while its answer was still to come.
            const bool opened = kvshell2::actions().open(item, withFile);
            EXPECT_TRUE(!opened || platform::gio::lateRefusalsPending() > 0) << "opened";
            if (!c.told.isEmpty())
                kvtest::pumpUntil([&] { return !presenter.told.isEmpty(); });
            EXPECT_TRUE(kvtest::waitForEveryAnswer());
            EXPECT_EQ(openWith.files, c.offeredToAnother ? QStringList{c.target} : QStringList());
            EXPECT_EQ(presenter.told, c.told.isEmpty() ? QStringList() : QStringList{c.told});
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
        }
    }
    struct Tool {
        QString id, name, reason, program; // `program`: the sound tool's for this case, where it is another
    };
    QList<Tool> tools{{"gnome-power-panel", "Kv Power", platform::notAProgramReason(box.notAProgram()), {}}};
    const char *refusingTools[] = {"gnome-display-panel", "gnome-mouse-panel", "gnome-info-overview-panel",
                                   "gnome-network-panel", "gnome-sound-panel"};
    for (qsizetype i = 0; i < refused.size(); ++i)
        tools.append(
            i < 5 ? Tool{refusingTools[i], QStringLiteral("Kv Refused %1").arg(i), refused[i].reason, {}}
                  : Tool{"gnome-sound-panel", QStringLiteral("Kv Tool"), refused[i].reason,
                         refused[i].program});
    for (const Tool &tool : tools)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE("Open With " + tool.id.toStdString() + " " + tool.reason.toStdString() + ", " +
                         std::to_string(turn));
            if (!tool.program.isEmpty())
                box.setToolProgram(tool.id + QStringLiteral(".desktop"), tool.program);
            presenter.told.clear();
            const bool opened =
                kvshell2::actions().openWith({tool.id + QStringLiteral(".desktop"), tool.name}, picture);
            EXPECT_TRUE(!opened || platform::gio::lateRefusalsPending() > 0) << "opened";
            kvtest::pumpUntil([&] { return !presenter.told.isEmpty(); });
            EXPECT_TRUE(kvtest::waitForEveryAnswer());
            EXPECT_EQ(presenter.told,
                      QStringList{platform::notOpenedWithReport(picture, tool.name, tool.reason)});
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
        }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

namespace {

// The routes by which a user starts a file on the Desktop: as a menu item
// or single button of its own (its path), as the Desktop's item named by a
// single button ("CSIDL_DESKTOPDIRECTORY\name"), and chosen in the
// Desktop's menu; each with a file dropped on it or none. The program's
// launcher takes each, and the special-folder library it binds is the one
// under test, so that a route through the Desktop goes where a user's goes.
struct DesktopRoutes {
    DesktopRoutes() { kv::shell2::setFunctions({kvshell2::doExplorerMenu, kvshell2::doSpecialFolder}); }
    ~DesktopRoutes() { kv::shell2::resetFunctions(); }
    struct Route {
        const char *name;
        std::function<void(const QString &path, const QString &item, const QString &dropped)> take;
    };
    static QList<Route> all() {
        const QString desktop = QStringLiteral("CSIDL_DESKTOPDIRECTORY");
        return {
            {"its own item",
             [](const QString &path, const QString &, const QString &dropped) {
                 if (dropped.isEmpty())
                     Korvane2::RunItem(path);
                 else
                     Korvane2::RunItemWithFile(path, dropped);
             }},
            {"the Desktop's item on a single button",
             [desktop](const QString &, const QString &item, const QString &dropped) {
                 if (dropped.isEmpty())
                     Korvane2::RunItem(desktop + u'\\' + item);
                 else
                     Korvane2::RunItemWithFile(desktop + u'\\' + item, dropped);
             }},
            {"the Desktop's menu",
             [desktop](const QString &, const QString &item, const QString &dropped) {
                 sFolder::OpenSpecialFolderItem(desktop, item, 1, 0, 0, 0, 0,
                                                dropped.isEmpty() ? QString() : u'"' + dropped + u'"');
             }},
        };
    }
};

QString writeFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                         QFileDevice::ExeOther);
    return path;
}

QString desktopFolder() { return qEnvironmentVariable("HOME") + QStringLiteral("/Desktop"); }

// A private desktop whose starts are recorded, the program's launcher bound
// to the library under test, and a folder of the test's own; what the test
// puts on the Desktop goes at its end.
class Shell2Routes : public testing::Test {
  protected:
    void SetUp() override {
        box.clearLaunches();
        root = QFileInfo(tmp.path()).canonicalFilePath();
    }
    void TearDown() override {
        for (const QString &f : onDesktop)
            QFile::remove(f);
    }
    QString putOnDesktop(const QString &name, const QByteArray &bytes) {
        onDesktop << writeFile(desktopFolder() + u'/' + name, bytes);
        return onDesktop.back();
    }
    // Takes the file `path`, the Desktop's item `item`, on every route, with
    // `dropped` dropped on it and with none, each twice in a row; `check`
    // then looks at what came of it.
    template <class Check>
    void onEveryRouteTwice(const QString &path, const QString &item, const QString &dropped, Check check) {
        for (const auto &route : DesktopRoutes::all())
            for (const QString &drop : {QString(), dropped})
                for (const int turn : {1, 2}) {
                    SCOPED_TRACE(item.toStdString() + ", " + route.name + " [" + drop.toStdString() + "] #" +
                                 std::to_string(turn));
                    kvtest::ScriptedUi ui;
                    presenter.told.clear();
                    route.take(path, item, drop);
                    check(drop);
                }
    }
    const kvtest::XdgSandbox &box = kvtest::XdgSandbox::instance();
    kvtest::ProgramFolder programFolder;
    DesktopRoutes routes;
    TellingPresenter presenter;
    QTemporaryDir tmp;
    QString root;
    QStringList onDesktop;
};

} // namespace

// A shortcut on the Desktop as the shell-link library writes one (its
// target a desktop entry, its own arguments with a blank and a "%", its
// working folder) starts its target once on every route, the Desktop's
// included, with a file dropped on it or none, each twice: the target's
// program in the shortcut's folder, the shortcut's arguments as written
// and then the dropped file; nothing opens the shortcut as a text. An
// entry on the Desktop whose Exec names another entry with the executable
// bit starts that entry as an entry, by the same rule.
TEST_F(Shell2Routes, AShortcutOrEntryOnTheDesktopStartsItsTargetOnEveryRoute) {
    const QString program = box.makeProgram(root + QStringLiteral("/bin"), QStringLiteral("recprog"));
    const QString work = root + QStringLiteral("/Work dir");
    QDir().mkpath(work);
    const QByteArray entryBytes =
        "[Desktop Entry]\nType=Application\nName=Rec\nExec=" + program.toUtf8() + " --entryarg %f\n";
    const QString entry = writeFile(root + QStringLiteral("/apps/rec.desktop"), entryBytes);
    const QString shortcut =
        putOnDesktop(QStringLiteral("to rec.lnk"),
                     "[Desktop Entry]\nType=Application\nName=to rec\nExec=\"" + entry.toUtf8() +
                         "\" --new-window \"arg one\" 100%%\nPath=" + work.toUtf8() + "\n");
    const QString inner = writeFile(root + QStringLiteral("/apps/inner rec.desktop"), entryBytes, true);
    const QString outer =
        putOnDesktop(QStringLiteral("outer.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Outer Rec\nExec=\"" + inner.toUtf8() + "\"\n");
    const QString dropped = writeFile(root + QStringLiteral("/in/dropped file.txt"), "x");
    const struct {
        QString path, item, folder;
        QStringList arguments;
    } cases[] = {
        {shortcut,
         QStringLiteral("to rec.lnk"),
         work,
         {QStringLiteral("--entryarg"), QStringLiteral("--new-window"), QStringLiteral("arg one"),
          QStringLiteral("100%")}},
        {outer, QStringLiteral("Outer Rec"), QDir::homePath(), {QStringLiteral("--entryarg")}},
    };
    for (const auto &c : cases)
        onEveryRouteTwice(c.path, c.item, dropped, [&](const QString &drop) {
            EXPECT_TRUE(presenter.told.isEmpty()) << presenter.told.join(u'|').toStdString();
            const auto launch = box.waitForLaunch();
            ASSERT_TRUE(launch);
            EXPECT_EQ(launch->program, QStringLiteral("recprog"));
            EXPECT_EQ(launch->folder, c.folder);
            EXPECT_EQ(launch->arguments, c.arguments + (drop.isEmpty() ? QStringList() : QStringList{drop}));
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            EXPECT_TRUE(box.launches().isEmpty()) << "started more than once, or opened as a text";
        });
}

// A shortcut to a document and one to a folder, as the shell-link library
// writes them (an application whose Exec names the target), lying on the
// Desktop, open their target once on every route, the Desktop's included,
// with a file dropped on them or none, each twice: the document with its
// application, the folder in the file manager, in the shortcut's working
// folder. A shortcut to a program the kernel refuses is still told.
TEST_F(Shell2Routes, AShortcutToADocumentOrAFolderOpensItOnEveryRoute) {
    const QString work = root + QStringLiteral("/Work dir");
    QDir().mkpath(work);
    const QString notes = writeFile(root + QStringLiteral("/My Docs/my notes.txt"), "notes\n");
    const QString folder = root + QStringLiteral("/My Folder");
    QDir().mkpath(folder);
    QDir().mkpath(desktopFolder());
    const auto shortcut = [&](const QString &name, const QString &target) {
        mShellLink::LinkData link;
        link.Target = target;
        link.WorkDir = work;
        EXPECT_TRUE(mShellLink::saveLink(desktopFolder() + u'/' + name, link));
        onDesktop << desktopFolder() + u'/' + name;
        return onDesktop.back();
    };
    const QString toNotes = shortcut(QStringLiteral("to notes.lnk"), notes);
    const QString toFolder = shortcut(QStringLiteral("to folder.lnk"), folder);
    const QString dropped = writeFile(root + QStringLiteral("/in/dropped file.txt"), "x");
    const struct {
        QString path, item, program, target;
    } cases[] = {
        {toNotes, QStringLiteral("to notes.lnk"), QStringLiteral("kvtext"), notes},
        {toFolder, QStringLiteral("to folder.lnk"), QStringLiteral("kvfiles"), folder},
    };
    platform::OpenWithDouble openWith;
    for (const auto &c : cases)
        onEveryRouteTwice(c.path, c.item, dropped, [&](const QString &) {
            EXPECT_TRUE(presenter.told.isEmpty()) << presenter.told.join(u'|').toStdString();
            const auto launch = box.waitForLaunch();
            ASSERT_TRUE(launch);
            EXPECT_EQ(launch->program, c.program);
            EXPECT_EQ(launch->arguments, QStringList{c.target});
            EXPECT_EQ(launch->folder, work);
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            EXPECT_TRUE(box.launches().isEmpty()) << "opened more than once";
        });
    EXPECT_TRUE(openWith.files.isEmpty());
    // A shortcut to a program the kernel refuses is told on every route.
    const kvtest::XdgSandbox::Refused refused = box.refusedPrograms().front();
    const QString toRefused = shortcut(QStringLiteral("to refused.lnk"), refused.program);
    const QString told = platform::unavailableReport(platform::startRefused(toRefused, refused.reason));
    const auto routeList = DesktopRoutes::all();
    for (qsizetype r = 0; r < routeList.size(); ++r)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::string(routeList[r].name) + " #" + std::to_string(turn));
            kvtest::ScriptedUi ui;
            if (r == 0)
                ui.expectMsgBox(told);
            presenter.told.clear();
            routeList[r].take(toRefused, QStringLiteral("to refused.lnk"), {});
            kvtest::pumpUntil([&] { return presenter.told.size() + ui.shownBoxes.size() > 0; });
            EXPECT_TRUE(kvtest::waitForEveryAnswer());
            EXPECT_EQ(presenter.told, r == 0 ? QStringList() : QStringList{told});
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
        }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

// %k names the entry's own file on every route: chosen directly, through
// a shortcut (which starts the entry from its bytes), through the Desktop,
// each twice; the file's name holds a blank and a "%".
TEST_F(Shell2Routes, TheEntrysOwnFileReachesItsProgramOnEveryRoute) {
    const QString program = box.makeProgram(root + QStringLiteral("/bin"), QStringLiteral("kprog"));
    const QString entry = writeFile(root + QStringLiteral("/apps/k 100% entry.desktop"),
                                    "[Desktop Entry]\nType=Application\nName=K\nExec=" + program.toUtf8() +
                                        " before %k after\n");
    const QString shortcut =
        putOnDesktop(QStringLiteral("to k.lnk"),
                     "[Desktop Entry]\nType=Application\nName=to k\nExec=\"" + entry.toUtf8() + "\"\n");
    const QStringList expected{QStringLiteral("before"), entry, QStringLiteral("after")};
    const auto routeList = DesktopRoutes::all();
    const struct {
        const char *name;
        std::function<void()> take;
    } cases[] = {
        {"the entry itself", [&] { Korvane2::RunItem(entry); }},
        {"a shortcut to it", [&] { Korvane2::RunItem(shortcut); }},
        {"a shortcut on the Desktop's menu",
         [&] { routeList[2].take(shortcut, QStringLiteral("to k.lnk"), {}); }},
    };
    for (const auto &c : cases)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(turn));
            kvtest::ScriptedUi ui;
            presenter.told.clear();
            c.take();
            EXPECT_TRUE(presenter.told.isEmpty()) << presenter.told.join(u'|').toStdString();
            const auto launch = box.waitForLaunch();
            ASSERT_TRUE(launch);
            EXPECT_EQ(launch->arguments, expected);
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            EXPECT_TRUE(box.launches().isEmpty()) << "started more than once";
        }
}

// A start refused for what the entry at the end of the way lacks names that
// entry, not the shortcut or entry chosen: an entry without Exec reached
// through another entry and through a shortcut, on every route, twice. A
// document whose application cannot start (its program no program,
// missing, or not executable, where GIO passes over the default) is told
// in one box with the reason, in the same words on every route, and then
// offered to another program.
TEST_F(Shell2Routes, ARefusalNamesTheFileItIsAboutInTheSameWordsOnEveryRoute) {
    const QString inner = writeFile(root + QStringLiteral("/apps/no exec.desktop"),
                                    "[Desktop Entry]\nType=Application\nName=N\n");
    const QString outer =
        putOnDesktop(QStringLiteral("outer2.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Outer Two\nExec=\"" + inner.toUtf8() + "\"\n");
    const QString shortcut =
        putOnDesktop(QStringLiteral("lnk_inner2.lnk"),
                     "[Desktop Entry]\nType=Application\nName=L\nExec=\"" + inner.toUtf8() + "\" --x\n");
    const QString gioSays = platform::gio::startEntry(inner, {}).refusal;
    ASSERT_FALSE(gioSays.isEmpty());
    const QString noExec = platform::unavailableReport(platform::startRefused(inner, gioSays));
    // The sandbox gives Targa pictures to an application whose program is
    // a text with the executable bit.
    const QString picture = putOnDesktop(QStringLiteral("a picture.tga"), "x");
    const QString noProgram =
        platform::notOpenedReport(picture, platform::notAProgramReason(box.notAProgram()));
    // Pictures whose default application's program is missing, or may not
    // be executed.
    const QString pixmap = putOnDesktop(QStringLiteral("a pixmap.ppm"), "x");
    const QString goneProgram = box.root() + QStringLiteral("/bin/kvgone");
    const QString bitmap = putOnDesktop(QStringLiteral("a bitmap.xbm"), "x");
    const QString notExecutable = box.root() + QStringLiteral("/bin/kvnoexec");
    const QString dropped = writeFile(root + QStringLiteral("/in/dropped file.txt"), "x");
    const struct {
        QString path, item, told;
        bool offeredToAnother;
    } cases[] = {
        {outer, QStringLiteral("Outer Two"), noExec, false},
        {shortcut, QStringLiteral("lnk_inner2.lnk"), noExec, false},
        {picture, QStringLiteral("a picture.tga"), noProgram, true},
        {pixmap, QStringLiteral("a pixmap.ppm"),
         QStringLiteral("\"%1\" was not opened: \"%2\" is missing.").arg(pixmap, goneProgram), true},
        {bitmap, QStringLiteral("a bitmap.xbm"),
         QStringLiteral("\"%1\" was not opened: \"%2\" is no program: it is not executable.")
             .arg(bitmap, notExecutable),
         true},
    };
    const auto routeList = DesktopRoutes::all();
    // Each at once, and with the program's process held before its exec
    // until the start has returned (as on a loaded machine): the same
    // words, the same offer.
    for (const auto &c : cases)
        for (qsizetype r = 0; r < routeList.size(); ++r)
            for (const QString &drop : {QString(), dropped})
                for (const bool late : {false, true})
                for (const int turn : {1, 2}) {
                    SCOPED_TRACE(c.item.toStdString() + ", " + routeList[r].name + " [" + drop.toStdString() +
                                 (late ? "] late #" : "] #") + std::to_string(turn));
                    // A route of its own tells in the program's boxes; a
                    // route through the Desktop in the library's.
                    const bool library = r > 0;
                    kvtest::ScriptedUi ui;
                    if (!library)
                        ui.expectMsgBox(c.told);
                    platform::OpenWithDouble openWith;
                    presenter.told.clear();
                    std::optional<kvtest::HeldStarts> held;
                    if (late)
                        held.emplace();
                    routeList[r].take(c.path, c.item, drop);
                    if (held)
                        held->release();
                    kvtest::pumpUntil([&] { return presenter.told.size() + ui.shownBoxes.size() > 0; });
                    EXPECT_TRUE(kvtest::waitForEveryAnswer());
                    EXPECT_EQ(presenter.told, library ? QStringList{c.told} : QStringList());
                    EXPECT_EQ(openWith.files, c.offeredToAnother ? QStringList{c.path} : QStringList());
                    held.reset();
                    ASSERT_TRUE(box.waitForProgramsToEnd({root}));
                    EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
                }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

// A file that nothing opens lying on the Desktop goes to Open With at once
// on every route, the Desktop's included, with a file dropped on it or
// none, each twice: no box, and the file itself offered, never the file
// dropped on it. So does a command line naming it with words after it.
TEST_F(Shell2Routes, AFileNothingOpensIsOfferedToOpenWithOnEveryRoute) {
    const QString data =
        putOnDesktop(QStringLiteral("it's my data $x 100%.kvnone"), QByteArray("\0\1\2\3", 4));
    const QString dropped = writeFile(root + QStringLiteral("/in/dropped file.txt"), "x");
    platform::OpenWithDouble openWith;
    onEveryRouteTwice(data, QStringLiteral("it's my data $x 100%.kvnone"), dropped, [&](const QString &) {
        EXPECT_TRUE(presenter.told.isEmpty()) << presenter.told.join(u'|').toStdString();
        EXPECT_EQ(openWith.files, QStringList{data});
        openWith.files.clear();
    });
    const QString commandLine = u'"' + data + QStringLiteral("\" --view");
    for (const QString &drop : {QString(), dropped})
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(drop.toStdString() + " #" + std::to_string(turn));
            kvtest::ScriptedUi ui;
            if (drop.isEmpty())
                Korvane2::RunItem(commandLine);
            else
                Korvane2::RunItemWithFile(commandLine, drop);
            EXPECT_EQ(openWith.files, QStringList{data});
            openWith.files.clear();
        }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

// An entry whose TryExec program is not installed, on the Desktop and
// reached through a shortcut there, names that program in the same words on
// every route (the Desktop's included, a file dropped on it or none) and
// under Open With, each twice; nothing starts.
TEST_F(Shell2Routes, AMissingTryExecProgramIsNamedInTheSameWordsOnEveryRoute) {
    const QString program = box.makeProgram(root + QStringLiteral("/bin"), QStringLiteral("tryprog"));
    const QString missing = root + QStringLiteral("/no such dir/kv \"try\" $x 100%");
    const QString entry =
        putOnDesktop(QStringLiteral("no try.desktop"),
                     "[Desktop Entry]\nType=Application\nName=No Try\nExec=" + program.toUtf8() +
                         " %f\nTryExec=" + missing.toUtf8() + "\n");
    const QString shortcut =
        putOnDesktop(QStringLiteral("to no try.lnk"),
                     "[Desktop Entry]\nType=Application\nName=to no try\nExec=\"" + entry.toUtf8() + "\"\n");
    const QString reason =
        QStringLiteral("\"%1\" needs the program \"%2\", which is not installed").arg(entry, missing);
    const QString told = platform::unavailableReport(platform::startRefused(entry, reason));
    EXPECT_EQ(told, QStringLiteral("File/Device unavailable.\r\nFile \"%1\": It needs the program \"%2\", "
                                   "which is not installed.")
                        .arg(entry, missing));
    const QString dropped = writeFile(root + QStringLiteral("/in/dropped file.txt"), "x");
    const auto routeList = DesktopRoutes::all();
    for (const auto &[path, item] :
         {std::pair{entry, QStringLiteral("No Try")}, std::pair{shortcut, QStringLiteral("to no try.lnk")}})
        for (qsizetype r = 0; r < routeList.size(); ++r)
            for (const QString &drop : {QString(), dropped})
                for (const int turn : {1, 2}) {
                    SCOPED_TRACE(item.toStdString() + ", " + routeList[r].name + " [" + drop.toStdString() +
                                 "] #" + std::to_string(turn));
                    kvtest::ScriptedUi ui;
                    if (r == 0)
                        ui.expectMsgBox(told);
                    platform::OpenWithDouble openWith;
                    presenter.told.clear();
                    routeList[r].take(path, item, drop);
                    EXPECT_EQ(presenter.told, r == 0 ? QStringList() : QStringList{told});
                    EXPECT_TRUE(openWith.files.isEmpty());
                }
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        presenter.told.clear();
        EXPECT_FALSE(kvshell2::actions().openWith({entry, QStringLiteral("No Try")}, dropped));
        EXPECT_EQ(presenter.told,
                  QStringList{platform::notOpenedWithReport(dropped, QStringLiteral("No Try"), reason)});
    }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

// An entry whose Exec puts the file code inside a quoted argument of a
// shell's script, on the Desktop and reached through a shortcut there:
// started with no file it runs as written; given a file named to be a
// shell's commands (a file dropped on it on every route, the Desktop's
// included, or chosen for it under Open With) it starts nothing and says
// why in the same words, and no shell runs the name. Each twice.
TEST_F(Shell2Routes, AFileCodeInsideQuotesNeverMakesANameACommand) {
    const QString program = box.makeProgram(root + QStringLiteral("/bin"), QStringLiteral("quotedprog"));
    const QString entry = putOnDesktop(QStringLiteral("quoted.desktop"),
                                       "[Desktop Entry]\nType=Application\nName=Quoted\nExec=/bin/sh -c '\"" +
                                           program.toUtf8() + "\" %f'\n");
    const QString shortcut =
        putOnDesktop(QStringLiteral("to quoted.lnk"),
                     "[Desktop Entry]\nType=Application\nName=to quoted\nExec=\"" + entry.toUtf8() + "\"\n");
    const QString dropped = writeFile(root + QStringLiteral("/in/a;cd;touch${IFS}pwned;.txt"), "x");
    const QString pwned = QDir::homePath() + QStringLiteral("/pwned");
    const QString reason =
        QStringLiteral("\"%1\" has the field code %f inside a quoted argument of its command "
                       "line (Exec=), where the desktop entry rules leave it undefined and a "
                       "file's name could become part of a command")
            .arg(entry);
    const QString told = platform::unavailableReport(platform::startRefused(entry, reason));
    const auto routeList = DesktopRoutes::all();
    for (const auto &[path, item] :
         {std::pair{entry, QStringLiteral("Quoted")}, std::pair{shortcut, QStringLiteral("to quoted.lnk")}})
        for (qsizetype r = 0; r < routeList.size(); ++r)
            for (const QString &drop : {QString(), dropped})
                for (const int turn : {1, 2}) {
                    SCOPED_TRACE(item.toStdString() + ", " + routeList[r].name + " [" + drop.toStdString() +
                                 "] #" + std::to_string(turn));
                    kvtest::ScriptedUi ui;
                    if (r == 0 && !drop.isEmpty())
                        ui.expectMsgBox(told);
                    presenter.told.clear();
                    routeList[r].take(path, item, drop);
                    if (drop.isEmpty()) {
                        EXPECT_TRUE(presenter.told.isEmpty()) << presenter.told.join(u'|').toStdString();
                        const auto launch = box.waitForLaunch();
                        ASSERT_TRUE(launch);
                        EXPECT_EQ(launch->program, QStringLiteral("quotedprog"));
                        EXPECT_TRUE(launch->arguments.isEmpty());
                    } else {
                        EXPECT_EQ(presenter.told, r == 0 ? QStringList() : QStringList{told});
                    }
                    ASSERT_TRUE(box.waitForProgramsToEnd({root}));
                    EXPECT_FALSE(QFile::exists(pwned)) << "a shell ran a file's name";
                    EXPECT_TRUE(box.launches().isEmpty()) << "started with the name";
                }
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        presenter.told.clear();
        EXPECT_FALSE(kvshell2::actions().openWith({entry, QStringLiteral("Quoted")}, dropped));
        EXPECT_EQ(presenter.told,
                  QStringList{platform::notOpenedWithReport(dropped, QStringLiteral("Quoted"), reason)});
        ASSERT_TRUE(box.waitForProgramsToEnd({root}));
        EXPECT_FALSE(QFile::exists(pwned)) << "a shell ran a file's name";
    }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

// An entry on the Desktop that asks for a terminal (Terminal=true) gets
// the kernel's answer for its program before any terminal opens, on every
// route through the Desktop, with a file dropped on it or none, each
// twice: a program that is missing, a file beginning with ELF's mark
// whose next line a shell would run, a text with the executable bit and a
// binary whose loader is missing are told once with the reason, in the
// same words on every route; no terminal is started and no shell runs
// their lines. A script the kernel runs opens in the terminal, named by
// its full path, the dropped file after it.
TEST_F(Shell2Routes, AnEntryInATerminalGetsTheKernelsAnswerOnEveryRoute) {
    const QString terminal =
        box.makeProgram(box.root() + QStringLiteral("/path"), QStringLiteral("xdg-terminal-exec"));
    // No reason: the kernel runs it (the last).
    const QList<kvtest::XdgSandbox::Refused> programs = box.terminalPrograms(root + QStringLiteral("/bin"));
    const QString dropped = writeFile(root + QStringLiteral("/in/dropped file.txt"), "x");
    static int forks = 0;
    platform::gio::setForkCall([] {
        ++forks;
        return ::fork();
    });
    const auto routeList = DesktopRoutes::all();
    int n = 0;
    for (const auto &p : programs) {
        const QString item = QStringLiteral("In Terminal %1").arg(++n);
        const QString entry = putOnDesktop(QStringLiteral("in terminal %1.desktop").arg(n),
                                           "[Desktop Entry]\nType=Application\nName=" + item.toUtf8() +
                                               "\nTerminal=true\nExec=\"" + p.program.toUtf8() + "\" %f\n");
        const QString told = platform::unavailableReport(platform::startRefused(entry, p.reason));
        for (qsizetype r = 0; r < routeList.size(); ++r)
            for (const QString &drop : {QString(), dropped})
                for (const int turn : {1, 2}) {
                    SCOPED_TRACE(item.toStdString() + ", " + routeList[r].name + " [" + drop.toStdString() +
                                 "] #" + std::to_string(turn));
                    // A route of its own tells in the program's boxes; a
                    // route through the Desktop in the library's.
                    const bool library = r > 0;
                    kvtest::ScriptedUi ui;
                    if (!library && !p.reason.isEmpty())
                        ui.expectMsgBox(told);
                    platform::OpenWithDouble openWith;
                    presenter.told.clear();
                    forks = 0;
                    routeList[r].take(entry, item, drop);
                    ASSERT_TRUE(box.waitForProgramsToEnd({root}));
                    EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file the kernel refused";
                    EXPECT_TRUE(openWith.files.isEmpty());
                    if (!p.reason.isEmpty()) {
                        EXPECT_EQ(ui.shownBoxes.size(), library ? 0 : 1);
                        EXPECT_EQ(presenter.told, library ? QStringList{told} : QStringList());
                        EXPECT_EQ(forks, 0) << "a terminal was started";
                        EXPECT_TRUE(box.launches().isEmpty()) << "a terminal was started";
                        continue;
                    }
                    EXPECT_TRUE(presenter.told.isEmpty()) << presenter.told.join(u'|').toStdString();
                    EXPECT_EQ(forks, 1);
                    const auto launch = box.waitForLaunch();
                    ASSERT_TRUE(launch);
                    EXPECT_EQ(launch->program, QStringLiteral("xdg-terminal-exec"));
                    EXPECT_EQ(launch->arguments, QStringList{programs.last().program} +
                                                     (drop.isEmpty() ? QStringList() : QStringList{drop}));
                    EXPECT_TRUE(box.launches().isEmpty()) << "started more than once";
                }
    }
    platform::gio::setForkCall(nullptr);
    QFile::remove(terminal);
}
