// The library's own start of a desktop entry (a Programs or Settings item
// opened through a special folder), really started on a private desktop.
#include "kvshell2/Shell2.h"
#include "tests/support/XdgSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A desktop entry starts where the program's own shell starts one: in its
// Path=, else the user's home, never in the folder this process stands
// in. Each is opened twice, with and without a dropped file.
TEST(Shell2Launch, ADesktopEntryStartsInItsPathOrTheHome) {
    const kvtest::XdgSandbox &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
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
    const struct {
        QString entry, folder;
    } cases[] = {
        {writeEntry(QStringLiteral("with-path.desktop"), "Path=" + work.toUtf8() + "\n"), work},
        {writeEntry(QStringLiteral("without-path.desktop"), {}), QDir::homePath()},
    };
    const QString dropped = root + QStringLiteral("/dropped file.txt");
    for (const auto &c : cases) {
        for (const QString &withFile : {QString(), dropped, QString()}) {
            SCOPED_TRACE(c.entry.toStdString() + " [" + withFile.toStdString() + "]");
            kvshell2::Item item;
            item.kind = kvshell2::Item::Kind::Application;
            item.target = c.entry;
            EXPECT_TRUE(kvshell2::actions().open(item, withFile));
            const auto launch = box.waitForLaunch();
            ASSERT_TRUE(launch);
            EXPECT_EQ(launch->program, QStringLiteral("itemprog"));
            EXPECT_EQ(launch->folder, c.folder);
            EXPECT_EQ(launch->arguments, withFile.isEmpty() ? QStringList() : QStringList{withFile});
        }
    }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started twice";
}
