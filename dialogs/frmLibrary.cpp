/*
 * Shows the icon Library: a category list beside a scrolling canvas of icon cells, from which OK
 * hands the selected icon's spec to the window that asked for one. Each list row has a view, built
 * the first time it is shown: buildView either reuses the view's cached bitmap and name list, or
 * paints the icons afresh through paintNames and writes both caches. The cells of all views share
 * one cells vector, with index 0 meaning "no cell", and each view keeps its firstCell..lastCell
 * range and its selected cell. A LibraryCanvas draws its view and maps clicks and tooltips back to
 * cells through its owner.
 */
#include "dialogs/frmLibrary.h"

#include "app/Globals.h"
#include "app/IconAsker.h"
#include "app/ShowForms_iconlib.h"
#include "app/WindowEntries.h"
#include "dialogs/IconLibraryFiles.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QToolTip>
#include <cmath>

namespace fs = platform::fs;
namespace lib = kvdialogs::library;
using platform::skipOnError;
using platform::twipsToPxX;
using platform::twipsToPxY;

namespace {

// The picture a file of the icon folder holds, read through the file seam,
// so that a pipe or a device placed among the icons is never opened; null
// when it cannot be read or is no picture. `format` is a hint only.
QImage pictureFile(const QString &path, const QByteArray &format) {
    // The cap passed to fs::read is 16 << 20 bytes, that is 16 MiB.
    constexpr qint64 PictureFileLimit = qint64(16) << 20;
    const std::optional<QByteArray> bytes = fs::read(path, PictureFileLimit);
    if (!bytes)
        return {};
    QBuffer buffer;
    // The image is decoded from the bytes in memory, so the image reader never opens the path
    // itself.
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.read();
}

// The window's size is in twips; the layout below works in twips and converts to pixels through
// pxRect.
constexpr int WindowWidth = 7800, WindowHeight = 5400;
constexpr int ScrollBarPx = 18;

QRect pxRect(int left, int top, int width, int height) {
    return QRect(twipsToPxX(left), twipsToPxY(top), twipsToPxX(width), twipsToPxY(height));
}

QColor windowColour() { return QApplication::palette().color(QPalette::Base); }

// The hourglass for the length of a build or a reset.
struct BusyPointer {
    // The override is set in the constructor and restored in the destructor, so every return out
    // of a build or a reset, including the early ones, puts the pointer back.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---- canvas ----------------------------------------------------------------

namespace kvdialogs {

LibraryCanvas::LibraryCanvas(frmLibrary *owner, int view, QWidget *parent)
    : QWidget(parent), view(view), m_owner(owner) {
    setAutoFillBackground(false);
    // The captions' font: small, as the cells were measured for.
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);
}

void LibraryCanvas::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The base colour is filled first, for any part of the widget that the picture does not cover.
    p.fillRect(rect(), windowColour());
    p.drawImage(0, 0, picture);
    const frmLibrary::View &v = m_owner->views[view];
    const QPalette pal = QApplication::palette();
    p.setFont(font());
    // Only this view's range of the shared cells is drawn; a view with no cells has lastCell =
    // firstCell - 1 and draws no captions.
    for (int i = v.firstCell; i <= v.lastCell; ++i) {
        const frmLibrary::Cell &c = m_owner->cells[i];
        const QRect caption = m_owner->captionRect(i);
        const bool selected = v.selected == i;
        // Captions are drawn over the picture on every paint, so a change of selection needs only
        // update(), not a new bitmap.
        p.fillRect(caption, selected ? pal.color(QPalette::Highlight) : windowColour());
        p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, c.caption);
    }
}

int LibraryCanvas::cellAt(const QPoint &px) const {
    const frmLibrary::View &v = m_owner->views[view];
    for (int i = v.firstCell; i <= v.lastCell; ++i) {
        const QRect &a = m_owner->cells[i].area;
        // The clickable area and the caption below it.
        if (pxRect(a.left(), a.top(), a.width(), a.height() + lib::CaptionHeight).contains(px))
            return i;
    }
    // 0 is the unused slot of cells, so it stands for a press on empty canvas.
    return 0;
}

void LibraryCanvas::mousePressEvent(QMouseEvent *event) {
    // A press on a cell selects that cell; anywhere else, the press goes to Pic2_MouseDown, which
    // clears the selection only for the left button.
    if (const int cell = cellAt(event->position().toPoint()))
        m_owner->Lbl_MouseDown(cell);
    else
        m_owner->Pic2_MouseDown(view, event->button());
}

