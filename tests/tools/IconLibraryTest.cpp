/*
 * Runs parseManifest and buildLibrary against a small theme written into a temporary folder, and
 * checks the resulting archive entries. It checks the entries' order, the category files' text and
 * the decoded pictures. Bad manifests must fail with a message that starts with the line number.
 * The fallback entry's name must stay reserved, and drawFallbackIcon's picture must have a
 * transparent background.
 */
#include "tools/iconpack/IconLibrary.h"

#include "tests/tools/IconFixture.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using iconpack::PackError;

namespace {

class IconLibraryTest : public testing::Test {
  protected:
    // A failed ASSERT here ends the test before its body runs, so a broken fixture cannot pass as
    // a parser failure.
    void SetUp() override {
        ASSERT_TRUE(theme.isValid());
        ASSERT_TRUE(kvtest::writeThemePicture(theme.path(), 32, "apps/tool", Qt::red));
        ASSERT_TRUE(kvtest::writeThemePicture(theme.path(), 16, "apps/tool", Qt::blue));
        ASSERT_TRUE(kvtest::writeThemePicture(theme.path(), 32, "places/home", Qt::green));
        // A picture of the wrong size in its size folder is scaled to fit.
        ASSERT_TRUE(kvtest::writeThemePicture(theme.path(), 16, "places/home", Qt::yellow, 22));
    }

    // parseManifest checks the text; buildLibrary then loads pictures from the theme folder, and
    // either may throw PackError.
    QList<iconpack::ArchiveEntry> build(const QByteArray &manifest) {
        return iconpack::buildLibrary(iconpack::parseManifest(manifest), theme.path());
    }

    QTemporaryDir theme;
};

// Taken by value because QBuffer needs a non-const QByteArray to read from.
QList<QImage> decode(QByteArray ico) {
    QBuffer buffer(&ico);
    QImageReader reader(&buffer, "ico");
    QList<QImage> images;
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        images.append(reader.read());
    }
    return images;
}

// The comment line, the blank line and the CR LF ending are all skipped or accepted. home.ico is
// listed twice but packed once. The fallback comes first, then icons and then category files, each
// by name, not by manifest order.
TEST_F(IconLibraryTest, BuildsFallbackIconsAndCategoryFilesInAFixedOrder) {
    const auto entries = build("# category\tsource\tname\n"
                               "\n"
                               "Tools\tapps/tool\ttool.ico\n"
                               "Places\tplaces/home\thome.ico\r\n"
                               "Tools\tplaces/home\thome.ico\n");
    QList<QByteArray> names;
    for (const auto &e : entries)
        names.append(e.name);
    EXPECT_EQ(names, (QList<QByteArray>{"W95MBX02.ICO", "home.ico", "tool.ico", "Places.ini", "Tools.ini"}));
    ASSERT_EQ(entries.size(), 5);
    // Category files hold one icon name per line, each ended by CR LF, sorted: Tools lists
    // tool.ico before home.ico in the manifest.
    EXPECT_EQ(entries[3].data, "home.ico\r\n");
    EXPECT_EQ(entries[4].data, "home.ico\r\ntool.ico\r\n");

    const QList<QImage> tool = decode(entries[2].data);
    ASSERT_EQ(tool.size(), 2);
    EXPECT_EQ(tool[0].size(), QSize(32, 32));
    EXPECT_EQ(tool[0].pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(tool[1].size(), QSize(16, 16));
    EXPECT_EQ(tool[1].pixel(3, 3), qRgb(0, 0, 255));
    // home's 16-pixel picture comes from the 22-pixel yellow file, so a yellow centre shows it was
    // scaled rather than replaced.
    const QList<QImage> home = decode(entries[1].data);
    ASSERT_EQ(home.size(), 2);
    EXPECT_EQ(home[1].size(), QSize(16, 16));
    EXPECT_EQ(home[1].pixel(8, 8), qRgb(255, 255, 0));
}

TEST_F(IconLibraryTest, RefusesABadManifestNamingTheLine) {
    struct Case {
        QByteArray manifest;
        const char *line;
        const char *reason;
    };
    const Case cases[] = {
        {"Tools\tapps/tool\n", "line 1", "tabs"},
        {"# c\nTools\tapps/tool\ttool.png\n", "line 2", "does not end in \".ico\""},
        {"Tools\tapps/tool\tthis-name-is-too-long.ico\n", "line 1", "longer than 20"},
        {"Seventeen letters\tapps/tool\ttool.ico\n", "line 1", "category file"},
        {"Tools\t../../etc/tool\ttool.ico\n", "line 1", "not a path inside"},
        {"Tools\t/etc/tool\ttool.ico\n", "line 1", "not a path inside"},
        {"Tools\tapps/missing\tmissing.ico\n", "line 1", "cannot load"},
        {"Tools\tapps/tool\ttool.ico\nPlaces\tplaces/home\tTOOL.ico\n", "line 2", "already stands for"},
        {"Tools\tapps/tool\ttool.ico\nTools\tapps/tool\ttool.ico\n", "line 2", "listed twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.manifest.toStdString());
        try {
            build(c.manifest);
            ADD_FAILURE() << "built";
        } catch (const PackError &e) {
            EXPECT_TRUE(e.message().startsWith(QLatin1String(c.line) + QLatin1Char(':'))) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << e.what();
        }
    }
}

// buildLibrary accepts the name; only packArchive notices that it equals the fallback's name apart
// from case.
TEST_F(IconLibraryTest, AnIconCannotTakeTheFallbackIconsName) {
    const auto entries = build("Tools\tapps/tool\tw95mbx02.ico\n");
    EXPECT_THROW(iconpack::packArchive(entries), PackError);
}

// For size 16 the title-bar probe is at (8, 2), for 32 at (16, 4). It must be opaque and a
// different colour from the centre.
TEST(FallbackIcon, IsAnOpaqueGlyphOnATransparentBackground) {
    for (int size : {16, 32}) {
        SCOPED_TRACE(size);
        const QImage img = iconpack::drawFallbackIcon(size);
        ASSERT_EQ(img.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(img.pixel(size - 1, size - 1)), 0);
        EXPECT_EQ(qAlpha(img.pixel(size / 2, size / 2)), 255);
        EXPECT_EQ(qAlpha(img.pixel(size / 2, size / 8)), 255); // title bar
        EXPECT_NE(img.pixel(size / 2, size / 2), img.pixel(size / 2, size / 8));
    }
}

} // namespace
