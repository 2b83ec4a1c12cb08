/*
 * Derives the icon Library's file names, reads and writes those files, and works out what each
 * grid cell shows and where it stands. Categories come from the "*.ini" listing, a category's
 * icons from its file's lines, and All Categories' icons from the "*.ico" files whose attributes
 * equal Archive. A painted view is cached as a CR LF name list and a BMP, both named from
 * cacheBase and the resolution tag. Captions are made from file names and cut to fit a cell, and
 * CellPlacer gives out cell positions in twips, row by row, making the canvas taller as it goes.
 */
#include "dialogs/IconLibraryFiles.h"

#include "platform/FileAttributes.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Twips.h"

#include <QRegularExpression>
#include <QSet>

namespace fs = platform::fs;

namespace kvdialogs::library {

QString resolutionTag() {
    // At 15 twips per pixel the tag is "15" and at 12 twips per pixel it is "12"; the threshold 14
    // lies between the two.
    return platform::screenMetrics().twipsPerPixelY >= 14 ? QStringLiteral("15") : QStringLiteral("12");
}

bool isSafeIconName(const QString &name) {
    // Trimming only decides emptiness here, so "  " is refused, while a name with leading or
    // trailing blanks is otherwise accepted as it stands.
    if (name.trimmed().isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return false;
    const QString bare = name.trimmed();
    return bare != QStringLiteral(".") && bare != QStringLiteral("..");
}

QStringList categoryNames(const QString &iconsDir) {
    QStringList names;
    QSet<QString> seen;
    // Duplicates are compared in lower case: with "Tools.ini" and "TOOLS.ini" both listed, only
    // the first one listed becomes a category.
    for (const QString &file : fs::list(iconsDir, QStringLiteral("*.ini"))) {
        const QString name = file.left(file.size() - 4);
        if (!isSafeIconName(name) || seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        names << name;
    }
    return names;
}

QString cacheBase(int view, const QString &category) {
    if (view == 0)
        return QStringLiteral("CAT");
    static const QRegularExpression likeAll(QStringLiteral("^CAT-*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // For example, "cat" becomes "cat-" and "CAT--" becomes "CAT---", while "Tools" stays "Tools".
    return likeAll.match(category).hasMatch() ? category + u'-' : category;
}

QString cacheListName(const QString &base, const QString &tag) { return base + tag + QStringLiteral(".ics"); }
QString cacheBitmapName(const QString &base, const QString &tag) {
    return base + tag + QStringLiteral(".dat");
}

namespace {
QStringList lines(const QByteArray &bytes) {
    QStringList out = QString::fromUtf8(bytes).split(u'\n');
    // A text that ends with a line end yields one empty trailing piece, which is dropped:
    // "a\r\nb\r\n" gives two lines, and empty bytes give no lines at all.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast(); // the final line end
    for (QString &line : out)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return out;
}
} // namespace

QStringList readCategoryFile(const QString &path) {
    const auto bytes = fs::read(path);
    if (!bytes)
        return {};
    QStringList names;
    for (const QString &line : lines(*bytes))
        if (!line.trimmed().isEmpty() && isSafeIconName(line))
            names << line;
    return names;
}

QStringList allIconNames(const QString &iconsDir) {
    QStringList names;
    for (const QString &name : fs::list(iconsDir, QStringLiteral("*.ico"))) {
        // The value -1 remains when reading the attributes fails, so that file never equals
        // Archive and is left out.
        int attributes = -1;
        platform::skipOnError([&] { attributes = platform::fileAttributes(fs::join(iconsDir, name)); });
        // This is an equality test, not a bit test: a file with any attribute besides Archive is
        // left out.
        if (attributes == platform::attr::Archive)
            names << name;
    }
    return names;
}

std::optional<QStringList> readCacheList(const QString &path) {
    const auto bytes = fs::readOwn(path);
    if (!bytes)
        return std::nullopt;
    return lines(*bytes);
}

bool writeCacheList(const QString &path, const QStringList &names) {
    QByteArray bytes;
    for (const QString &name : names)
        bytes += name.toUtf8() + "\r\n";
    return fs::writeSafely(path, bytes, fs::Sync::No);
}

bool writeCacheBitmap(const QString &path, const QByteArray &bmp) {
    return fs::writeSafely(path, bmp, fs::Sync::No);
}

void clearLibraryCache(const QString &iconsDir) {
    // The results of fs::remove are not checked, so a file that cannot be deleted stays and the
    // loop goes on.
    for (const char *pattern : {"*.dat", "*.ics"})
        for (const QString &name : fs::list(iconsDir, QString::fromLatin1(pattern)))
            fs::remove(fs::join(iconsDir, name));
}

namespace {

// The first `n` characters of `text`, never half of a surrogate pair.
QString firstChars(const QString &text, qsizetype n) {
    // For example, with n = 9 and a high surrogate at index 8, the cut moves to 8, so the whole
    // pair is dropped instead of being split.
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

const QString Shortened = QStringLiteral(" ..");

} // namespace

QString fullCaption(const QString &fileName) {
    // The max keeps a name shorter than four characters from giving a negative count: "ab" yields
    // an empty text.
    QString text = fileName.left(std::max<qsizetype>(0, fileName.size() - 4)).toLower();
    // A control character (a tab, a line break) is no part of a caption:
    // it would be drawn as a wide gap or break the caption's line.
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString captionText(const QString &fileName) {
    const QString text = fullCaption(fileName);
    // "Calculator.ico" gives "Calculator" (10 characters), which is kept whole; "Spreadsheets.ico"
    // gives "Spreadsheets" (12 characters), which is shown as "Spreadshe ..".
    if (text.size() > 11)
        return firstChars(text, 9) + Shortened;
    return text;
}

QString fittedCaption(const QString &fileName, const QFontMetrics &metrics, int widthPx) {
    QString shown = captionText(fileName);
    if (metrics.horizontalAdvance(shown) <= widthPx)
        return shown;
    // The same rule with fewer characters: a caption never runs past its
    // cell, where the neighbours' captions or the canvas's edge would cut it.
    const QString full = fullCaption(fileName);
    // The count starts at the smaller of 9 and one less than the full length, so every try is
    // shorter than the full text; an empty text skips the loop.
    for (qsizetype n = std::min<qsizetype>(full.size() - 1, 9); n >= 1; --n) {
        shown = firstChars(full, n) + Shortened;
        if (metrics.horizontalAdvance(shown) <= widthPx)
            return shown;
    }
    // Not even one character fits with the mark: the mark alone says that
    // the name is longer than its cell.
    return Shortened;
}

CellPlacer::CellPlacer(int canvasWidth, int canvasHeight, int cellWidth, int cellHeight)
    : m_canvasWidth(canvasWidth), m_canvasHeight(canvasHeight), m_cellWidth(cellWidth),
      m_cellHeight(cellHeight) {}

CellPlacer::Place CellPlacer::next() {
    if (m_first) {
        m_first = false;
    } else {
        m_left += m_cellWidth + 200;
        // With a canvas 5000 wide and cells 880 wide, the lefts are 200, 1280, 2360 and 3440; the
        // next, 4520, would end at 5400, so it wraps to a new row.
        if (m_left + m_cellWidth > m_canvasWidth) {
            m_left = 200;
            m_top += m_cellHeight + 400;
        }
    }
    // The check runs on every call, so the caller reads canvasHeight() after each next() and
    // enlarges its picture to match.
    if (m_top + m_cellHeight > m_canvasHeight - 500)
        m_canvasHeight += m_cellHeight + 1000;
    return {m_left, m_top};
}

int cellWidthTwips(const QString &tag) {
    return platform::pxToTwipsX(tag == QStringLiteral("15") ? 32 : 42) + 400;
}
int cellHeightTwips() { return platform::pxToTwipsY(32); }

} // namespace kvdialogs::library
