#include "menus/frmQMenu.h"

#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/frmHelp.h"
#include "app/sFolder.h"
#include "menus/mFolder.h"
#include "platform/InputCodes.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/Twips.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <array>

using kvmenus::VLabel;
using kvmenus::VLine;
using platform::skipOnError;

frmQMenu::frmQMenu()
    : platform::Form(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                  Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

frmQMenu::~frmQMenu() = default;

std::function<void(bool)> &frmQMenu::toolbarBusyHook() {
    static std::function<void(bool)> hook;
    return hook;
}

frmQMenu::ToolbarPort &frmQMenu::toolbarPort() {
    static ToolbarPort port;
    return port;
}

std::optional<double> &frmQMenu::labelHeightForTest() {
    static std::optional<double> h;
    return h;
}

std::function<double(const QString &)> &frmQMenu::captionWidthForTest() {
    static std::function<double(const QString &)> w;
    return w;
}

void frmQMenu::Form_Load() {
    setWindowTitle(QString());
    // The window handle is made by the toolbar's first build once the
    // toolbar is on the screen (the first native window costs the start a
    // few milliseconds), and in any case before the window first shows.
    installDropHandlers();
    platform::followWorkArea(this, [this] { WorkAreaChanged(); });
    Tag = QStringLiteral("0");
    Timer1.setInterval(100);
    Timer1.setEnabled(true);
    Timer1.onTimer = [this] { Timer1_Timer(); };
    InitElements();
}

void frmQMenu::Form_Unload(int &) { Timer1.setEnabled(false); }

QColor frmQMenu::color(QPalette::ColorRole role) const { return palette().color(QPalette::Active, role); }

double frmQMenu::placedLeft() const {
    const QRect area = platform::workAreaPx();
    const double areaLeft = platform::pxToTwipsX(area.left());
    const double areaRight = platform::pxToTwipsX(area.left() + area.width());
    return std::max(std::min(Left(), areaRight - Width()), areaLeft);
}

void frmQMenu::applyGeometry() {
    // A menu too wide for the room right of its button (long names, a
    // toolbar at the screen's right) moves left to stay readable.
    QRect r = pixelRect();
    r.moveLeft(platform::twipsToPxX(placedLeft()));
    setGeometry(r);
}

void frmQMenu::ShowNoActivate() {
    m_shown = true;
    // A window without size would still leave a speck on the screen.
    if (m_width > 0 && m_height > 0)
        show();
}

void frmQMenu::Hide() {
    m_shown = false;
    // The window leaves the screen at the next turn of the event loop
    // unless it is shown again before: moving from one menu to the next
    // keeps it mapped, and with it the keyboard focus, which the X server
    // would otherwise hand back to no window of ours.
    if (!m_hidePending) {
        m_hidePending = true;
        QTimer::singleShot(0, this, [this] {
            m_hidePending = false;
            if (!m_shown)
                hide();
        });
    }
}

void frmQMenu::SetFocus() {
    if (m_shown) {
        // The X server makes it active a moment later; the toolbar's
        // tracking counts it active from now on.
        platform::requestActivation(this);
        setFocus();
    }
}

double frmQMenu::areaBottom() {
    // Pages end above a dock or panel at the screen's foot, so that the
    // last items and the arrow buttons stay in view.
    const QRect area = platform::workAreaPx();
    return double(area.top() + area.height()) * platform::screenMetrics().twipsPerPixelY;
}

void frmQMenu::WorkAreaChanged() {
    // A menu laid out for another foot of the work area (a dock came at the
    // screen's foot, or went) is built again at its next showing; the one
    // on the screen stays as it is. A change at the top or the sides, such
    // as the toolbar's own band in full-screen mode, moves no page's end.
    if (m_layoutAreaBottom && *m_layoutAreaBottom == areaBottom())
        return;
    Caches.clear();
}

kvmenus::LayoutMetrics frmQMenu::layoutMetrics() const {
    const platform::ScreenMetrics &sm = platform::screenMetrics();
    kvmenus::LayoutMetrics m;
    m.tppx = sm.twipsPerPixelX;
    m.tppy = sm.twipsPerPixelY;
    m.screenWidth = double(sm.screenWidthPx) * m.tppx;
    m.areaBottom = areaBottom();
    m.windowTop = Top();
    const QFontMetrics fm(font());
    m.labelHeight = labelHeightForTest() ? *labelHeightForTest() : double(fm.height()) * m.tppy;
    if (captionWidthForTest()) {
        m.captionWidth = captionWidthForTest();
        return m;
    }
    const int tppx = m.tppx;
    m.exactCaptionWidth = [fm, tppx](const QString &caption) {
        QString shown = caption;
        shown.replace(QLatin1String("&&"), QLatin1String("&"));
        return double(fm.horizontalAdvance(shown)) * tppx;
    };
    // Shaping every caption of a folder of thousands of files costs more
    // than listing it: the labels take the sum of their characters'
    // advances, and the widest captions are measured exactly.
    struct Advances {
        std::array<int, 256> latin1; // -1: not measured yet
        QHash<char16_t, int> others;
    };
    auto advances = std::make_shared<Advances>();
    advances->latin1.fill(-1);
    m.captionWidth = [fm, tppx, advances, exact = m.exactCaptionWidth](const QString &caption) {
        int px = 0;
        bool doubled = false;
        for (const QChar c : caption) {
            const char16_t u = c.unicode();
            if (u < 256) {
                if (u == u'&' && !doubled) {
                    doubled = true;
                    continue; // "&&" shows one "&"
                }
                doubled = false;
                int &a = advances->latin1[u];
                if (a < 0)
                    a = fm.horizontalAdvance(c);
                px += a;
                continue;
            }
            if (c.isSurrogate() || c.isMark())
                return exact(caption);
            doubled = false;
            auto it = advances->others.constFind(u);
            if (it == advances->others.cend())
                it = advances->others.insert(u, fm.horizontalAdvance(c));
            px += *it;
        }
        return double(px) * tppx;
    };
    return m;
}

// ---- painting -------------------------------------------------------------

namespace {

int px(double twips) { return platform::twipsToPxX(twips); }
int py(double twips) { return platform::twipsToPxY(twips); }

} // namespace

void frmQMenu::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), color(QPalette::Button));
    // Everything inside stays within the client area; the frame comes last.
    p.save();
    p.setClipRect(rect().adjusted(FramePx, FramePx, -FramePx, -FramePx));
    p.translate(FramePx, FramePx);

    const auto line = [&](const VLine &l) {
        if (!l.Visible)
            return;
        p.setPen(color(l.BorderColor));
        p.drawLine(px(l.X1), py(l.Y1), px(l.X2), py(l.Y2));
    };

    if (PaintEnabled && !CurPagePicture.isNull())
        p.drawImage(0, 0, CurPagePicture);
    if (PaintEnabled) {
        // Separators: a gap wider than two item gaps stands for one.
        const kvmenus::LayoutMetrics m = layoutMetrics();
        for (int i = PageFirstItem + 1; i <= PageLastItem && i < Lbl.size(); ++i) {
            const double bottom = Lbl[i - 1].Top + Lbl[i - 1].Height;
            if (Lbl[i].Top - bottom > 2 * ItemGap) {
                const double y = bottom + ItemGap + m.separatorOffset();
                p.setPen(color(QPalette::Dark));
                p.drawLine(0, py(y), width(), py(y));
                p.setPen(color(QPalette::Light));
                p.drawLine(0, py(y) + 1, width(), py(y) + 1);
            }
        }
    }

    if (Shape1.Visible)
        p.fillRect(QRect(px(Shape1.Left), py(Shape1.Top), px(Shape1.Width), py(Shape1.Height)),
                   color(QPalette::Highlight));
    if (shpCircle.Visible) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(
            QRect(px(shpCircle.Left), py(shpCircle.Top), px(shpCircle.Width), py(shpCircle.Height)));
        p.setBrush(Qt::NoBrush);
    }

    const auto label = [&](const VLabel &l) {
        if (!l.Visible)
            return;
        QString shown = l.Caption;
        shown.replace(QLatin1String("&&"), QLatin1String("&"));
        // A disabled caption is grey in the button-shadow colour, its
        // etched copy standing out behind it.
        p.setPen(color(l.Enabled ? l.ForeColor : QPalette::Dark));
        p.drawText(QRect(px(l.Left), py(l.Top), px(l.Width) + 2, py(l.Height)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    };
    for (int i = 1; i < Lbl.size(); ++i)
        if (Lbl[i].Behind)
            label(Lbl[i]);
    for (int i = 1; i < Lbl.size(); ++i)
        if (!Lbl[i].Behind)
            label(Lbl[i]);

    line(Line1);
    line(Line2);
    for (const kvmenus::VImage &img : imgButton)
        if (img.Visible && !img.Picture.isNull())
            p.drawImage(px(img.Left), py(img.Top), img.Picture);
    for (const VLine *l :
         {&LineLeft, &LineTop, &LineRight, &LineDown, &mLineLeft, &mLineTop, &mLineRight, &mLineDown})
        line(*l);
    p.restore();

    // The raised frame of a dialog window.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(color(QPalette::Shadow));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(color(QPalette::Dark));
    p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1));
    p.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() + QPoint(-1, -1));
}

