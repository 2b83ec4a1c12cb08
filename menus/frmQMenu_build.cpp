// Building a menu from its menu file: the folder entries listed into the
// expanded menu file, the layout, the first page drawn, the caches filled.
#include "menus/frmQMenu.h"

#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "app/ShowForms_mainmenu.h"
#include "app/sFolder.h"
#include "menus/mFolder.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <QGuiApplication>

#include <utility>

namespace fs = platform::fs;
using kvmenus::VLabel;
using platform::skipOnError;

void frmQMenu::InitElements() {
    const platform::ScreenMetrics &sm = platform::screenMetrics();
    const int tx = sm.twipsPerPixelX, ty = sm.twipsPerPixelY;
    setWindowTitle(QString());
    IconWidth = 16.0 * tx;
    IconHeight = 16.0 * ty;
    shpCircle = kvmenus::VShape{0, 0, 195, 135, false};
    Lbl[0].Visible = false;
    Lbl[0].Left = IconWidth + 120;
    Lbl[0].Top = kvmenus::FirstTop;
    // The label height comes from the font with each build of a menu; the
    // fonts are not needed before the toolbar is on the screen.
    Lbl[0].Height = 0;
    Shape1.Height = 21.0 * ty;
    Shape1.Left = 21.0 * tx;
    Shape1.Width = double(sm.screenWidthPx) * tx;
    Shape1.Visible = false;
    HighlightLeft = Shape1.Left;
    ItemGap = ty >= 14 ? 7.0 * ty : 5.0 * ty;
    mLineLeft.BorderColor = mLineTop.BorderColor = QPalette::Light;
    mLineRight.BorderColor = mLineDown.BorderColor = QPalette::Dark;
    mLineLeft.Visible = mLineTop.Visible = mLineRight.Visible = mLineDown.Visible = false;
    Line1.BorderColor = QPalette::Dark;
    Line2.BorderColor = QPalette::Light;
}

namespace {

bool isButtonMenuFile(const QString &file) {
    return file.right(3).compare(QLatin1String("mnu"), Qt::CaseInsensitive) == 0;
}

// The records of a menu file; a file that does not exist is an empty
// menu and is not created. The main menu always has its entries: when its
// file holds none (a program folder where it could not be written, or a
// file that cannot be read), they are the ones the file would hold.
QVector<kv::MenuRecord> menuRecords(const QString &key, const QString &file) {
    QVector<kv::MenuRecord> records = fs::exists(file) ? kv::readRecords(file) : QVector<kv::MenuRecord>{};
    if (records.size() < 2 && key.compare(QLatin1String("Q1"), Qt::CaseInsensitive) == 0)
        records = ShowForms::MainMenuRecords();
    return records;
}

} // namespace

