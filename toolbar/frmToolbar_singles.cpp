// The single-button strip: one cell per single-button file, right of the
// menu buttons; its size decides the toolbar window's width.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "app/MenusLock.h"
#include "app/SingleButtonSet.h"
#include "app/frmStartup.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Twips.h"

#include <QHash>

namespace fs = platform::fs;
using kvtoolbar::SysColor;
using platform::skipOnError;

namespace {} // namespace

// Rebuilds the single-button strip from scratch. It clears the counters and per-button arrays,
// reads the set under the folder's lock, sorts the file names, and draws one cell per name in
// sorted order. The cell's file path is stored at the index DrawSingleButton has just claimed by
// raising SingleButtonCount.
void frmToolbar::DoSingleButtons() {
    kv::Globals &g = kv::G();
    skipOnError([&] {
        g.SingleButtonCount = 0;
        CurSingleButton = 0;
        // Line1 and Line2 keep only their unused slot 0; DrawSepLine fills them from index 1 as
        // SepLineCount grows.
        Line1.resize(1);
        Line2.resize(1);
        SepLineCount = 0;
    });
    skipOnError([&] {
        picSingleButton->Cls();
        picSingleButton->setWidth(platform::screenWidthTwips());
        SingleButtonLeft = {0};
        SingleButtonRight = {0};
        // Every per-button list is 1-based: index 0 is a blank slot so that button n sits at index
        // n.
        SingleButtonIcon = SingleButtonExe = SingleButtonTitle = SingleButtonFile = QStringList{QString()};
    });
    // The files are listed and read under the folder's lock, so the strip
    // shows one state of the set, never one another copy is half way
    // through writing; what it read is the basis every later write of the
    // set checks first (app/SingleButtonSet.h). Hidden files are no buttons.
    Korvane2::SingleButtonFiles read;
    skipOnError([&] {
        kv::MenusLock lock(g.MenusDir);
        read = Korvane2::ReadSingleButtonFiles(g.MenusDir);
    });
    // The read flag is stored before the empty check, so an empty folder still counts as read.
    g.SingleButtonsRead = read.read;
    QStringList names = read.names;
    if (names.isEmpty())
        return;
    // The records are paired with the names by position before sorting reorders the names; the
    // hash keeps each record with its name. If a name appears twice, the later record wins.
    QHash<QString, QByteArray> records;
    for (qsizetype i = 0; i < names.size(); ++i)
        records.insert(names[i], read.records.value(i));
    skipOnError([&] { ShowForms::SortText(names, 0, int(names.size()) - 1); });
    skipOnError([&] {
        picSingleButton->setVisible(true);
        picSingleButton->Cls();
        // The strip starts 8 px right of the menu-button strip and takes its height.
        picSingleButton->setLeft(picToolbar->Width() + platform::pixelsX(8));
        picSingleButton->setTop(0);
        picSingleButton->setHeight(picToolbar->Height());
    });
    for (const QString &name : names) {
        skipOnError([&] {
            const QString path = fs::join(g.MenusDir, name);
            // A file that could not be read (told on standard error by the
            // file seam) got no button; one that holds no record an empty one.
            FileRecord = kv::decodeRecord(records.value(name));
            QString icon = FileRecord.FileName.trimmed();
            QString title = FileRecord.FileTitle.trimmed();
            QString exe = FileRecord.FileExe.trimmed();
            skipOnError([] { ShowForms::ShowStartupProgress(); });
            DrawSingleButton(icon, exe, title);
            // DrawSingleButton has already raised SingleButtonCount to this button's number, so
            // the path lands beside its title, icon and exe.
            SingleButtonFile[g.SingleButtonCount] = path;
        });
    }
}