void frmQMenu::Form_Paint() { repaint(); }

// ---- mouse over the arrow buttons ------------------------------------------

QPointF frmQMenu::clientTwips(const QPointF &windowPx) const {
    const platform::ScreenMetrics &sm = platform::screenMetrics();
    return {(windowPx.x() - FramePx) * sm.twipsPerPixelX, (windowPx.y() - FramePx) * sm.twipsPerPixelY};
}

int frmQMenu::arrowAt(const QPointF &c) const {
    for (int i = 0; i < 2; ++i) {
        const VLabel &b = LblButton[i];
        if (b.Visible && b.Enabled && b.contains(c.x(), c.y()))
            return i;
        const kvmenus::VImage &img = imgButton[i];
        if (img.Visible && img.Enabled && c.x() >= img.Left && c.x() < img.Left + img.Width &&
            c.y() >= img.Top && c.y() < img.Top + img.Height)
            return i;
    }
    return -1;
}

int frmQMenu::labelAt(const QPointF &c) const {
    for (int i = PageFirstItem; i <= PageLastItem && i < Lbl.size(); ++i)
        if (i >= 1 && Lbl[i].Visible && Lbl[i].contains(c.x(), c.y()))
            return i;
    return 0;
}

namespace {

int16_t pressed(const QMouseEvent *e) { return int16_t(platform::buttonOf(e->button())); }
int16_t shifts(const QMouseEvent *e) { return int16_t(platform::shiftOf(e->modifiers())); }

} // namespace

