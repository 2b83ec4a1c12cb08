// What a click or Enter does with an item: a left click closes the menu
// and starts the item's command (or runs a main-menu command), a right
// click opens the program's item menu or the desktop's context menu.
#include "menus/frmQMenu.h"

#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/Korvane2_launcher.h"
#include "app/Korvane2_main.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "app/MinimizePort.h"
#include "app/Options.h"
#include "app/Pointer.h"
#include "app/ShowForms_contextmenu.h"
#include "app/ShowForms_windows.h"
#include "app/sFolder.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/InputCodes.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

#include <QGuiApplication>

namespace fs = platform::fs;
using platform::skipOnError;

inline const QString EmptyCommandMessage =
    QStringLiteral("Empty string in the File Field. Check your entries in the Customize page.");
inline const QString HelpMissingMessage =
    QStringLiteral("Korvane help file was not found in Korvane folder.");

namespace {

bool isMainMenu(const QString &key) { return key.compare(QLatin1String("Q1"), Qt::CaseInsensitive) == 0; }

bool startsSpecial(const QString &text) {
    return text.startsWith(QLatin1String("CSIDL_"), Qt::CaseInsensitive);
}

// The command an item starts: a folder entry shown unexpanded loses its
// pattern and options from its "*" on, so that its folder opens. A file
// whose own name holds "*" (possible here) is started as it stands.
QString commandToRun(const QString &command) {
    const qsizetype star = command.indexOf(u'*');
    if (star < 0 || fs::exists(command.trimmed()))
        return command.trimmed();
    return command.left(star).trimmed();
}

} // namespace

kv::ContextItem frmQMenu::ItemContext(int i) {
    kv::ContextItem item;
    item.icon = GetIconName(i);
    item.title = Korvane2::UnescapeAmpersands(Lbl.value(i).Caption);
    item.exe = GetExeName(i);
    item.record = GetRecordNum(i);
    item.file = CurMenuFile;
    item.key = CurMenuKey;
    // A listed item's commands act on the folder entry that listed it, and
    // only while its record is still that entry: the item carries the
    // entry as this menu's build read it.
    if (item.record > kv::ListedItemBase)
        item.entry = ListingEntry(item.record - kv::ListedItemBase);
    return item;
}

kv::MenuRecord frmQMenu::ListingEntry(int record) const {
    if (CurFolders)
        for (const kvmenus::clsFolder &f : *CurFolders)
            if (f.Record == record)
                return f.Entry;
    return {};
}

void frmQMenu::Form_MouseDown(int16_t Button, int16_t Shift, float, float) {
    kv::Globals &g = kv::G();
    // Ctrl alone and the left button pick an item up, never in the main menu.
    if (Button != platform::button::Left || Shift != platform::shift::Ctrl || isMainMenu(CurMenuKey) ||
        g.ItemDragActive)
        return;
    const int i = HighlightedItem;
    // Only an item with a record of its own can be carried: a press beside
    // the items, or on a placeholder, starts nothing.
    if (i < 1 || i >= Lbl.size() || !Lbl[i].Enabled || !Shape1.Visible || GetRecordNum(i) < 1)
        return;
    g.ItemDragActive = kv::True;
    kv::setContextItem(ItemContext(i));
    kv::nameListedSpecialItem(g.ContextFileName, g.ContextFileExe, g.ContextTitle);
    g.ClipTitle = g.ContextTitle;
    g.ClipFileName = g.ContextFileName;
    g.ClipFileExe = g.ContextFileExe;
    if (toolbarPort().BeginItemDrag)
        skipOnError([] { toolbarPort().BeginItemDrag(); });
}

void frmQMenu::Form_MouseUp(int16_t Button, int16_t Shift, float X, float Y) {
    // The release that ends an item drag drops the item where the pointer is.
    if (Button == platform::button::Left && kv::G().ItemDragActive) {
        if (toolbarPort().EndItemDrag)
            skipOnError([&] { toolbarPort().EndItemDrag(Shift); });
        return;
    }
    if (!Visible())
        return;
    if (HighlightedItem >= 1 && HighlightedItem < Lbl.size() && !Lbl[HighlightedItem].Enabled)
        return;
    try {
        if (Button == platform::button::Right)
            rightClick(X, Y, Shift);
        else if (Button == platform::button::Left)
            leftClick(X, Y);
    } catch (const std::exception &) {
        // The first failing step ends the handler quietly.
    }
}