// Appends cell n = SingleButtonCount + 1. The first cell starts at 60 twips; each later one starts
// 30 twips after the previous cell's right edge. Example: IconSize 16 at 15 twips per pixel gives
// the first cell 60..300 and the second a start at 330. The strip is widened to the last right
// edge plus 60.
void frmToolbar::DrawSingleButton(QString &FIcon, QString &FExe, QString &FTitle) {
    kv::Globals &g = kv::G();
    const QString resolved = ResolveSingleSpec(FIcon);
    const int n = g.SingleButtonCount + 1;
    g.SingleButtonCount = int16_t(n);
    int32_t left = 60;
    // The first cell resets the arrays, so nothing from an earlier build stays after index 1.
    if (n == 1) {
        SingleButtonLeft = {0};
        SingleButtonRight = {0};
        SingleButtonIcon = SingleButtonExe = SingleButtonTitle = SingleButtonFile = QStringList{QString()};
    } else {
        left = SingleButtonRight[n - 1] + 30;
    }
    SingleButtonLeft.resize(n + 1);
    SingleButtonRight.resize(n + 1);
    for (QStringList *list : {&SingleButtonIcon, &SingleButtonExe, &SingleButtonTitle, &SingleButtonFile})
        while (list->size() <= n)
            list->append(QString());
    SingleButtonIcon[n] = FIcon;
    SingleButtonExe[n] = FExe;
    SingleButtonTitle[n] = FTitle;
    SingleButtonLeft[n] = left;

    // A separator takes a 120-twip cell with its line in the middle, at left + 60.
    if (kv::isSeparator(resolved)) {
        SingleButtonRight[n] = left + 120;
        picSingleButton->setWidth(SingleButtonRight[n] + 60);
        DrawSepLine(left + 60);
        return;
    }
    SingleButtonRight[n] =
        left + platform::roundHalfEven(IconSize * platform::screenMetrics().twipsPerPixelX);
    picSingleButton->setWidth(SingleButtonRight[n] + 60);
    // An empty spec still advances the layout: the next cell starts after this one's full width.
    if (resolved.isEmpty())
        return; // the cell keeps its room
    if (resolved.compare(QStringLiteral("button"), Qt::CaseInsensitive) == 0) {
        // The placeholder of a new button: a raised 16 px square standing
        // where an icon of the current size would stand.
        const double iconH = platform::roundHalfEven(IconSize * platform::screenMetrics().twipsPerPixelY);
        // The top is where an icon of IconSize would be vertically centred; the 16 px square hangs
        // from there.
        const double top = platform::roundHalfEven(picSingleButton->Height() / 2.0 - iconH / 2.0);
        const double l = left, r = left + platform::pixelsX(16);
        picSingleButton->drawLine(l, top, r, top, SysColor::Highlight3D);
        picSingleButton->drawLine(l, top, l, top + platform::pixelsY(16), SysColor::Highlight3D);
        picSingleButton->drawLine(r, top, r, top + platform::pixelsY(16), SysColor::ButtonShadow);
        picSingleButton->drawLine(l, top + platform::pixelsY(15), r, top + platform::pixelsY(15),
                                  SysColor::ButtonShadow);
        return;
    }
    DrawSingleButtonIcon(resolved, left);
}

// Resizing to the current count and then appending puts the new line at index SepLineCount. For
// example, the first call resizes to 1 and appends at index 1, leaving slot 0 unused.
void frmToolbar::DrawSepLine(double x) {
    SepLineCount = int16_t(SepLineCount + 1);
    const double h = picSingleButton->Height();
    Line1.resize(SepLineCount);
    Line1.append({x, 0, h, SysColor::Highlight3D, true});
    Line2.resize(SepLineCount);
    Line2.append({x - platform::pixelsX(1), 0, h, SysColor::ButtonShadow, true});
    picSingleButton->update();
}

// Sets the window width from the single-button strip and draws its edge lines. With no buttons,
// the window is the menu strip plus 100 twips when movable, and the method returns. In full screen
// it instead shows an empty strip 120 twips right and goes on to span the screen.
void frmToolbar::AdjustSingleButtons() {
    kv::Globals &g = kv::G();
    kvtoolbar::ToolbarStrip &strip = *picSingleButton;
    skipOnError([&] {
        platform::DoEvents();
        lblDate->hide();
    });
    if (g.SingleButtonCount < 1) {
        skipOnError([&] {
            setWidth(picToolbar->Width() + (g.ToolbarMovable ? 100 : 0));
            strip.setVisible(false);
            strip.Cls();
        });
        if (!g.FullScreen)
            return;
        skipOnError([&] {
            strip.setVisible(true);
            strip.Cls();
            strip.setLeft(picToolbar->Width() + 120);
            strip.setTop(0);
            strip.setHeight(picToolbar->Height());
            strip.update();
        });
    }
    skipOnError([&] {
        LineLeft.Color = SysColor::Highlight3D;
        LineRight.Color = SysColor::DarkShadow3D;
    });
    skipOnError([&] {
        if (g.FullScreen) {
            setWidth(platform::screenWidthTwips());
            strip.setWidth(Width() - strip.Left() + 50);
        } else {
            // value() gives 0 for an index past the list, so the strip is then just the 60-twip
            // margin wide.
            strip.setWidth(SingleButtonRight.value(g.SingleButtonCount) + 60);
            setWidth(strip.Left() + strip.Width());
        }
    });
    skipOnError([&] {
        LineLeft.X = 5;
        LineLeft.Y1 = 0;
        LineLeft.Y2 = strip.Height() - platform::pixelsY(4);
        LineLeft.Visible = true;
        LineRight.X = strip.Width() - 2.0 * platform::screenMetrics().twipsPerPixelY;
        LineRight.Y1 = 0;
        LineRight.Y2 = strip.Height();
        LineRight.Visible = true;
        strip.update();
    });
    skipOnError([&] { DoLabelDate(); });
    skipOnError([&] { strip.setVisible(true); });
}

// The window is 2 px shorter than the strip. The stored height is what ShowToolbar restores.
void frmToolbar::AdjustToolbarHeight() {
    setHeight(picToolbar->Height() - platform::pixelsY(2));
    ToolbarHomeHeight = float(Height());
}