bool LibraryCanvas::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const int cell = cellAt(help->pos())) {
            const QRect &a = m_owner->cells[cell].area;
            // The tooltip shows the full caption, so a shortened one can be read whole; the
            // rectangle passed keeps the tooltip up only while the pointer stays over that cell.
            QToolTip::showText(help->globalPos(), m_owner->cells[cell].fullName, this,
                               pxRect(a.left(), a.top(), a.width(), a.height() + lib::CaptionHeight));
        } else
            QToolTip::hideText();
        // Every tooltip event is handled here, on a cell or not, so the base class never shows a
        // tooltip of its own.
        return true;
    }
    return QWidget::event(event);
}

void LibraryCanvas::mouseDoubleClickEvent(QMouseEvent *event) {
    if (const int cell = cellAt(event->position().toPoint()))
        m_owner->Lbl_DblClick(cell);
}

} // namespace kvdialogs

// ---- window ----------------------------------------------------------------

frmLibrary::frmLibrary() {
    // A fixed dialog frame with a close button only, kept out of the taskbar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Frame = new platform::OuterFrame(this, platform::OuterFrame::FixedDialog);
    setWindowTitle(QStringLiteral(" Icon Library"));
    List1 = new QListWidget(this);
    Pic1 = new QFrame(this);
    Pic1->setFrameShape(QFrame::Box);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdRefresh = new QPushButton(QStringLiteral("&Refresh"), this);
    // With auto-default off, taking the focus does not make a button the default.
    for (QPushButton *b : {cmdOK, cmdCancel, cmdRefresh})
        b->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdRefresh, &QPushButton::clicked, this, [this] { cmdRefresh_Click(); });
    // m_listUpdating is set while the code itself moves the row, so only a row the user picks runs
    // List1_Click and ShowView.
    connect(List1, &QListWidget::currentRowChanged, this, [this] {
        if (!m_listUpdating)
            List1_Click();
    });
    // Esc cancels wherever the focus is.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, [this] { cmdCancel_Click(); });
    // Slot 0 stays empty, so 0 can mean "no cell" in selections and hit tests.
    cells.resize(1);
}

frmLibrary::~frmLibrary() = default;

QRect frmLibrary::captionRect(int cell) const {
    const QRect &a = cells[cell].area;
    // The caption strip lies directly below the cell's area, with the same width and CaptionHeight
    // twips of height.
    return pxRect(a.left(), a.top() + a.height(), a.width(), lib::CaptionHeight);
}

// This is two pixels narrower than the cell, at least 1, and it is the width fittedCaption
// measures against.
int frmLibrary::captionTextWidth() const { return std::max(1, twipsToPxX(m_cellWidth) - 2); }

void frmLibrary::layoutControls() {
    // The tag and the cell size are taken again at each load, so a screen with another
    // twips-per-pixel value uses other cache files.
    ResolutionTag = lib::resolutionTag();
    m_cellWidth = lib::cellWidthTwips(ResolutionTag);
    m_cellHeight = lib::cellHeightTwips();
    const int listWidth = 1500, listHeight = WindowHeight - 1000;
    List1->setGeometry(pxRect(100, 100, listWidth, listHeight));
    const int picWidth = WindowWidth - listWidth - 350;
    m_frameHeight = listHeight;
    Pic1->setGeometry(pxRect(100 + listWidth + 50, 100, picWidth, m_frameHeight));
    // The canvas leaves room at the right for the scroll bar plus 4 pixels, and createView places
    // the bar in that room.
    m_canvasWidth = picWidth - platform::pxToTwipsX(ScrollBarPx + 4);
    const int buttonTop = 100 + m_frameHeight + 125;
    // Cancel's right edge lines up with the picture frame's right edge; OK stands 100 twips to its
    // left, and Refresh stands below the list.
    const int cancelLeft = 100 + listWidth + 50 + picWidth - 1100;
    cmdCancel->setGeometry(pxRect(cancelLeft, buttonTop, 1100, 345));
    cmdOK->setGeometry(pxRect(cancelLeft - 1100 - 100, buttonTop, 1100, 345));
    cmdRefresh->setGeometry(pxRect(100, buttonTop, 1100, 345));
}

void frmLibrary::Form_Load() {
    kv::G().LibraryOpen = kv::True;
    BusyPointer busy;
    const platform::ScreenMetrics &m = platform::screenMetrics();
    Frame->setOuterSize(QSize(twipsToPxX(WindowWidth), twipsToPxY(WindowHeight)));
    const QSize outer = Frame->outerSize();
    // The window is centred on the screen, then raised by 200 twips.
    move((m.screenWidthPx - outer.width()) / 2, (m.screenHeightPx - outer.height()) / 2 - twipsToPxY(200));
    layoutControls();
    fillCategoryList();
    // Only All Categories is built at load; each category view is built when it is first chosen.
    buildView(0, {});
    showOnly(0);
    show();
    List1->setFocus();
}

