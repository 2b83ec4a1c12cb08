#include "platform/SystemImageList.h"
#include "tests/kvshell2/TempDesktop.h"

#include <QIcon>
#include <QPixmap>
#include <gtest/gtest.h>

namespace ii = platform::iconindex;

namespace {

QByteArray tableBytes() {
    QFile f(ii::tableFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Another process (the shell library) appending to the shared table.
void appendByAnotherProcess(const QByteArray &line) {
    QFile f(ii::tableFile());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(line + '\n');
}

} // namespace

TEST(SystemImageList, NumbersAreStableAndSharedThroughTheTableFile) {
    kvtest::TempDesktop home;
    const int a = ii::lookupOrAdd(QStringLiteral("mime:text/plain"));
    const int b = ii::lookupOrAdd(QStringLiteral("icon:printer"));
    EXPECT_EQ(a, 1); // 0 is the unknown file
    EXPECT_EQ(b, 2);
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("mime:text/plain")), 1);
    EXPECT_EQ(ii::identityAt(0), ii::UnknownIdentity);

    // An identity another process added takes the number it got there.
    appendByAnotherProcess("icon:input-mouse");
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:input-mouse")), 3);
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:drive-harddisk")), 4);
    EXPECT_EQ(tableBytes(), QByteArray(ii::TableHeader) +
                                "\nmime:application/octet-stream\nmime:text/plain\nicon:printer\n"
                                "icon:input-mouse\nicon:drive-harddisk\n");

    // A later run (another table in between drops the cache) reads the
    // same numbers back instead of handing out new ones.
    {
        kvtest::TempDesktop other;
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:drive-harddisk")), 1);
    }
    EXPECT_EQ(ii::identityAt(4), QStringLiteral("icon:drive-harddisk"));
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:printer")), 2);
    EXPECT_EQ(ii::identityAt(99), QString());
}

TEST(SystemImageList, RefusesAForeignFileAndIdentitiesWithLineBreaks) {
    kvtest::TempDesktop home;
    home.write(".config/korvane/system-image-list", "something else\n");
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:printer")), -1);
    EXPECT_EQ(tableBytes(), "something else\n");
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("file:/a\nb.ico")), -1);
    EXPECT_EQ(ii::lookupOrAdd(QString()), -1);
}

TEST(SystemImageList, IdentityOfAPathFollowsWhatAFileManagerShows) {
    kvtest::TempDesktop home;
    const QString png = home.write("art/logo.png", "x");
    struct Case {
        QString path;
        QString identity;
    } cases[] = {
        {home.mkdir("folder"), QStringLiteral("mime:inode/directory")},
        {home.write("a.txt", "hello"), QStringLiteral("mime:text/plain")},
        {home.write("named.desktop", "[Desktop Entry]\nName=Ed\nIcon=accessories-text-editor\n"),
         QStringLiteral("icon:accessories-text-editor")},
        {home.write("abs.desktop", "[Other]\nIcon=x\n[Desktop Entry]\nIcon=" + png.toUtf8() + "\n"),
         QStringLiteral("file:") + png},
        {home.write("plain.desktop", "[Desktop Entry]\nName=Bare\n"),
         QStringLiteral("icon:application-x-executable")},
        {home.write("W95MBX02.ICO", "x"), QStringLiteral("file:") + home.path("W95MBX02.ICO")},
        {home.path("missing.html"), QStringLiteral("mime:text/html")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ii::identityForPath(c.path), c.identity) << c.path.toStdString();
}

TEST(SystemImageList, ShellInfoGivesDisplayNameTypeAndIcon) {
    kvtest::TempDesktop home;
    const QString entry =
        home.write("ed.desktop", "[Desktop Entry]\nName=Editor\nIcon=accessories-text-editor\n");
    const platform::ShellItemInfo info = platform::shellItemInfo(entry);
    EXPECT_EQ(info.displayName, QStringLiteral("Editor"));
    EXPECT_FALSE(info.typeName.isEmpty());
    EXPECT_EQ(info.iconIndex, ii::lookupOrAdd(QStringLiteral("icon:accessories-text-editor")));
    EXPECT_EQ(platform::shellItemInfo(home.write("notes.txt", "x")).displayName, QStringLiteral("notes.txt"));
}

TEST(SystemImageList, DrawsTheDesktopsIconsAndNothingBeyondTheList) {
    kvtest::TempDesktop home;
    const int folder = platform::iconIndexForPath(home.mkdir("f"));
    // The themes of this machine (Adwaita, hicolor) have a folder icon.
    EXPECT_FALSE(platform::systemImage(folder, 16).isNull());
    EXPECT_TRUE(platform::systemImage(500, 16).isNull());
    EXPECT_TRUE(platform::systemImage(-1, 16).isNull());
    EXPECT_FALSE(QIcon::themeName().isEmpty());
}

// Images follow a change of theme rather than keeping the first theme's.
TEST(SystemImageList, ImagesFollowTheTheme) {
    kvtest::TempDesktop home;
    const int folder = platform::iconIndexForPath(home.mkdir("f"));
    ASSERT_FALSE(platform::systemImage(folder, 16).isNull());
    const QString before = QIcon::themeName();
    QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(QStringLiteral("inode/directory"));
    QList<QImage> drawn;
    for (const char *theme : {"Tango", "Adwaita", "Tango"}) {
        QIcon::setThemeName(QLatin1String(theme));
        QIcon expected = QIcon::fromTheme(type.iconName());
        if (expected.isNull())
            expected = QIcon::fromTheme(type.genericIconName());
        drawn << platform::systemImage(folder, 16).toImage();
        EXPECT_EQ(drawn.last(), expected.pixmap(16, 16).toImage()) << theme;
    }
    EXPECT_NE(drawn[0], drawn[1]);
    QIcon::setThemeName(before);
}
