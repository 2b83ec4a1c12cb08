// The library's own start of a desktop entry (a Programs or Settings item
// opened through a special folder), really started on a private desktop.
#include "kvshell2/Shell2.h"
#include "platform/DesktopEntryFile.h"
#include "platform/ProgramFile.h"
#include "tests/support/XdgSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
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
    const QString report = QStringLiteral("\"%1\" was not opened: ");
    const struct {
        QString item, told;
    } cases[] = {
        // GIO starts no entry without a program.
        {QStringLiteral("Broken"), report.arg(write(QStringLiteral("broken.desktop"),
                                                    "[Desktop Entry]\nType=Application\nName=Broken\n"))},
        // GIO will not load an entry whose TryExec names no program.
        {QStringLiteral("No Try"),
         kvshell2::notStartedReport(write(QStringLiteral("notry.desktop"),
                                          "[Desktop Entry]\nType=Application\nName=No Try\nExec=true\n"
                                          "TryExec=/no/such/program\n"),
                                    QStringLiteral("It is no desktop entry that can be started"))},
        // Nothing opens a file of no known type.
        {QStringLiteral("data.kvnone"),
         report.arg(write(QStringLiteral("data.kvnone"), QByteArray("\0\1\2\3", 4)))},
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
        EXPECT_EQ(
            presenter.told,
            QStringList{
                QStringLiteral("\"%1\" was not opened: \"Kv Nothing\" could not be started.").arg(file)});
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
    const QString told = QStringLiteral("\"%1\" was not opened: \"Kv Text\" could not be started.").arg(file);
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

// Nothing but what the kernel runs is spawned: an entry whose program is
// a text with the executable bit, a file beginning with ELF's mark that is
// no binary of this machine, or a script whose interpreter is a desktop
// entry, is missing or lies in a folder whose name holds a blank, and such
// a text whose name gives it a library's type, start nothing, with or
// without a dropped file, and no shell runs their lines. The entry is told
// once, naming its program and why. Chosen under Open With, such entries
// start nothing either. Each twice.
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
        QString target, told; // "" = told, whatever the reason
    };
    QList<Case> cases{
        {kvshell2::Item::Kind::Application, entry,
         kvshell2::notStartedReport(entry, platform::notAProgramReason(box.notAProgram()))},
        {kvshell2::Item::Kind::Path, library, {}},
        {kvshell2::Item::Kind::Path, picture,
         kvshell2::notStartedReport(picture, platform::notAProgramReason(box.notAProgram()))},
    };
    const QList<kvtest::XdgSandbox::Refused> refused = box.refusedPrograms();
    for (qsizetype i = 0; i < refused.size(); ++i) {
        const QString named = root + QStringLiteral("/refused %1.desktop").arg(i);
        QFile n(named);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.write("[Desktop Entry]\nType=Application\nName=R\nExec=" + refused[i].program.toUtf8() + " %f\n");
        n.close();
        cases.append(
            {kvshell2::Item::Kind::Application, named, kvshell2::notStartedReport(named, refused[i].reason)});
    }
    for (const auto &c : cases) {
        for (const QString &withFile : {QString(), dropped, QString()}) {
            SCOPED_TRACE(c.target.toStdString() + " [" + withFile.toStdString() + "]");
            kvshell2::Item item;
            item.kind = c.kind;
            item.target = c.target;
            presenter.told.clear();
            EXPECT_FALSE(kvshell2::actions().open(item, withFile));
            ASSERT_EQ(presenter.told.size(), 1);
            if (!c.told.isEmpty()) {
                EXPECT_EQ(presenter.told.front(), c.told);
            }
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
        }
    }
    const char *tools[][2] = {{"gnome-power-panel", "Kv Power"},
                              {"gnome-display-panel", "Kv Refused 0"},
                              {"gnome-mouse-panel", "Kv Refused 1"},
                              {"gnome-info-overview-panel", "Kv Refused 2"},
                              {"gnome-network-panel", "Kv Refused 3"}};
    for (const auto &tool : tools)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE("Open With " + std::string(tool[0]) + ", " + std::to_string(turn));
            presenter.told.clear();
            const QString name = QString::fromLatin1(tool[1]);
            EXPECT_FALSE(kvshell2::actions().openWith(
                {QString::fromLatin1(tool[0]) + QStringLiteral(".desktop"), name}, picture));
            EXPECT_EQ(presenter.told, QStringList{platform::notOpenedWithReport(picture, name)});
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
        }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}
