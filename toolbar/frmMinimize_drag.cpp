// The drag pointer of an item drag. While an item is carried with Ctrl
// and the left button from a menu or a single button, the pointer shows
// the item's icon wherever it can be dropped and a "no drop" picture
// elsewhere, over every window of the desktop, and the release drops it on
// whatever lies under the pointer.
//
// X11 pointers belong to windows: only an active pointer grab shows one
// picture over the whole screen. The grab is held by a small window of
// this program, one pixel outside the screen, mapped for the whole drag.
// The grab window's pointer is then the screen's pointer, and the release
// comes to it wherever it happens; hiding the menu window the drag began
// on (the tracking timer does when the pointer reaches the main menu's
// button or the single buttons) cannot lose it. When the grab cannot be
// had, the press's own grab still brings the release to the window the
// drag began on, whose handler ends the drag the same way.
#include "toolbar/frmMinimize.h"

#include "app/Globals.h"
#include "app/Pointer.h"
#include "platform/InputCodes.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "toolbar/MenuWindowPort.h"
#include "toolbar/frmToolbar.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

using platform::skipOnError;

namespace {

const QString Hand = QStringLiteral("hand");
const QString NoDrop = QStringLiteral("nodrop");
const QString DragDrop = QStringLiteral("dragdrop");
const QString Wait = QStringLiteral("wait");

constexpr int PicturePx = 32;

/// The window that holds the pointer grab of a drag and takes its release.
class DragGrabWindow final : public QWidget {
  public:
    explicit DragGrabWindow(std::function<void(int16_t shift)> released)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowDoesNotAcceptFocus),
          m_released(std::move(released)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(-10, -10, 1, 1);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (platform::buttonOf(event->button()) == platform::button::Left)
            m_released(int16_t(platform::shiftOf(event->modifiers())));
    }

  private:
    std::function<void(int16_t)> m_released;
};

frmToolbar *loadedToolbar() {
    return platform::isLoaded<frmToolbar>() ? &platform::form<frmToolbar>() : nullptr;
}

} // namespace

bool frmMinimize::DragGrabbed() const { return m_dragGrab && m_dragGrab->isVisible(); }

void frmMinimize::setScreenPointer(const QString &key) {
    QCursor cursor;
    if (key == Wait) {
        cursor = QCursor(Qt::WaitCursor);
    } else if (!key.isEmpty()) {
        const auto it = ImageList1.constFind(key);
        if (it == ImageList1.constEnd())
            return;
        cursor = *it;
    }
    m_screenPointer = key;
    if (m_dragGrab) {
        if (key.isEmpty())
            m_dragGrab->unsetCursor();
        else
            m_dragGrab->setCursor(cursor);
    }
}

bool frmMinimize::SetDragImage(QString &IconName) {
    if (ImageList1.isEmpty()) {
        ImageList1.insert(Hand, QCursor(Qt::PointingHandCursor));
        ImageList1.insert(NoDrop, QCursor(Qt::ForbiddenCursor));
    }
    QPixmap blank(PicturePx, PicturePx);
    blank.fill(QColor(255, 0, 255));
    skipOnError([&] { Pix->setPixmap(blank); });
    setScreenPointer(Hand);
    ImageList1.remove(DragDrop);

    const QString spec = IconName.trimmed();
    if (spec.isEmpty() || spec.compare(QLatin1String("button"), Qt::CaseInsensitive) == 0)
        return false;
    QImage icon;
    skipOnError([&] { icon = frmToolbar::ButtonSpecImage(spec, PicturePx); });
    if (icon.isNull())
        return false; // nothing to show: the pointer stays "hand"

    // Pix shows the picture on its magenta ground; the pointer takes it
    // with the ground clear.
    QPixmap picture(PicturePx, PicturePx);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.drawImage(0, 0, icon);
    }
    skipOnError([&] {
        QPixmap shown = blank;
        QPainter painter(&shown);
        painter.drawPixmap(0, 0, picture);
        painter.end();
        Pix->setPixmap(shown);
    });
    ImageList1.insert(DragDrop, QCursor(picture, PicturePx / 2, PicturePx / 2));
    setScreenPointer(DragDrop);
    DropCursorShown = kv::True;
    return false;
}

void frmMinimize::RemoveDragImage() { ImageList1.remove(DragDrop); }

