// The icon.lib this build put into the program folder, read the way the
// program's unpacker reads it.
#include "tools/iconpack/IconLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

struct Entry {
    QByteArray name; ///< trimmed
    QByteArray data;
};

// Walks the archive entry by entry. Every entry must be whole, with a
// positive length, its name padded with blanks only, and the last entry
// must end exactly at the end of the file.
void readArchive(const QByteArray &lib, QList<Entry> *entries) {
    qsizetype pos = 0;
    while (pos < lib.size()) {
        SCOPED_TRACE(pos);
        ASSERT_LE(pos + 24, lib.size()) << "entry header cut short";
        const QByteArray rawName = lib.mid(pos, 20);
        const QByteArray name = rawName.trimmed();
        ASSERT_FALSE(name.isEmpty());
        ASSERT_TRUE(rawName.startsWith(name)) << "blanks before the name: " << rawName.toStdString();
        ASSERT_EQ(rawName.mid(name.size()), QByteArray(20 - name.size(), ' ')) << rawName.toStdString();
        const qint32 length = qFromLittleEndian<qint32>(lib.constData() + pos + 20);
        ASSERT_GT(length, 0) << name.toStdString() << ": a length of 0 or less ends the archive early";
        ASSERT_LE(pos + 24 + length + 1, lib.size()) << name.toStdString() << " runs past the end";
        entries->append({name, lib.mid(pos + 24, length + 1)});
        pos += 24 + length + 1;
    }
    EXPECT_EQ(pos, lib.size());
}

class ShippedIconLibrary : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        QFile f(QStringLiteral(KV_TEST_ICON_LIB));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << KV_TEST_ICON_LIB;
        readArchive(f.readAll(), &entries);
        for (const Entry &e : entries)
            byName.insert(e.name, e.data);
    }
    static void TearDownTestSuite() {
        entries.clear();
        byName.clear();
    }

    static QList<Entry> entries;
    static QMap<QByteArray, QByteArray> byName;
};

QList<Entry> ShippedIconLibrary::entries;
QMap<QByteArray, QByteArray> ShippedIconLibrary::byName;

TEST_F(ShippedIconLibrary, NamesAreShortSafeAndUnique) {
    ASSERT_FALSE(entries.isEmpty());
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9 _+.-]*\\.(ico|ini)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QSet<QByteArray> seen;
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_LE(e.name.size(), 20);
        EXPECT_TRUE(safe.match(QString::fromLatin1(e.name)).hasMatch());
        EXPECT_FALSE(e.name.contains(".."));
        EXPECT_FALSE(e.name.endsWith(' '));
        EXPECT_TRUE(!seen.contains(e.name.toLower()));
        seen.insert(e.name.toLower());
    }
}

TEST_F(ShippedIconLibrary, EveryIconDecodesAt32And16Pixels) {
    ASSERT_TRUE(byName.contains(iconpack::kFallbackName));
    for (const Entry &e : entries) {
        if (!e.name.toLower().endsWith(".ico"))
            continue;
        SCOPED_TRACE(e.name.toStdString());
        // A plain load, as the program's icon readers do, gives the 32x32 picture.
        const QImage big = QImage::fromData(e.data);
        ASSERT_EQ(big.size(), QSize(32, 32));
        bool drawn = false;
        for (int y = 0; y < 32 && !drawn; ++y)
            for (int x = 0; x < 32 && !drawn; ++x)
                drawn = qAlpha(big.pixel(x, y)) == 255;
        EXPECT_TRUE(drawn) << "no opaque pixel";

        QByteArray data = e.data;
        QBuffer buffer(&data);
        QImageReader reader(&buffer, "ico");
        ASSERT_EQ(reader.imageCount(), 2);
        ASSERT_TRUE(reader.jumpToImage(1));
        EXPECT_EQ(reader.read().size(), QSize(16, 16));
    }
}

TEST_F(ShippedIconLibrary, CategoryFilesListOnlyIconsOfTheArchive) {
    QSet<QByteArray> listed;
    int categories = 0;
    for (const Entry &e : entries) {
        if (!e.name.toLower().endsWith(".ini"))
            continue;
        SCOPED_TRACE(e.name.toStdString());
        ++categories;
        EXPECT_TRUE(e.data.endsWith("\r\n"));
        EXPECT_EQ(e.data.count("\n"), e.data.count("\r\n")) << "a line not ended by CR LF";
        QList<QByteArray> lines = e.data.split('\n');
        lines.removeLast(); // after the last line end
        for (QByteArray line : lines) {
            line.chop(1);
            EXPECT_TRUE(line.toLower().endsWith(".ico") && byName.contains(line)) << line.toStdString();
            listed.insert(line);
        }
    }
    EXPECT_GT(categories, 0);
    // Every icon but the fallback can be found through some category.
    for (const Entry &e : entries) {
        if (e.name.toLower().endsWith(".ico") && e.name != iconpack::kFallbackName) {
            EXPECT_TRUE(listed.contains(e.name)) << e.name.toStdString();
        }
    }
}

TEST_F(ShippedIconLibrary, HoldsEveryIconAndCategoryOfTheManifest) {
    QFile f(QStringLiteral(KV_TEST_ICON_MANIFEST));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<iconpack::ManifestRow> rows = iconpack::parseManifest(f.readAll());
    ASSERT_FALSE(rows.isEmpty());
    for (const iconpack::ManifestRow &row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_TRUE(byName.contains(row.name)) << row.name.toStdString();
        const QByteArray category = byName.value(row.category.toUtf8() + ".ini");
        EXPECT_TRUE(category.split('\n').contains(row.name + '\r')) << row.category.toStdString();
    }
}

} // namespace

// The built-in entries and the first-start sample menus name these icons by
// their archive names; without them those entries fall back to the plain
// window picture.
TEST_F(ShippedIconLibrary, HoldsTheIconsTheBuiltInEntriesName) {
    for (const char *name : {"netsrch.ico", "filefind.ico", "comp02.ico", "print01.ico", "desktop.ico",
                             "FOLDER21.ICO", "PROGRAMS.ICO", "ctrpanel.ico", "CLIP01.ICO", "app02.ico",
                             "W95MBX02.ICO"})
        EXPECT_TRUE(byName.contains(name)) << name;
}
