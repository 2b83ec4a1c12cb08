// The library's own start of a desktop entry (a Programs or Settings item
// opened through a special folder), really started on a private desktop.
#include "kvshell2/Shell2.h"
#include "platform/DesktopEntryFile.h"
#include "tests/support/XdgSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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