void frmMinimize::Timer1_Timer() {
    kv::Globals &g = kv::G();
    g.NoDropTarget = kv::False;
    if (!g.ItemDragActive) {
        // A tick left over after the release.
        Timer1.setEnabled(false);
        setScreenPointer(QString());
        releaseDragGrab();
        return;
    }
    // A release the drag never saw (another program took the pointer):
    // the drag ends where the pointer is, once two ticks have seen the
    // left button up.
    if ((kvtoolbar::mouseButtons() & platform::button::Left) == 0) {
        if (++m_releaseMissed >= 2) {
            EndItemDrag(int16_t(platform::shiftOf(QGuiApplication::queryKeyboardModifiers())));
            return;
        }
    } else {
        m_releaseMissed = 0;
    }
    frmToolbar *toolbar = loadedToolbar();
    if (!toolbar)
        return;
    QString wanted = NoDrop;
    skipOnError([&] {
        switch (toolbar->WindowAt(platform::inLayout(Korvane2::CursorPos()))) {
        // The item's picture where the release would place it, as the
        // drop handlers find it; "nodrop" where it would change nothing.
        case frmToolbar::ZoneWindow::MenuWindow:
            wanted = kvtoolbar::menuWindow().takesItemDrop() ? DragDrop : NoDrop;
            break;
        case frmToolbar::ZoneWindow::MenuStrip:
            if (!toolbar->Timer2.Enabled()) {
                toolbar->Timer2.setEnabled(true);
                wanted.clear();
                return;
            }
            wanted = toolbar->menuButtonTakesItem(toolbar->dragCurButton()) ? DragDrop : NoDrop;
            break;
        case frmToolbar::ZoneWindow::SingleStrip:
            wanted = toolbar->singleStripTakesItem() ? DragDrop : NoDrop;
            break;
        default:
            wanted = NoDrop;
            g.NoDropTarget = kv::True;
            break;
        }
    });
    if (wanted.isEmpty())
        return;
    const bool showItem = wanted == DragDrop;
    if (showItem != (DropCursorShown != 0) || m_screenPointer == Hand) {
        if (showItem && !ImageList1.contains(DragDrop))
            return; // an item without a picture keeps the pointer it has
        setScreenPointer(wanted);
        DropCursorShown = showItem ? kv::True : kv::False;
    }
}

void frmMinimize::BeginItemDrag() {
    kv::Globals &g = kv::G();
    m_releaseMissed = 0;
    skipOnError([&] {
        if (!m_dragGrab)
            m_dragGrab = std::make_unique<DragGrabWindow>([this](int16_t shift) { EndItemDrag(shift); });
        m_dragGrab->show();
        m_dragGrab->grabMouse();
    });
    QString icon = g.ContextFileName;
    skipOnError([&] { SetDragImage(icon); });
    Timer1.setEnabled(true);
}

void frmMinimize::releaseDragGrab() {
    if (!m_dragGrab)
        return;
    skipOnError([&] {
        m_dragGrab->releaseMouse();
        m_dragGrab->unsetCursor();
        m_dragGrab->hide();
    });
}

void frmMinimize::EndItemDrag(int16_t Shift) {
    kv::Globals &g = kv::G();
    if (!g.ItemDragActive)
        return;
    frmToolbar *toolbar = loadedToolbar();
    setScreenPointer(Wait);
    Timer1.setEnabled(false);
    // The grab goes before the drop: a message the drop shows must take
    // the pointer. The hourglass stands over the program's windows instead.
    releaseDragGrab();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (toolbar) {
        toolbar->Timer2.setEnabled(false);
        skipOnError([&] {
            // One last look at the pointer, as a tracking tick takes it: the
            // button under it and the menu item it highlights.
            toolbar->GetCurButton();
            toolbar->CursorPoint = platform::inLayout(Korvane2::CursorPos());
            switch (toolbar->WindowAt(toolbar->CursorPoint)) {
            case frmToolbar::ZoneWindow::SingleStrip:
                toolbar->DoItemDrag(Shift);
                break;
            case frmToolbar::ZoneWindow::MenuStrip:
                toolbar->DoButtonDrag(Shift);
                break;
            case frmToolbar::ZoneWindow::MenuWindow:
                kvtoolbar::menuWindow().itemDrag(Shift);
                break;
            default:
                break; // dropped nowhere: nothing changes
            }
        });
    }
    QGuiApplication::restoreOverrideCursor();
    g.ItemDragActive = kv::False;
    setScreenPointer(QString());
    RemoveDragImage();
    if (toolbar)
        toolbar->Timer2.setEnabled(true);
}