void frmQMenu::InitQMenu(QString FName) {
    kv::Globals &g = kv::G();
    // Never entered again while it runs: the build's state is the window's.
    if (MenuBuilding)
        return;
    MenuBuilding = true;
    // A menu dropped from the caches during the build (its file changed
    // while a box of the build stood) is not kept as this build read it.
    const int removalsBefore = Caches.removals();
    // The labels are laid out anew: no item stays highlighted, so the next
    // move (or one held during the build) highlights the item under it.
    unhighlight();
    HoverArrow = 100;
    const bool hourglass = !g.ItemDragActive;
    if (hourglass)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ExpandedFileUsed = false;
    CurMenuFile = FName;
    CurPages = std::make_shared<kvmenus::PageList>();
    CurItems = std::make_shared<kvmenus::ItemList>();
    CurMenuInfo.reset();
    CurFolders = std::make_shared<kvmenus::FolderList>();
    if (FName.contains(QChar(0)))
        FName = Korvane2::TrimAtNull(FName);

    // Folder entries are listed into the expanded menu file, which the
    // build then reads instead of the menu file.
    QVector<kv::MenuRecord> records;
    skipOnError([&] {
        const QVector<kv::MenuRecord> menu = menuRecords(CurMenuKey, FName);
        records = menu;
        if (!isButtonMenuFile(FName))
            return;
        const int n = int(menu.size());
        QString expandedFile;
        QVector<kv::MenuRecord> expanded;
        int nextToCopy = 1;
        bool refused = false;
        for (int r = 2; r <= n; ++r) {
            const QString exe = menu[r - 1].FileExe.trimmed();
            const kv::FolderSpec spec = kv::parseFolderSpec(exe);
            if (!spec.isSpec || spec.has(u'X'))
                continue;
            // Listed items are told from the menu's own records by numbers
            // above 5000, so a larger menu cannot have its folders listed.
            if (n > kv::ListedItemBase) {
                refused = true;
                break;
            }
            // The old expanded file is replaced whole once the listing is
            // complete; the menu shows the listing as built here, even where
            // the file cannot be written.
            if (!ExpandedFileUsed) {
                ExpandedFileUsed = true;
                expandedFile = sFolder::ExpandedMenuFile(FName);
            }
            int16_t count = 0, start = 0, end = 0, watch = 0;
            const int16_t first = int16_t(nextToCopy), last = int16_t(r - 1);
            if (spec.isSpecial) {
                end = last;
                sFolder::ExpandSpecialFolderInto(expanded, menu, exe, FName, first, last, start, end, count,
                                                 watch);
                if (count == 0)
                    end = int16_t(start - 1);
            } else {
                end = int16_t(expanded.size());
                mFolder::ExpandFolderInto(expanded, menu, count, exe, first, last, start, end, watch);
            }
            CurFolders->append(kvmenus::clsFolder{exe, FName, start, end, count, watch, r, menu[r - 1]});
            nextToCopy = r + 1;
        }
        if (refused) {
            ExpandedFileUsed = false;
            CurFolders->clear();
            platform::ui().msgBox(
                QStringLiteral("This menu holds more than %1 entries, so its folder entries "
                               "are shown as they stand instead of as lists of files.")
                    .arg(kv::MaxRecords),
                platform::mb::OKOnly | platform::mb::Exclamation);
            return;
        }
        if (!ExpandedFileUsed)
            return;
        for (int r = nextToCopy; r <= n && expanded.size() < mFolder::MaxExpandedRecords; ++r) {
            kv::MenuRecord rec = menu[r - 1];
            rec.FileTitle = sFolder::TitleWithNumber(rec.FileTitle.trimmed(), r);
            expanded << rec;
        }
        mFolder::WriteExpandedFile(expandedFile, expanded);
        records = expanded;
    });

    // Layout.
    const kvmenus::LayoutMetrics m = layoutMetrics();
    m_layoutAreaBottom = m.areaBottom;
    const kvmenus::MenuLayout layout = kvmenus::layoutMenu(records, ExpandedFileUsed, m);
    PageHeight = layout.pageHeight;
    WidestCaption = layout.widest;
    ItemCount = int(layout.items.size());
    SlideCount = layout.slideCount();
    if (Lbl.size() <= ItemCount)
        Lbl.resize(ItemCount + 1, VLabel(Lbl[0])); // a copy: resizing frees the element
    LoadedLabels = std::max(LoadedLabels, int(Lbl.size()) - 1);
    Lbl[0].Height = m.labelHeight;
    for (int i = 1; i < Lbl.size(); ++i)
        Lbl[i].Visible = false;
    for (int i = 1; i <= ItemCount; ++i) {
        const kvmenus::LaidItem &item = layout.items[i - 1];
        VLabel &l = Lbl[i];
        l.Caption = item.caption;
        l.Tag = item.tag;
        l.Top = item.top;
        l.Left = Lbl[0].Left;
        l.Width = item.width;
        l.Height = m.labelHeight;
        l.Enabled = true;
        l.Behind = false;
        l.ForeColor = QPalette::ButtonText;
    }
    for (int p = 0; p < layout.pages.size(); ++p) {
        auto page = std::make_shared<kvmenus::clsMenu>();
        page->FirstLabel = layout.pages[p].first;
        page->LastLabel = layout.pages[p].last;
        page->Init = 0;
        (*CurPages)[p] = page;
    }
    setWidth(layout.width);
    setHeight(layout.height);
    if (SlideCount > 0) {
        Line1.X1 = Line2.X1 = 0;
        Line1.X2 = Line2.X2 = Width();
        Line1.Y1 = Line1.Y2 = layout.pageLineY();
        Line2.Y1 = Line2.Y2 = layout.pageLineY() + m.tppy;
        Line1.Visible = Line2.Visible = true;
    }

    // The first page: shown at once with its captions, then its icons.
    CurrentPage = 0;
    kvmenus::clsMenu &first = *(*CurPages)[0];
    PageFirstItem = first.FirstLabel;
    PageLastItem = first.LastLabel;
    for (int i = PageFirstItem; i <= PageLastItem; ++i)
        Lbl[i].Visible = true;
    if (CurMenuKey.compare(QLatin1String("Q1"), Qt::CaseInsensitive) != 0) {
        PaintEnabled = false;
        ShowNoActivate();
        repaint();
    }
    skipOnError([&] { renderPageIcons(first); });
    if (CurMenuKey.compare(QLatin1String("Q1"), Qt::CaseInsensitive) == 0)
        skipOnError([&] { CheckLabels(); });

    // The caches.
    CurItems->reserve(ItemCount);
    for (int i = 1; i <= ItemCount; ++i)
        CurItems->append(kvmenus::clsLabel{Lbl[i].Caption, Lbl[i].Tag, Lbl[i].Top});
    CurCharArray = layout.charArray;
    CurMenuInfo = std::make_shared<kvmenus::clsMenuInfo>();
    CurMenuInfo->Labels = ItemCount;
    CurMenuInfo->Slides = SlideCount;
    CurMenuInfo->Key = CurMenuKey;
    CurMenuInfo->File = CurMenuFile;
    CurMenuInfo->Height = Height();
    CurMenuInfo->Width = Width();
    CurMenuInfo->CurMenu = 0;
    CurMenuInfo->MenuHeight = PageHeight;
    CurMenuInfo->CharArray = CurCharArray;
    if (Caches.removals() == removalsBefore)
        Caches.add(CurMenuKey, kvmenus::MenuCacheEntry{CurMenuInfo, CurPages, CurItems, CurFolders});

    ExpandedFileUsed = false;
    skipOnError([&] { UpDownArrows(); });
    Timer1.setEnabled(true);
    if (hourglass)
        QGuiApplication::restoreOverrideCursor();
    SysImageList = 0;
    CurPagePicture = first.MenuPicture;
    PaintEnabled = true;
    update();
    MenuBuilding = false;
    if (const std::optional<HeldMove> move = std::exchange(m_heldMove, std::nullopt))
        Form_MouseMove(move->button, move->shift, move->x, move->y);
}