void frmLibrary::fillCategoryList() {
    m_listUpdating = true;
    List1->clear();
    List1->addItem(lib::AllCategories);
    categories = lib::categoryNames(kv::G().IconsDir);
    List1->addItems(categories);
    List1->setCurrentRow(0);
    m_listUpdating = false;
    // There is one view per list row: row 0 is All Categories, and row k is categories[k - 1].
    views = QVector<View>(categories.size() + 1);
}

frmLibrary::View &frmLibrary::createView(int lv) {
    View &v = views[lv];
    v.built = true;
    // A view starts as tall as the frame; painting a picture or loading a cached one can only make
    // it taller.
    v.canvasHeight = m_frameHeight;
    v.canvas = new kvdialogs::LibraryCanvas(this, lv, Pic1);
    v.bar = new QScrollBar(Qt::Vertical, Pic1);
    const int picWidth = platform::pxToTwipsX(Pic1->width());
    v.bar->setGeometry(twipsToPxX(picWidth) - ScrollBarPx - 4, 0, ScrollBarPx, Pic1->height() - 4);
    // Each connection captures its own view number, so a bar scrolls only its own canvas.
    connect(v.bar, &QScrollBar::valueChanged, this, [this, lv] { VS1_Change(lv); });
    v.canvas->hide();
    v.bar->hide();
    return v;
}

void frmLibrary::buildView(int lv, const QString &categoryFile) {
    BusyPointer busy;
    View &v = createView(lv);
    const QString &icons = kv::G().IconsDir;
    // View 0 passes an empty category, since cacheBase answers "CAT" for it whatever the category.
    const QString base = lib::cacheBase(lv, lv == 0 ? QString() : categories.value(lv - 1));
    const QString listFile = fs::resolve(icons, lib::cacheListName(base, ResolutionTag));
    const QString bitmapFile = fs::resolve(icons, lib::cacheBitmapName(base, ResolutionTag));

    // A grid bitmap that cannot be read as a picture counts as missing, and
    // so does anything but a file at its name itself (a link is replaced).
    QImage cached;
    if (fs::isOwnFile(bitmapFile))
        cached = pictureFile(bitmapFile, "BMP");
    // Load always builds view 0 first, so this clearing happens before any category view of the
    // same Library reads a cache.
    if (lv == 0 && cached.isNull())
        lib::clearLibraryCache(icons); // every view is painted afresh
    FromCache = !cached.isNull();
    std::optional<QStringList> names;
    if (FromCache) {
        names = lib::readCacheList(listFile);
        // A bitmap without a readable list is deleted; the view is then painted afresh below,
        // which writes both files again.
        if (!names) {
            FromCache = false;
            fs::remove(bitmapFile);
        }
    }
    if (FromCache) {
        // The canvas takes the cached picture's height in twips, but never less than the frame's
        // height.
        v.canvasHeight = std::max(m_frameHeight, platform::pxToTwipsY(cached.height()));
        v.canvas->picture = cached;
        // From a cache, the names are placed without existence checks and without drawing, because
        // the picture already holds the icons.
        paintNames(lv, *names, true, false);
    } else {
        const QStringList found =
            lv == 0 ? lib::allIconNames(icons) : lib::readCategoryFile(fs::resolve(icons, categoryFile));
        QStringList sorted = found;
        // Category names are sorted ignoring case; All Categories keeps the order of the folder
        // listing.
        if (lv != 0)
            std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            });
        // Existence is checked only for category views, whose names come from a file; All
        // Categories' names were just listed from the folder.
        paintNames(lv, sorted, false, lv != 0);
        QStringList listed;
        for (int i = v.firstCell; i <= v.lastCell; ++i)
            listed << cells[i].spec.mid(7);
        lib::writeCacheList(fs::join(icons, lib::cacheListName(base, ResolutionTag)), listed);
        // When the picture is null, no bitmap is written, so the next build of this view paints
        // afresh.
        if (!v.canvas->picture.isNull()) {
            QByteArray bmp;
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            if (v.canvas->picture.save(&buffer, "BMP"))
                lib::writeCacheBitmap(fs::join(icons, lib::cacheBitmapName(base, ResolutionTag)), bmp);
        }
    }
    v.selected = 0;
    setScrollBar(lv);
}

