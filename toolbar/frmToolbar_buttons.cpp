// The menu-button strip: one cell per menu file, the main button first,
// with separator gaps; the menu files kept numbered in toolbar order.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "app/MenusLock.h"
#include "app/StagedSet.h"
#include "app/frmStartup.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <cmath>

namespace fs = platform::fs;
using kvtoolbar::SysColor;
using platform::skipOnError;

namespace {

bool sameTwips(double a, double b) { return std::abs(a - b) < 0.5; }

// The visible menu files of Menus/ (hidden files are not listed), in the
// order the toolbar shows them.
QStringList sortedMenuFiles(const QString &ext) {
    QStringList names;
    for (const QString &name : fs::list(kv::G().MenusDir, QStringLiteral("*.") + ext))
        if (!name.startsWith(u'.'))
            names << name;
    if (!names.isEmpty())
        ShowForms::SortText(names, 0, int(names.size()) - 1);
    return names;
}

} // namespace

void frmToolbar::clearMenuButtons() {
    lblButton.resize(1);
    LinTB1.resize(1);
    LinTB2.resize(1);
    lblSep.resize(1);
    MenuButtonCount = 0;
    ToolbarSepCount = 0;
    picToolbar->update();
}

void frmToolbar::DoToolbarButtons() {
    kv::Globals &g = kv::G();
    skipOnError([&] {
        clearMenuButtons();
        CurButton = 0;
    });
    skipOnError([&] {
        picToolbar->setVisible(false);
        picToolbar->Cls();
        picToolbar->setWidth(platform::screenWidthTwips());
    });
    // The listing and the renames hold the folder's lock between them.
    kv::MenusLock lock(g.MenusDir);
    QStringList names;
    skipOnError([&] { names = sortedMenuFiles(kv::MnuExt); });
    // Consecutive names in toolbar order. A name is taken only when no file
    // holds it yet, so renumbering never overwrites a menu; a file that
    // cannot take its number this time gets it at a later build. Nothing is
    // renamed while a multi-file write that the start could not finish
    // still names its files.
    const bool swapPending = fs::exists(fs::join(g.MenusDir, kv::staged::MarkerName));
    for (int k = 0; k < names.size() && !swapPending; ++k) {
        skipOnError([&] {
            // Past the names' last number a file keeps the name it has.
            const QString target = kv::menuFileName(k + 1, kv::MnuExt);
            if (target.isEmpty() || names[k].compare(target, Qt::CaseInsensitive) == 0 ||
                !fs::findName(g.MenusDir, target).isEmpty())
                return;
            if (fs::rename(fs::join(g.MenusDir, names[k]), fs::join(g.MenusDir, target)))
                names[k] = target;
        });
    }
    lock.unlock();
    skipOnError([&] {
        ButtonTitles = QStringList{QString(), QString()};
        MenuButtonCount = 0;
        AddButton(QStringLiteral("QMenu"));
    });
    skipOnError([] { ShowForms::ShowStartupProgress(); });
    for (const QString &name : names)
        skipOnError([&] { AddButton(fs::join(g.MenusDir, name)); });
    skipOnError([&] {
        const kvtoolbar::StripCell &last = lblButton[MenuButtonCount];
        picToolbar->setWidth(last.Left + last.Width + platform::pixelsX(1));
        picToolbar->update();
        picToolbar->setVisible(true);
    });
}