void frmQMenu::renderPageIcons(kvmenus::clsMenu &page) {
    const platform::ScreenMetrics &sm = platform::screenMetrics();
    const int w = platform::twipsToPxX(Lbl[0].Left);
    const double bottom = SlideCount > 0 ? PageHeight : Height();
    const int h = std::max(1, platform::twipsToPxY(bottom));
    m_canvas = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    m_canvas.fill(color(QPalette::Button));
    (void)sm;
    for (int i = page.FirstLabel; i <= page.LastLabel && i < Lbl.size(); ++i)
        skipOnError([&] { DrawItemIcon(GetIconName(i), i); });
    page.MenuPicture = m_canvas;
    page.Init = 1;
    m_canvas = QImage();
}

QString frmQMenu::GetExeName(int i) {
    kv::G().SeparatorAbove = kv::False;
    if (i < 0 || i >= Lbl.size())
        return {};
    const QString &tag = Lbl[i].Tag;
    const qsizetype nul = tag.indexOf(QChar(0));
    const QString result = nul < 0 ? QString() : tag.mid(1, nul - 1);
    if (tag.startsWith(u's', Qt::CaseInsensitive))
        kv::G().SeparatorAbove = kv::True;
    return result;
}

QString frmQMenu::GetIconName(int i) {
    if (i < 0 || i >= Lbl.size())
        return {};
    const QString &tag = Lbl[i].Tag;
    const qsizetype a = tag.indexOf(QChar(0));
    const qsizetype b = a < 0 ? -1 : tag.indexOf(QChar(0), a + 1);
    return b < 0 ? QString() : tag.mid(a + 1, b - a - 1);
}

int16_t frmQMenu::GetRecordNum(int k) {
    if (k < 0 || k >= Lbl.size())
        return 0;
    const QString &tag = Lbl[k].Tag;
    QString number = tag.mid(tag.lastIndexOf(QChar(0)) + 1);
    number = Korvane2::TrimAtNull(number);
    bool ok = false;
    const int value = number.toInt(&ok);
    return ok && value >= -32768 && value <= 32767 ? int16_t(value) : 0;
}