// Mouse events go to what lies under the pointer, as they would to the
// controls: an arrow button, an item label (coordinates relative to it),
// or the window itself. A release goes where the press went.
void frmQMenu::mousePressEvent(QMouseEvent *event) {
    // A click acts on what lies under the pointer at the click, whatever
    // moves came before it: none at all when the pointer jumped onto the
    // item or the window over it went away.
    m_pressedArrow = -1;
    m_pressedLabel = 0;
    pointerAt(event->position(), Qt::NoButton, event->modifiers());
    const QPointF c = clientTwips(event->position());
    m_pressedArrow = arrowAt(c);
    m_pressedLabel = m_pressedArrow >= 0 ? 0 : labelAt(c);
    if (m_pressedArrow >= 0) {
        const VLabel &b = LblButton[m_pressedArrow];
        LblButton_MouseDown(m_pressedArrow, pressed(event), shifts(event), float(c.x() - b.Left),
                            float(c.y() - b.Top));
    } else {
        Form_MouseDown(pressed(event), shifts(event), float(c.x()), float(c.y()));
    }
}

void frmQMenu::pointerAt(const QPointF &at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    const QPointF c = clientTwips(at);
    const bool anyHeld = buttons != Qt::NoButton;
    const auto held = int16_t(platform::buttonsOf(buttons));
    const auto shift = int16_t(platform::shiftOf(modifiers));
    // A move inside the window is the pointer over the menu, whatever the
    // focus timer last found: a pointer that came from the toolbar in one
    // motion (a tablet, a remote desktop) sends just this one move, and
    // the item under it must highlight now, not after a further move.
    if (!anyHeld && rect().contains(at.toPoint()))
        PointerLeft = 0;
    const int arrow = m_pressedArrow >= 0 ? m_pressedArrow : (anyHeld ? -1 : arrowAt(c));
    if (arrow >= 0) {
        const VLabel &b = LblButton[arrow];
        LblButton_MouseMove(arrow, held, shift, float(c.x() - b.Left), float(c.y() - b.Top));
        return;
    }
    const int label = anyHeld ? m_pressedLabel : labelAt(c);
    if (label > 0 && label < Lbl.size())
        Lbl_MouseMove(label, held, shift, float(c.x() - Lbl[label].Left), float(c.y() - Lbl[label].Top));
    else
        Form_MouseMove(held, shift, float(c.x()), float(c.y()));
}

void frmQMenu::mouseMoveEvent(QMouseEvent *event) {
    pointerAt(event->position(), event->buttons(), event->modifiers());
}