void frmQMenu::rightClick(float X, float Y, int16_t Shift) {
    if (HighlightedItem < 1 || HighlightedItem >= Lbl.size())
        return;
    kv::Globals &g = kv::G();
    HighlightHeld = true;
    kv::setContextItem(ItemContext(HighlightedItem));

    const auto programMenu = [&] {
        if (kv::MinimizePort *port = kv::minimizePort()) {
            port->DoButtonMenu();
            port->ShowPopupMenu(this, X, Y);
        }
    };
    if (CurMenuKey.mid(1) == QLatin1String("1")) {
        programMenu();
        return;
    }
    const bool ctrl = (Shift & platform::shift::Ctrl) != 0;
    const bool option19 = Korvane2::OptionOn(19);
    if (option19 != ctrl) {
        // An item listed from a special folder is named by its folder and title.
        kv::nameListedSpecialItem(g.ContextFileName, g.ContextFileExe, g.ContextTitle);
        programMenu();
        return;
    }
    int16_t chosen = 0;
    if (!startsSpecial(g.ContextFileExe)) {
        chosen = ShowForms::ShowItemContextMenu(this, g.ContextFileExe, X, Y);
    } else {
        const qsizetype slash = g.ContextFileExe.indexOf(u'/');
        if (slash >= 0 && g.ContextFileExe.mid(slash).contains(u'X', Qt::CaseInsensitive)) {
            programMenu();
            return;
        }
        const QPoint at = Korvane2::CursorPos();
        chosen = sFolder::OpenSpecialFolderItem(g.ContextFileExe, g.ContextTitle.trimmed(), 2, at.x(), at.y(),
                                                quintptr(winId()), kv::True, QString());
    }
    if (chosen == kv::True && toolbarPort().ResetMenu)
        toolbarPort().ResetMenu();
}

void frmQMenu::leftClick(float X, float Y) {
    if (PointerLeft == 1 || !Shape1.Visible)
        return;
    if (X < 0 || X > Width() || Y < 0 || Y > Height()) {
        unhighlight();
        return;
    }
    int i = itemAtY(Y);
    if (i == 0) {
        unhighlight();
        return;
    }
    if (!Lbl[i].Enabled)
        return;
    const QString command = GetExeName(i);
    const QString title = Korvane2::UnescapeAmpersands(Lbl[i].Caption);
    const QString key = CurMenuKey;
    if (toolbarPort().ResetMenu)
        toolbarPort().ResetMenu();
    platform::DoEvents();
    if (isMainMenu(key)) {
        xMainMenu(int16_t(i));
        return;
    }
    if (command.isEmpty()) {
        platform::ui().msgBox(EmptyCommandMessage, platform::mb::OKOnly | platform::mb::Information);
        return;
    }
    const QString run = commandToRun(command);
    if (startsSpecial(run))
        sFolder::OpenSpecialFolderItem(run, title, 1, 0, 0, 0, kv::False, QString());
    else
        Korvane2::RunItem(run);
}

void frmQMenu::xMainMenu(int16_t z) {
    kv::Globals &g = kv::G();
    if (z == 0)
        z = int16_t(HighlightedItem);
    if (z == 0)
        return;
    const auto enabled = [&](int k) { return k < Lbl.size() && Lbl[k].Enabled; };
    const auto drop = [&] {
        if (toolbarPort().RemoveQMenu)
            toolbarPort().RemoveQMenu(CurMenuKey);
    };
    try {
        Hide();
        platform::DoEvents();
        switch (z) {
        case 1:
            ShowForms::ShowCustomizeWindow();
            break;
        case 2:
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            skipOnError([] {
                if (ShowForms::ToolbarLayout *layout = ShowForms::toolbarLayout())
                    layout->InitNewButtons();
            });
            QGuiApplication::restoreOverrideCursor();
            break;
        case 3:
            ShowForms::ToggleAutoHide();
            drop();
            break;
        case 4: {
            const QString help = fs::findName(g.AppDir, Korvane2::HelpFileName);
            if (help.isEmpty()) {
                platform::ui().msgBox(HelpMissingMessage, platform::mb::OKOnly | platform::mb::Critical);
                return;
            }
            if (!Korvane2::ActivateWindowByTitle(QStringLiteral("Korvane Help")))
                Korvane2::RunItem(fs::join(g.AppDir, help));
            break;
        }
        case 5:
            ShowForms::ShowAboutWindow();
            break;
        case 6:
        case 7:
        case 8:
            if (!enabled(z)) {
                HighlightedItem = KeyPosition = 0;
                return;
            }
            if (z == 8) {
                if (toolbarPort().Minimize)
                    toolbarPort().Minimize();
            } else {
                drop();
                g.FullScreen = z == 7 ? kv::True : kv::False;
                Korvane2::SetOption(14, z == 7);
                if (z == 7) {
                    // Full screen no longer counts as switched on with large icons.
                    Korvane2::SetOption(8, false);
                    ShowForms::MaximizeToolbar();
                } else {
                    ShowForms::RestoreToolbar();
                }
            }
            break;
        case 9:
            if (toolbarPort().Exit)
                toolbarPort().Exit();
            break;
        default:
            break;
        }
        plainCaption(HighlightedItem);
    } catch (const std::exception &) {
        // A failing command ends quietly.
    }
    HighlightedItem = KeyPosition = 0;
}
