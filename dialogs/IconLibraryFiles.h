#pragma once
// The icon Library's files in Icons/:
//  - category files "<Category>.ini": one icon file name per line; blank
//    lines skipped, other lines used as they stand (blanks included);
//  - per view and screen resolution a name list "<base><tag>.ics" (one
//    name per line, CR LF) and a grid bitmap "<base><tag>.dat" (a BMP of
//    the painted canvas), where base is "CAT" for All Categories and the
//    category's name otherwise, and tag is the resolution tag "15" or "12".
// Names from the category files are looked up inside Icons/ only: a line
// holding a path separator, or naming "." or "..", is no icon name.

#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <optional>

namespace kvdialogs::library {

inline const QString AllCategories = QStringLiteral("All Categories");

/// "15" when the screen has 14 or more twips per pixel vertically, else "12".
QString resolutionTag();

/// Whether `name` can name a file inside Icons/: not empty, no '/', '\'
/// or NUL, and not "." or "..".
bool isSafeIconName(const QString &name);

/// The category names: the "*.ini" files of Icons/ sorted ignoring case,
/// each less its last four characters. Names a second file repeats
/// ignoring case, and names that could not be a file name, are left out.
QStringList categoryNames(const QString &iconsDir);

/// The cache base of view `view` (0 is All Categories). A category named
/// like the All Categories cache ("CAT", "CAT-", ... ignoring case) gets
/// one more "-", so no category can share All Categories' cache files.
QString cacheBase(int view, const QString &category);
QString cacheListName(const QString &base, const QString &tag);
QString cacheBitmapName(const QString &base, const QString &tag);

/// The non-blank lines of a category file, untrimmed, unsafe names left
/// out; nothing when it cannot be read.
QStringList readCategoryFile(const QString &path);

/// All Categories: every "*.ico" in Icons/ that is a regular file, not
/// hidden and writable by its owner, in the folder's listing order.
QStringList allIconNames(const QString &iconsDir);

/// A name list's lines as they stand (a final CR of each removed); nothing
/// when the file is missing or unreadable, or no file stands at its name
/// itself (a link there is none of the caches, fs::readOwn).
std::optional<QStringList> readCacheList(const QString &path);
/// Writes the names, each followed by CR LF. False when it failed. The
/// caches are Korvane's own files, made again when lost: written without
/// waiting for the disk, and whatever stands at the name (a link to a file
/// of the user's too) is replaced, never written through.
bool writeCacheList(const QString &path, const QStringList &names);
/// Writes a view's grid picture (BMP bytes) under the same rule.
bool writeCacheBitmap(const QString &path, const QByteArray &bmp);

/// Deletes every "*.dat", then every "*.ics" of Icons/; a deletion that
/// fails is passed over.
void clearLibraryCache(const QString &iconsDir);

/// A cell's caption: the file name less its last four characters, control
/// characters left out, lower case with the first character upper case; a
/// text of more than 11 characters shows its first 9 followed by " ..".
QString captionText(const QString &fileName);
/// The caption's text before any shortening: the capitalised base name.
QString fullCaption(const QString &fileName);
/// The caption as it is shown in a cell `widthPx` wide: captionText, and
/// when that is still wider than the cell in the font of `metrics`, fewer
/// first characters followed by " .." until it fits; " .." alone when not
/// even one character fits with it.
QString fittedCaption(const QString &fileName, const QFontMetrics &metrics, int widthPx);

/// Cell placement on a view's canvas, in twips. The first cell stands at
/// (200, 100); the next to the right of the previous one with a gap of 200;
/// a cell that would pass the canvas's width starts a new row 400 below;
/// the canvas grows by cell height + 1000 whenever a cell would come within
/// 500 of its bottom.
class CellPlacer {
  public:
    CellPlacer(int canvasWidth, int canvasHeight, int cellWidth, int cellHeight);
    struct Place {
        int left, top;
    };
    Place next();
    int canvasHeight() const { return m_canvasHeight; }

  private:
    int m_canvasWidth, m_canvasHeight, m_cellWidth, m_cellHeight;
    bool m_first = true;
    int m_left = 200, m_top = 100;
};

/// The template cell's width in twips for a resolution tag: 32 px + 400 at
/// "15", 42 px + 400 at "12".
int cellWidthTwips(const QString &tag);
/// The template cell's height: 32 px in twips.
int cellHeightTwips();
constexpr int CaptionHeight = 195;

} // namespace kvdialogs::library