void frmLibrary::paintNames(int lv, const QStringList &names, bool fromCache, bool checkExists) {
    View &v = views[lv];
    const QString &icons = kv::G().IconsDir;
    lib::CellPlacer placer(m_canvasWidth, v.canvasHeight, m_cellWidth, m_cellHeight);
    // The view's cells are appended after the cells of views built earlier; LastCell is the last
    // index used across all views.
    v.firstCell = LastCell + 1;
    QImage &pic = v.canvas->picture;
    if (!fromCache) {
        pic = QImage(twipsToPxX(m_canvasWidth), twipsToPxY(v.canvasHeight), QImage::Format_RGB32);
        pic.fill(windowColour());
    }
    QPainter painter;
    for (const QString &name : names) {
        const QString path = fs::resolve(icons, name);
        if (checkExists && !fs::exists(path))
            continue; // a listed icon that is missing gives no cell
        const lib::CellPlacer::Place place = placer.next();
        // When the placer made the canvas taller, the drawing so far is copied onto a taller
        // picture so nothing is lost; a cached picture keeps its own size.
        if (!fromCache && placer.canvasHeight() != v.canvasHeight) {
            QImage taller(pic.width(), twipsToPxY(placer.canvasHeight()), QImage::Format_RGB32);
            taller.fill(windowColour());
            QPainter(&taller).drawImage(0, 0, pic);
            pic = taller;
        }
        v.canvasHeight = placer.canvasHeight();
        Cell cell;
        cell.view = lv;
        cell.area = QRect(place.left, place.top, m_cellWidth, m_cellHeight);
        // OK hands over this spec, and writing the cache list removes its prefix again.
        cell.spec = QStringLiteral("\\icons\\") + name;
        // Cells from a cache get captions too, measured in the canvas's small font.
        cell.caption = lib::fittedCaption(name, v.canvas->fontMetrics(), captionTextWidth());
        cell.fullName = lib::fullCaption(name);
        cells.append(cell);
        LastCell = int(cells.size()) - 1;
        if (fromCache)
            continue;
        // A file that exists but is no picture keeps its cell, without an icon.
        const QImage icon = pictureFile(path, QFileInfo(path).suffix().toLatin1());
        if (icon.isNull())
            continue;
        painter.begin(&pic);
        // The icon is centred on the cell's centre, which is converted from twips to pixels; the y
        // position is one pixel higher than the exact centre.
        const int x = twipsToPxX(place.left + m_cellWidth / 2.0) - icon.width() / 2;
        const int y = twipsToPxY(place.top + m_cellHeight / 2.0) - icon.height() / 2 - 1;
        painter.drawImage(x, y, icon);
        painter.end();
    }
    // When no cell was made, lastCell = firstCell - 1, so loops over the range run zero times.
    v.lastCell = LastCell >= v.firstCell ? LastCell : v.firstCell - 1;
    v.canvas->setGeometry(0, 0, twipsToPxX(m_canvasWidth), twipsToPxY(v.canvasHeight));
    v.canvas->update();
}

void frmLibrary::setScrollBar(int lv) {
    View &v = views[lv];
    const auto round = [](double x) { return platform::roundHalfEven(x); };
    // Signals are blocked so that setting the range and value does not move the canvas here;
    // showOnly then places it through VS1_Change.
    QSignalBlocker block(v.bar);
    // A category view no taller than the frame gets a disabled bar with an empty range; view 0
    // always keeps its bar enabled.
    if (lv != 0 && v.canvasHeight == m_frameHeight) {
        v.bar->setEnabled(false);
        v.bar->setRange(0, 0);
        return;
    }
    v.bar->setEnabled(true);
    // The bar counts in steps of 100 twips: a canvas 3050 twips taller than the frame gives 30.5,
    // which rounds half to even to a range of 0..30.
    v.bar->setRange(0, std::max(0, round((v.canvasHeight - m_frameHeight) / 100.0)));
    v.bar->setPageStep(std::max(1, round(m_frameHeight / 100.0)));
    v.bar->setSingleStep(std::max(1, round((m_cellHeight + lib::CaptionHeight) / 100.0)));
    if (lv != 0)
        v.bar->setValue(0);
}

void frmLibrary::showOnly(int lv) {
    for (int i = 0; i < views.size(); ++i) {
        if (!views[i].built)
            continue;
        // Views that were never built have no widgets yet and are skipped.
        views[i].canvas->setVisible(i == lv);
        views[i].bar->setVisible(i == lv);
    }
    VS1_Change(lv);
    CurrentView = lv;
    // The list row follows the shown view without running List1_Click again.
    m_listUpdating = true;
    List1->setCurrentRow(lv);
    m_listUpdating = false;
}

