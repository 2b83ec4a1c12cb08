// The toolbar's two targets of an item dragged with Ctrl: the single-button
// strip (a new button in front of the one under the pointer, or after the
// last one) and a menu button (the item appended to its menu). The release
// handlers call them while the drag is still under way, with the context
// item naming the source and the clipboard item holding what is written.
//
// A drop moves the item, or copies it when Ctrl alone is held at the
// release. Nothing is written unless the source still stands where the
// drag took it. A move of a menu item or a single button writes the source
// and the target as one set (app/ItemMove.h), so a failure or a kill never
// loses or doubles the item; a failure is reported naming the file.
#include "toolbar/frmToolbar.h"

#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/ItemMove.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "app/Pointer.h"
#include "app/SingleButtonSet.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "toolbar/MenuWindowPort.h"
#include "toolbar/frmMinimize.h"

using platform::skipOnError;

namespace {

constexpr int16_t CtrlAlone = 2;

using kv::ContextItem;

bool isSingleButton(const ContextItem &c) { return Korvane2::IsSingleButtonKey(c.key); }

bool sameFile(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The source still holds the dragged item; when it does not, the user is
// told and nothing is written. A single button taken from a strip whose
// files changed since it was built is told as every writer of the strip
// tells it, and the strip built again.
bool sourceChecked(const ContextItem &s) {
    if (isSingleButton(s) && !Korvane2::SingleButtonsStillAsBuilt())
        return false;
    if (Korvane2::ItemStillThere(s))
        return true;
    Korvane2::ShowDragMismatch(Korvane2::DragSide::Source);
    return false;
}

// The clipboard item fits its record uncut; a path cut short would start
// the wrong thing later.
bool clipFits() {
    const kv::Globals &g = kv::G();
    const QString tooLong = Korvane2::PathTooLongMessage(g.ClipFileName, g.ClipFileExe);
    if (tooLong.isEmpty())
        return true;
    platform::ui().msgBox(tooLong, platform::mb::OKOnly | platform::mb::Exclamation);
    return false;
}

kv::MenuRecord clipRecord() {
    const kv::Globals &g = kv::G();
    return {g.ClipTitle, g.ClipFileName, g.ClipFileExe};
}

// A strip whose files have no name left for one more: the room they leave,
// said as every refusal of more single buttons says it.
QString stripFullMessage() {
    const QString menusDir = kv::G().MenusDir;
    kv::MenusLock lock(menusDir);
    return Korvane2::SingleButtonsLimitMessage(Korvane2::SingleButtonFilesAsShown(menusDir));
}

// A move of `source` to `target` as one write. False when the source is
// not one a move takes, so that the caller copies instead.
bool moveAsOneWrite(const ContextItem &source, const Korvane2::MoveTarget &target, bool *landed) {
    kv::staged::Failure failure;
    *landed = false;
    switch (Korvane2::MoveItem(source, clipRecord(), target, &failure)) {
    case Korvane2::MoveOutcome::Moved:
        *landed = true;
        return true;
    case Korvane2::MoveOutcome::NotHere:
        Korvane2::ShowDragMismatch(Korvane2::DragSide::Source);
        return true;
    case Korvane2::MoveOutcome::TargetChanged:
        Korvane2::ShowDragMismatch(Korvane2::DragSide::Target);
        return true;
    case Korvane2::MoveOutcome::Failed:
        Korvane2::ReportMoveFailure(failure);
        return true;
    case Korvane2::MoveOutcome::Refused:
        // A full menu, or a strip whose files have no name left.
        platform::ui().msgBox(target.kind == Korvane2::MoveTarget::Kind::SingleButton ||
                                      target.kind == Korvane2::MoveTarget::Kind::SingleEnd
                                  ? stripFullMessage()
                                  : Korvane2::FullMenuMessage(target.file),
                              platform::mb::OKOnly | platform::mb::Exclamation);
        return true;
    case Korvane2::MoveOutcome::StripChanged:
        return true; // told, and the strip built again
    case Korvane2::MoveOutcome::NotMovable:
        break;
    }
    return false;
}

void stopDragPointerTimer() {
    if (platform::isLoaded<frmMinimize>())
        platform::form<frmMinimize>().Timer1.setEnabled(false);
}

} // namespace

void frmToolbar::DoItemDrag(int16_t &Shift) {
    kv::Globals &g = kv::G();
    Timer2.setEnabled(false);
    skipOnError([&] { ResetMenu(); });
    skipOnError([] { stopDragPointerTimer(); });
    const ContextItem source = kv::contextItem();
    if (WindowAt(CursorPoint) != ZoneWindow::SingleStrip)
        return;
    // The hit test keeps the button the hover found where no button's band
    // reaches (the pixel where two buttons meet): the drop goes where the
    // tip says.
    skipOnError([&] {
        const double x = platform::pxToTwipsX(CursorPoint.x()) - Left() - picSingleButton->Left();
        picSingleButton_MouseMove(0, 0, float(x), 50.0f);
    });
    if (!g.ItemDragActive)
        return;
    // The drop goes where this strip shows: only while its files are still
    // those it was built from (told otherwise, before anything about the
    // source, and the strip built again).
    if (!Korvane2::SingleButtonsStillAsBuilt()) {
        g.ItemDragActive = kv::False;
        return;
    }
    const bool copy = Shift == CtrlAlone;

    auto rebuildStrip = [&] {
        // The toolbar keeps its right end, as it does when a paste or a
        // delete rebuilds the strip: a move to the end leaves it where it
        // stood.
        skipOnError([&] { SetPicture1(); });
        skipOnError([&] { DoSingleButtons(); });
        skipOnError([&] { AdjustSingleButtons(); });
        skipOnError([&] { picSingleButton->update(); });
        skipOnError([&] { AdjustToolbarPosition(); });
        skipOnError([&] { ResetPicture1(); });
    };
    // A move: out of the source and onto the strip as one write.
    auto moveOnto = [&](const Korvane2::MoveTarget &target) {
        if (copy || !Korvane2::IsMovableSource(source))
            return false;
        bool landed = false;
        if (sourceChecked(source) && clipFits() && moveAsOneWrite(source, target, &landed) && landed) {
            rebuildStrip();
            if (!isSingleButton(source))
                Korvane2::ShowItemMoved(source);
        }
        g.ItemDragActive = kv::False;
        return true;
    };

    if (CurSingleButton == 0) {
        if (moveOnto({Korvane2::MoveTarget::Kind::SingleEnd, {}, 0}))
            return;
        // After the last button, under a number above every existing one;
        // a failed write is told as a drop's is.
        if (sourceChecked(source) && clipFits()) {
            if (addSingleButtons({clipRecord()})) {
                rebuildStrip();
                if (!copy) {
                    // The new file comes after every other one: the
                    // source keeps its name and record.
                    kv::setContextItem(source);
                    Korvane2::DeleteItem(0);
                }
            }
        }
        g.ItemDragActive = kv::False;
        return;
    }

    if (!singleStripTakesItem()) {
        g.ItemDragActive = kv::False;
        return; // dropped on itself
    }
    const int target = CurSingleButton;
    const QString targetFile = SingleButtonFile.value(target);
    if (moveOnto({Korvane2::MoveTarget::Kind::SingleButton, targetFile, 0}))
        return;
    if (!sourceChecked(source)) {
        g.ItemDragActive = kv::False;
        return; // the source is not what it was
    }
    // Where the source stands in the strip before the paste (0: not a
    // single button).
    int sourcePlace = 0;
    if (isSingleButton(source))
        for (int i = 1; i <= g.SingleButtonCount && i < SingleButtonFile.size(); ++i)
            if (sameFile(SingleButtonFile[i], source.file))
                sourcePlace = i;
    const int countBefore = g.SingleButtonCount;

    ContextItem in;
    in.record = 1;
    in.icon = SingleButtonIcon.value(target);
    in.title = SingleButtonTitle.value(target);
    in.exe = SingleButtonExe.value(target);
    in.file = targetFile;
    in.key = Korvane2::SingleButtonsKey;
    kv::setContextItem(in);
    const bool pasted = Korvane2::PasteItem();
    ContextItem after = source;
    after.file = targetFile;
    kv::setContextItem(after);

    if (!copy && pasted && g.SingleButtonCount == countBefore + 1) {
        if (!isSingleButton(source)) {
            kv::setContextItem(source);
            Korvane2::DeleteItem(0);
        } else {
            // The rewrite numbered the files anew in strip order: the source
            // is found by its place, one on when the item went in front of it,
            // and removed only while that file still holds it.
            const int place = sourcePlace == 0 ? 0 : (target < sourcePlace ? sourcePlace + 1 : sourcePlace);
            const QString file =
                place >= 1 && place <= g.SingleButtonCount ? SingleButtonFile.value(place) : QString();
            ContextItem moved = source;
            moved.file = file;
            if (!file.isEmpty() &&
                Korvane2::ItemStillThere({source.title, source.icon, source.exe, {}, file, 1})) {
                kv::setContextItem(moved);
                Korvane2::DeleteItem(0);
            } else {
                Korvane2::ShowDragMismatch(Korvane2::DragSide::Source);
            }
        }
    }
    g.ItemDragActive = kv::False;
}

bool frmToolbar::singleStripTakesItem() const {
    return CurSingleButton == 0 || !sameFile(SingleButtonFile.value(CurSingleButton), kv::contextItem().file);
}

bool frmToolbar::menuButtonTakesItem(int n) const {
    if (n <= 1 || n > MenuButtonCount || n >= lblButton.size())
        return false;
    const QString path = lblButton[n].Tag.trimmed();
    return !path.isEmpty() && path.compare(QLatin1String("QMenu"), Qt::CaseInsensitive) != 0;
}

void frmToolbar::DoButtonDrag(int16_t &Shift) {
    Timer2.setEnabled(false);
    skipOnError([] { stopDragPointerTimer(); });
    const int n = CurButton;
    if (!menuButtonTakesItem(n))
        return;
    const QString path = lblButton[n].Tag.trimmed();
    const ContextItem source = kv::contextItem();
    if (!sourceChecked(source) || !clipFits())
        return;

    // A move is written as one set before the menu opens again, so that a
    // menu dragged within shows without it.
    bool landed = false;
    if (Shift != CtrlAlone &&
        moveAsOneWrite(source, {Korvane2::MoveTarget::Kind::MenuEnd, path, 0}, &landed)) {
        if (landed)
            Korvane2::ShowItemMoved(source);
    } else {
        // The count and the append hold the folder's lock between them.
        kv::MenusLock lock(kv::menusLockFolder(path));
        const int count = kv::recordCount(path);
        const bool appended =
            kv::insertRecord(path, count + 1, clipRecord()) && kv::recordCount(path) == count + 1;
        lock.unlock();
        if (!appended && Korvane2::MenuRoom(count) < 1)
            platform::ui().msgBox(Korvane2::FullMenuMessage(path),
                                  platform::mb::OKOnly | platform::mb::Exclamation);
        else if (!appended)
            kv::reportError(platform::writeFailure(path));
        // The new record comes after every other one: the source keeps its
        // number even in the same menu.
        if (appended && Shift != CtrlAlone) {
            kv::setContextItem(source);
            Korvane2::DeleteItem(0);
        }
    }
    skipOnError([&] { RefreshMenu(QStringLiteral("F") + QString::number(n)); });

    // The pointer to the middle of the button, the menu under its left edge.
    skipOnError([&] {
        const kvtoolbar::StripCell &cell = lblButton[n];
        const QPoint middle(platform::twipsToPxX(Left() + cell.Left + cell.Width / 2.0),
                            platform::twipsToPxY(Height() / 2.0 + Top()));
        Korvane2::SetCursorPos(platform::onDesktop(QRect(middle, QSize(1, 1))).topLeft());
    });
    skipOnError([&] {
        const kvtoolbar::StripCell &cell = lblButton[n];
        kvtoolbar::MenuWindowPort &menu = kvtoolbar::menuWindow();
        menu.move(Left() + cell.Left + platform::screenMetrics().twipsPerPixelX, menu.top());
    });
    Timer2.setEnabled(true);
}