void frmQMenu::enterEvent(QEnterEvent *event) {
    // The pointer may come onto an item without moving: a window that
    // stood over the menu (the button's tip) went away under it. The menu
    // follows it as a move there.
    platform::Form::enterEvent(event);
    pointerAt(event->position(), QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
}

void frmQMenu::mouseReleaseEvent(QMouseEvent *event) {
    // The release too: the pointer there, as a move with the button held.
    pointerAt(event->position(), event->buttons() | event->button(), event->modifiers());
    const QPointF c = clientTwips(event->position());
    const int arrow = m_pressedArrow;
    const int label = m_pressedLabel;
    m_pressedArrow = -1;
    m_pressedLabel = 0;
    if (arrow >= 0) {
        const VLabel &b = LblButton[arrow];
        LblButton_MouseUp(arrow, pressed(event), shifts(event), float(c.x() - b.Left), float(c.y() - b.Top));
    } else if (label > 0 && label < Lbl.size()) {
        Lbl_MouseUp(label, pressed(event), shifts(event), float(c.x() - Lbl[label].Left),
                    float(c.y() - Lbl[label].Top));
    } else {
        Form_MouseUp(pressed(event), shifts(event), float(c.x()), float(c.y()));
    }
}

void frmQMenu::mouseDoubleClickEvent(QMouseEvent *event) {
    // The second press of a double click: its release acts again.
    const QPointF c = clientTwips(event->position());
    const int arrow = arrowAt(c);
    m_pressedArrow = arrow;
    m_pressedLabel = arrow >= 0 ? 0 : labelAt(c);
    if (arrow >= 0)
        LblButton_DblClick(arrow);
}

void frmQMenu::keyPressEvent(QKeyEvent *event) {
    // The window sees every key first, as with key preview.
    const int16_t code = platform::keyCodeOf(event->key());
    if (code != 0)
        Form_KeyDown(code, int16_t(platform::shiftOf(event->modifiers())));
    const int16_t ascii = platform::keyAsciiOf(event->text());
    if (ascii != 0 && Visible())
        Form_KeyPress(ascii);
}

void frmQMenu::changeEvent(QEvent *event) {
    platform::Form::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        Form_Deactivate();
}

// ---- reset, show, caches ---------------------------------------------------------

void frmQMenu::ResetQMenu() {
    if (IconPreloadBusy)
        return;
    if (MenuBuilding) {
        // The build's box lets events run: the reset waits for its end.
        m_heldRequests.append(HeldRequest{true, {}, {}});
        return;
    }
    PaintEnabled = false;
    skipOnError([&] { Hide(); });
    for (int i = 1; i < Lbl.size(); ++i)
        Lbl[i].Visible = false;
    Timer1.setEnabled(false);
    CurPages.reset();
    CurItems.reset();
    CurMenuInfo.reset();
    CurFolders.reset();
    ItemCount = SlideCount = CurrentPage = HighlightedItem = KeyPosition = 0;
    // A drag still hovering enters the next menu anew.
    DragHovering = false;
    // No item is highlighted, so no highlight bar stands either: a menu
    // restored from the caches shows none until the pointer or a key
    // highlights an item, and a release before that starts nothing.
    Shape1.Visible = false;
    for (int i = 0; i < 2; ++i) {
        LblButton[i].Visible = false;
        imgButton[i].Visible = false;
    }
    LineTop.Visible = LineLeft.Visible = LineDown.Visible = LineRight.Visible = false;
    HideBox();
    shpCircle.Visible = Line1.Visible = Line2.Visible = false;
    CurrentKey.clear();
    CurrentFile.clear();
}

void frmQMenu::ShowMenu(const QString &mKey, const QString &mFile) {
    if (MenuBuilding) {
        // A build is never entered again while it runs (a box it shows
        // lets a drop or a tick ask for a menu): the request waits.
        m_heldRequests.append(HeldRequest{false, mKey, mFile});
        return;
    }
    showMenuNow(mKey, mFile);
    // What was asked during the build, in the order it was asked.
    while (!m_heldRequests.isEmpty()) {
        const HeldRequest r = m_heldRequests.takeFirst();
        if (r.reset)
            ResetQMenu();
        else
            showMenuNow(r.key, r.file);
    }
}

void frmQMenu::showMenuNow(const QString &mKey, const QString &mFile) {
    skipOnError([] {
        if (platform::isLoaded<frmHelp>())
            platform::form<frmHelp>().hide();
    });
    if (IconPreloadBusy)
        return;
    CurPagePicture = QImage();
    if (mFile.isEmpty() || mKey.mid(1) == QLatin1String("0"))
        return;
    CurrentKey = mKey;
    CurrentFile = mFile;
    PaintEnabled = false;
    EtchedCopies = 0;
    CurMenuKey = mKey;
    ExpandedFileUsed = false;

    kvmenus::MenuCacheEntry *entry = Caches.find(mKey);
    if (!entry || !entry->complete() || !entry->info || entry->info->Key.isEmpty()) {
        ++BuildCount;
        skipOnError([&] { InitQMenu(mFile); });
        if (CurMenuKey.compare(QLatin1String("Q1"), Qt::CaseInsensitive) == 0)
            skipOnError([&] { CheckLabels(); });
    } else {
        CurMenuInfo = entry->info;
        CurFolders = entry->folders;
        if (!CurFolders->isEmpty() && UpdateMenu()) {
            // A watched folder changed: the menu is built afresh.
            Caches.clearPart(kvmenus::CachePart::Info, mKey);
            Caches.clearPart(kvmenus::CachePart::Pages, mKey);
            Caches.clearPart(kvmenus::CachePart::Items, mKey);
            Caches.clearPart(kvmenus::CachePart::Folders, mKey);
            Tag = CurMenuKey.mid(1);
            ++BuildCount;
            skipOnError([&] { InitQMenu(mFile); });
            return;
        }
        CurPages = entry->pages;
        CurItems = entry->items;
        skipOnError([&] { restoreFromCaches(); });
        if (CurMenuKey.compare(QLatin1String("Q1"), Qt::CaseInsensitive) == 0)
            skipOnError([&] { CheckLabels(); });
    }

    if (SlideCount > 0) {
        Line1.Visible = Line2.Visible = true;
        Line1.X1 = Line2.X1 = 0;
        Line1.X2 = Line2.X2 = Width();
    }
    PaintEnabled = true;
    skipOnError([&] { UpDownArrows(); });
    update();
}

void frmQMenu::restoreFromCaches() {
    const kvmenus::clsMenuInfo &info = *CurMenuInfo;
    ItemCount = info.Labels;
    SlideCount = info.Slides;
    CurMenuKey = info.Key;
    CurMenuFile = info.File;
    setHeight(info.Height);
    setWidth(info.Width);
    CurrentPage = info.CurMenu;
    PageHeight = info.MenuHeight;
    CurCharArray = info.CharArray;
    const auto it = CurPages->find(CurrentPage);
    if (it != CurPages->end() && it->second) {
        PageFirstItem = it->second->FirstLabel;
        PageLastItem = it->second->LastLabel;
        CurPagePicture = it->second->MenuPicture;
    }
    const double h = layoutMetrics().labelHeight;
    const kvmenus::ItemList &items = *CurItems;
    if (Lbl.size() <= items.size())
        Lbl.resize(items.size() + 1, VLabel(Lbl[0])); // a copy: resizing frees the element
    LoadedLabels = std::max(LoadedLabels, int(Lbl.size()) - 1);
    const auto measure = layoutMetrics().captionWidth;
    for (int i = 1; i <= items.size(); ++i) {
        VLabel &l = Lbl[i];
        const kvmenus::clsLabel &c = items[i - 1];
        if (l.Caption != c.Title)
            l.Width = measure ? measure(c.Title) : 0;
        l.Caption = c.Title;
        l.Top = c.Top;
        l.Tag = c.Tag;
        l.Left = Lbl[0].Left;
        l.Height = h;
        l.Enabled = true;
        l.Behind = false;
        l.ForeColor = QPalette::ButtonText;
        l.Visible = i >= PageFirstItem && i <= PageLastItem;
    }
}

bool frmQMenu::UpdateMenu() {
    if (!CurFolders)
        return false;
    try {
        for (const kvmenus::clsFolder &f : *CurFolders) {
            if (f.UpdateFolder != kv::True)
                continue;
            if (kv::parseSpecialItem(f.FolderName).isSpecial) {
                if (sFolder::SpecialFolderChanged(f.FolderName, f.FileName) == kv::True)
                    return true;
                continue;
            }
            QString file = f.FileName;
            int16_t count = int16_t(f.RecTotal);
            int16_t start = int16_t(f.RecStart), end = int16_t(f.RecEnd);
            mFolder::FolderChanged(file, count, f.FolderName, start, end);
            if (count != f.RecTotal)
                return true;
        }
    } catch (const std::exception &) {
        // A check that fails counts as unchanged.
    }
    return false;
}

void frmQMenu::ClearMenu() {
    if (!CurPages)
        return;
    const auto it = CurPages->find(CurrentPage);
    if (it == CurPages->end() || !it->second)
        return;
    for (int i = it->second->FirstLabel; i <= it->second->LastLabel && i < Lbl.size(); ++i)
        if (i >= 1)
            Lbl[i].Visible = false;
    update();
}

// ---- item drags and drops: frmQMenu_drops.cpp ------------------------------------