void frmLibrary::ShowView(const QString &FName, int lv) {
    if (lv < 0 || lv >= views.size())
        return;
    if (views[lv].built) {
        // A built view is shown again only when it is not already the current, visible one.
        if (lv != CurrentView || !views[lv].canvas->isVisible())
            showOnly(lv);
        return;
    }
    buildView(lv, FName);
    showOnly(lv);
}

void frmLibrary::List1_Click() {
    const int row = List1->currentRow();
    if (row < 0)
        return;
    // The row's text plus ".ini" names the category file; view 0 is already built at load, and a
    // build of view 0 reads no category file.
    ShowView(List1->item(row)->text() + QStringLiteral(".ini"), row);
}

void frmLibrary::VS1_Change(int view) {
    View &v = views[view];
    if (!v.built)
        return;
    // A bar value v moves the canvas up by v × 100 twips; a disabled bar keeps the canvas at the
    // top.
    const int top = v.bar->isEnabled() ? -(v.bar->value() * 100) : 0;
    v.canvas->move(0, twipsToPxY(top));
}

void frmLibrary::selectCell(int view, int cell) {
    views[view].selected = cell;
    views[view].canvas->update();
}

void frmLibrary::Lbl_MouseDown(int cell) {
    // 0 and out-of-range numbers are ignored; the selection goes to the view that owns the cell.
    if (cell <= 0 || cell >= cells.size())
        return;
    selectCell(cells[cell].view, cell);
}

void frmLibrary::Lbl_DblClick(int cell) {
    Lbl_MouseDown(cell);
    cmdOK_Click();
}

void frmLibrary::Pic2_MouseDown(int view, Qt::MouseButton button) {
    // Only a left press on empty canvas clears the selection; other buttons leave it as it is.
    if (button == Qt::LeftButton && view >= 0 && view < views.size() && views[view].built)
        selectCell(view, 0);
}

void frmLibrary::cmdOK_Click() {
    const int cell = views.value(CurrentView).selected;
    if (cell == 0)
        return;
    // Only a window that asked and is still open takes the icon; it comes
    // to the front with the focus. The Library stays open behind it with
    // its view and selection, so a second OK sends the same icon again.
    if (kv::IconAsker *asker = kv::iconAsker())
        skipOnError([&] { asker->TakeLibraryIcon(cells[cell].spec); });
}

// Cancel only hides the Library: its views and selection stay, and LibraryOpen stays set, since
// only Form_Unload clears it.
void frmLibrary::cmdCancel_Click() { hide(); }

void frmLibrary::cmdRefresh_Click() {
    const kv::Globals &g = kv::G();
    {
        BusyPointer busy;
        const QPointer<frmLibrary> self(this);
        // DoEvents lets pending events run, and they may close the Library; the QPointer and
        // isLoaded checks make sure it still exists before the reset goes on.
        platform::DoEvents();
        if (!self || !platform::isLoaded<frmLibrary>())
            return; // closed meanwhile
        lib::clearLibraryCache(g.IconsDir);
        // Without the archive the unpacking reports the error itself, and
        // nothing was reset.
        const bool archive = !fs::findName(g.AppDir, ShowForms::IconLibraryFileName).isEmpty();
        ShowForms::UnpackIconLibrary(g.IconsDir, g.AppDir);
        if (!archive) {
            platform::unload<frmLibrary>();
            return;
        }
    }
    // The message appears after the busy pointer's scope has closed, so the normal pointer is back
    // while it shows.
    platform::ui().msgBox(QStringLiteral("The library initialization files have been reset."),
                          platform::mb::Information);
    platform::unload<frmLibrary>();
}

void frmLibrary::Form_Unload(int &) {
    hide();
    kv::G().LibraryOpen = kv::False;
}

void frmLibrary::closeEvent(QCloseEvent *event) {
    // The frame's own close is refused; the Library is unloaded through platform::unload instead.
    event->ignore();
    platform::unload<frmLibrary>();
}

namespace kvdialogs {

void installLibraryEntry() {
    kv::setWindowEntry(QStringLiteral("frmLibrary"), [] {
        frmLibrary &library = platform::form<frmLibrary>();
        library.show();
        library.raise();
        library.activateWindow();
    });
    // Other code closes the Library through this closer, which unloads it rather than hiding it.
    kv::setIconLibraryCloser([] { platform::unload<frmLibrary>(); });
}

} // namespace kvdialogs