void frmToolbar::AddButton(QString FName) {
    kv::Globals &g = kv::G();
    QString spec, title;
    if (FName.compare(QStringLiteral("QMenu"), Qt::CaseInsensitive) == 0) {
        // The main button shows the program's own icon.
        spec = fs::join(g.AppDir, QStringLiteral("korvane"));
        title = appTitle();
    } else {
        // A file that cannot be read (told on standard error by the file
        // seam) gets no button; one that holds no record an empty one.
        const std::optional<kv::MenuRecord> record = kv::readButtonRecord(FName);
        if (!record)
            return;
        FileRecord = *record;
        spec = FileRecord.FileName.trimmed();
        title = FileRecord.FileTitle.trimmed();
        if (kv::isHiddenMark(FileRecord.FileExe))
            return;
    }
    const kvtoolbar::StripCell &tmpl = lblButton[0];
    if (kv::isSeparator(spec)) {
        const kvtoolbar::StripCell &prev = lblButton[MenuButtonCount];
        kvtoolbar::StripCell sep = lblSep[0];
        sep.Left = prev.Left + prev.Width + platform::pixelsX(1);
        sep.Visible = true;
        lblSep.append(sep);
        ToolbarSepCount = int16_t(lblSep.size() - 1);
        picToolbar->update();
        return;
    }
    const int n = MenuButtonCount + 1;
    MenuButtonCount = int16_t(n);
    while (ButtonTitles.size() <= n)
        ButtonTitles << QString();
    ButtonTitles[n] = title;

    kvtoolbar::StripCell cell;
    cell.Width = tmpl.Width + platform::pixelsX(1);
    cell.Height = tmpl.Height;
    cell.Top = tmpl.Top;
    if (n == 1) {
        cell.Left = 0;
        cell.Tag = QStringLiteral("QMenu");
    } else {
        const kvtoolbar::StripCell &prev = lblButton[n - 1];
        cell.Left = prev.Left + prev.Width + platform::pixelsX(1);
        // A separator gap added right after the previous button pushes this one past it.
        if (ToolbarSepCount >= 1 && sameTwips(cell.Left, lblSep[ToolbarSepCount].Left))
            cell.Left = lblSep[ToolbarSepCount].Left + lblSep[ToolbarSepCount].Width;
        cell.Tag = FName;
    }
    cell.Visible = true;
    lblButton.resize(n);
    lblButton.append(cell);

    LinTB1.resize(n);
    LinTB1.append({cell.Left, LinTB1[0].Y1, LinTB1[0].Y2, SysColor::Highlight3D, true});
    LinTB2.resize(n);
    LinTB2.append({cell.Left + cell.Width, LinTB2[0].Y1, LinTB2[0].Y2, SysColor::ButtonShadow, true});

    if (cell.Left + cell.Width + 100 > picToolbar->Width())
        picToolbar->setWidth(picToolbar->Width() + 2 * tmpl.Width);
    DrawButtonIcon(spec, lblButton[n], *picToolbar);
}

void frmToolbar::AddNewButton() {
    const QString menusDir = kv::G().MenusDir;
    // The free name and the write hold the folder's lock between them.
    kv::MenusLock lock(menusDir);
    int n = int(sortedMenuFiles(kv::MnuExt).size()) + 1;
    // After a build the name one above the count is free; should it be
    // taken nevertheless, a free number is used rather than overwriting.
    if (!fs::findName(menusDir, kv::menuFileName(n, kv::MnuExt)).isEmpty())
        n = kv::nextMenuFileNumber(menusDir, kv::MnuExt);
    if (!kv::menuFileNumberFits(n)) {
        // The buttons' order is their names': no name past the last.
        lock.unlock();
        platform::ui().msgBox(kv::menuFileLimitMessage(kv::MnuExt),
                              platform::mb::OKOnly | platform::mb::Exclamation);
        return;
    }
    const QVector<kv::MenuRecord> records{
        {QStringLiteral("New Button"), QStringLiteral("Button"), QString()},
        {QStringLiteral("New Menu Item"), QStringLiteral("New"), QString()}};
    const QString path = fs::join(menusDir, kv::menuFileName(n, kv::MnuExt));
    if (!kv::writeRecords(path, records))
        throw platform::writeFailure(path);
    lock.unlock();
    RefreshToolbar();
}

int frmToolbar::ButtonAt(double x) const {
    const double pixel = platform::screenMetrics().twipsPerPixelX;
    for (int n = 1; n <= MenuButtonCount && n < lblButton.size(); ++n)
        if (lblButton[n].Left <= x && x <= lblButton[n].Left + lblButton[n].Width + 2 * pixel)
            return n;
    return 0;
}

int frmToolbar::SeparatorAt(double x) const {
    for (int i = 1; i <= ToolbarSepCount && i < lblSep.size(); ++i)
        if (lblSep[i].Left <= x && x < lblSep[i].Left + lblSep[i].Width)
            return i;
    return 0;
}

bool frmToolbar::overDateLabel(double x) const {
    return !lblDate->isHidden() && x >= platform::pxToTwipsX(lblDate->x());
}

int frmToolbar::SingleButtonAt(double x, double y) const {
    // The bands reach 15 twips past each side of a cell; of two that
    // overlap, the later cell wins. The pixel right of the last band is
    // after the last button.
    const int count = std::min<int>(kv::G().SingleButtonCount, int(SingleButtonRight.size()) - 1);
    if (overDateLabel(x) || count < 1 || x < 60 || x >= SingleButtonRight[count] + 15 || y < 0 ||
        y > picSingleButton->Height())
        return 0;
    int hit = 0;
    for (int i = 1; i <= count && i < SingleButtonLeft.size(); ++i)
        if (SingleButtonLeft[i] - 15 < x && x < SingleButtonRight[i] + 15)
            hit = i;
    if (hit)
        return hit;
    // Where the bands of two buttons meet, the one the last hit test found
    // stays, as the pointer came from it; one found elsewhere (the pointer
    // came from another widget, or the program lagged behind it) says
    // nothing of this place, which then goes to the later of the two.
    int later = 2;
    while (later < count && later < SingleButtonLeft.size() && SingleButtonLeft[later] - 15 < x)
        ++later;
    return CurSingleButton == later || CurSingleButton == later - 1 ? CurSingleButton : later;
}
