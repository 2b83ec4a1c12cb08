/*
 * Builds and runs the right-click pop-up for a menu or toolbar item. DoButtonMenu fills mnuItem
 * from the context item's globals (key, record number, clip, open Customize window, separator
 * above), ShowPopupMenu shows the visible entries, and mnuItem_Click turns the choice's tag into a
 * command through runCommand. The folder commands and Folder Properties re-check that the menu
 * file still holds the records the menu was built from, and each error of a command ends as a
 * message box. The refreshes reach the toolbar through replaceable hooks, which resetHooks sets
 * back to the toolbar's own.
 */
#include "toolbar/frmMinimize_popup.h"

#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "app/WindowEntries.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "toolbar/MenuWindowPort.h"
#include "toolbar/frmToolbar.h"

#include <QWidget>

namespace kvtoolbar {

namespace {

// Both key tests ignore case, so "q1" and "Q1" match alike.
bool keyIs(const QString &key, const char *name) {
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}
bool keyStarts(const QString &key, char letter) {
    return key.startsWith(QLatin1Char(letter), Qt::CaseInsensitive);
}

// The "/" that opens a folder spec's options, -1 when it has none: the
// first "/" of a special folder's spec, the one behind the pattern of a
// path's.
qsizetype optionsSlash(const QString &text) {
    // A path's options follow its wildcard because the path itself may hold "/" separators; for
    // "C:\Docs\*.txt /X" the '*' is at 8 and the first "/" after it at 14, and a path with no '*'
    // or '?' has no options at all.
    if (text.startsWith(QLatin1String("CSIDL_"), Qt::CaseInsensitive))
        return text.indexOf(u'/');
    const qsizetype wildcard = std::max(text.lastIndexOf(u'*'), text.lastIndexOf(u'?'));
    return wildcard < 0 ? -1 : text.indexOf(u'/', wildcard);
}

// A folder spec whose listing is switched off.
bool listingOff(const QString &fileExe) {
    // Listing is off only when the text parses as a folder spec and carries the X option.
    const kv::FolderSpec spec = kv::parseFolderSpec(fileExe);
    return spec.isSpec && spec.has(u'X');
}

// Record n of the context file, or an error naming the file when it is gone.
kv::MenuRecord readContextFile(int n) {
    const kv::Globals &g = kv::G();
    // A missing record throws FileNotFound with the file's name, which mnuItem_Click shows as its
    // message.
    const std::optional<kv::MenuRecord> record = kv::readRecord(g.ContextFile, n);
    if (!record)
        throw platform::KvError(platform::err::FileNotFound,
                                QStringLiteral("The menu entry to change was not found in ") + g.ContextFile);
    return *record;
}

// Record n of the context file becomes the context item.
void setContext(int n, const kv::MenuRecord &record) {
    kv::Globals &g = kv::G();
    g.ContextRecord = int16_t(n);
    g.ContextTitle = record.FileTitle;
    g.ContextFileName = record.FileName;
    g.ContextFileExe = record.FileExe;
}

// Reads record n of the context file into the context item.
void loadContext(int n) { setContext(n, readContextFile(n)); }

// The pop-up acts only on the records it was opened on: the menu file may
// have changed since its menu was built. The context item's own record
// must still hold it; a number above the base names a listed item, never
// a record of the file.
bool contextStillThere() {
    const kv::Globals &g = kv::G();
    // Numbers 1 to ListedItemBase name records of the file; the item must also still be there, so
    // a changed file refuses the command.
    return g.ContextRecord >= 1 && g.ContextRecord <= kv::ListedItemBase &&
           Korvane2::ItemStillThere(kv::contextItem());
}

// The record of the folder entry whose listing shows the context item, a
// listed item, read into `entry`; 0 when that record is no longer the entry
// that listed the item (Korvane2::ItemStillThere: the file changed since
// the menu was built). A record that is gone is an error naming the file.
int listingEntry(kv::MenuRecord &entry) {
    const kv::Globals &g = kv::G();
    // A listed item's number is ListedItemBase plus its folder entry's record, so ListedItemBase +
    // 3 reads record 3; the read comes before the check, so a record that is gone throws rather
    // than returning 0.
    const int n = g.ContextRecord - kv::ListedItemBase;
    if (n < 1)
        return 0;
    entry = readContextFile(n);
    return Korvane2::ItemStillThere(kv::contextItem()) ? n : 0;
}

void refuse(const QString &message) {
    platform::ui().msgBox(message, platform::mb::OKOnly | platform::mb::Information);
}

void writeContext() {
    const kv::Globals &g = kv::G();
    // The context item is written back over its own record number; a failed write throws the
    // file's write failure.
    if (!kv::writeRecord(g.ContextFile, g.ContextRecord,
                         {g.ContextTitle, g.ContextFileName, g.ContextFileExe}))
        throw platform::writeFailure(g.ContextFile);
}

void setClip(const QString &title, const QString &icon, const QString &command) {
    kv::Globals &g = kv::G();
    g.ClipTitle = title;
    g.ClipFileName = icon;
    g.ClipFileExe = command;
}

frmToolbar &toolbar() { return platform::form<frmToolbar>(); }

// Each hook looks up the toolbar form or menu window when it is called, not when the hooks are
// built.
ItemPopup::Hooks toolbarHooks() {
    ItemPopup::Hooks h;
    h.ResetMenu = [] { toolbar().ResetMenu(); };
    h.RefreshMenu = [](const QString &key) { toolbar().RefreshMenu(key); };
    h.RefreshToolbar = [] { toolbar().RefreshToolbar(); };
    h.AddNewButton = [] { toolbar().AddNewButton(); };
    h.DateCommand = [](const QString &tag) { return toolbar().DateMenuCommand(tag); };
    h.StopFocusTimer = [] { menuWindow().setFocusTimer(false); };
    return h;
}

} // namespace

ItemPopup::Hooks &ItemPopup::hooks() {
    static Hooks h = toolbarHooks();
    return h;
}

// Puts back the toolbar hooks after hooks() was given others.
void ItemPopup::resetHooks() { hooks() = toolbarHooks(); }

ItemPopup &itemPopup() {
    static ItemPopup popup;
    return popup;
}

QString withListingOn(const QString &fileExe) {
    const QString text = fileExe.trimmed();
    const qsizetype slash = optionsSlash(text);
    if (slash < 0)
        return text;
    QString options = text.mid(slash + 1);
    const qsizetype x = options.indexOf(u'X', 0, Qt::CaseInsensitive);
    if (x >= 0)
        options.remove(x, 1);
    QString out = (text.left(slash + 1) + options).trimmed();
    if (out.endsWith(u'/')) {
        out.chop(1);
        out = out.trimmed();
    }
    return out;
}

// Text without options gains " /X"; text with options gains " X", so "C:\Docs\*.txt /S" becomes
// "C:\Docs\*.txt /S X".
QString withListingOff(const QString &fileExe) {
    const QString text = fileExe.trimmed();
    return text + (optionsSlash(text) < 0 ? QStringLiteral(" /X") : QStringLiteral(" X"));
}

void ItemPopup::ResetPopupItems() {
    // Entry 0 becomes the "Item" entry; every other entry is cleared, so no earlier menu's rows
    // linger.
    mnuItem[0] = {QStringLiteral("Item"), QString(), true, true, false};
    for (size_t i = 1; i < mnuItem.size(); ++i)
        mnuItem[i] = PopupEntry{};
}

void ItemPopup::DoButtonMenu() {
    ResetPopupItems();
    const kv::Globals &g = kv::G();
    const QString &key = g.ContextKey;
    const int record = g.ContextRecord;
    const bool q1 = keyIs(key, "Q1"), b1 = keyIs(key, "B1");
    const bool fKey = keyStarts(key, 'F'), bKey = keyStarts(key, 'B');
    const bool customize = g.CustomizeOpen != 0;
    const bool listed = record > kv::ListedItemBase;
    const bool clipEmpty = g.ClipFileName.isEmpty() || g.ClipTitle.isEmpty();
    const bool noRecord = record == 0;
    const bool toolbarKey = keyIs(key, "Toolbar");
    // This flag splits the two refresh rows: for a B key "Refresh Menu" is disabled and "Refresh
    // Toolbar" enabled, and for an F key that is not also one of these the reverse holds.
    const bool refreshMenuOff = bKey || keyIs(key, "SingleButtons") || toolbarKey;

    struct Row {
        const char *caption;
        const char *tag;
        bool disabled;
    };
    // Each row's flag is the case that disables it; the 19 rows fill mnuItem[1] to mnuItem[19], so
    // mnuItem needs at least 20 entries. For an F key with a listed record, Cut and Delete are
    // disabled and Close Folder is enabled.
    const Row rows[] = {
        {"Cut Item", "Cut", q1 || noRecord || bKey || customize || (fKey && listed)},
        {"Copy Item", "Copy", q1 || noRecord || bKey || customize},
        {"Paste Item", "Paste", q1 || noRecord || clipEmpty || bKey || customize},
        {"-", "-", false},
        {"Delete Item", "Delete", q1 || b1 || noRecord || customize || (fKey && listed)},
        {"Delete Separator", "DeleteSeparator", customize || !g.SeparatorAbove || !fKey},
        {"-", "", false},
        {"Add Button", "AddButton", fKey || q1 || customize},
        {"Insert Menu Item", "MenuItem", !fKey || q1 || customize},
        {"Insert Separator", "Separator",
         !fKey || q1 || customize || g.SeparatorAbove || record == 2 || record == kv::ListedItemBase + 2},
        {"-", "", false},
        {"Refresh Toolbar", "RefreshToolbar", (fKey || q1) && !refreshMenuOff},
        {"Refresh Menu", "RefreshMenu", refreshMenuOff},
        {"-", "", false},
        {"Open Folder", "OpenFolder", !(fKey && listingOff(g.ContextFileExe))},
        {"Close Folder", "CloseFolder", !(fKey && listed)},
        {"-", "", false},
        {"Properties", "Properties", q1 || b1 || toolbarKey || customize},
        {"Folder Properties", "FolderProperties",
         q1 || b1 || toolbarKey || customize || record < kv::ListedItemBase},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        PopupEntry &e = mnuItem[i + 1];
        e.Caption = QString::fromLatin1(rows[i].caption);
        e.Tag = QString::fromLatin1(rows[i].tag);
        e.Visible = true;
        e.Enabled = !rows[i].disabled;
    }
    // Entry 0 is hidden once the rows are filled, so the pop-up shows only the rows.
    mnuItem[0].Visible = false;
}

void ItemPopup::ShowPopupMenu(QWidget *window, double xTwips, double yTwips) {
    QList<platform::PopupItem> items;
    QList<int> indexes;
    // Only visible entries reach the pop-up; indexes maps each shown position back to its mnuItem
    // index.
    for (size_t i = 0; i < mnuItem.size(); ++i) {
        const PopupEntry &e = mnuItem[i];
        if (!e.Visible)
            continue;
        items.append({e.Caption, e.Enabled, e.Checked});
        indexes.append(int(i));
    }
    // The twips turn into pixels within the window when one is given, and are taken as screen
    // points otherwise.
    QPoint at(platform::twipsToPxX(xTwips), platform::twipsToPxY(yTwips));
    if (window)
        at = window->mapToGlobal(at);
    const int chosen = platform::ui().popupMenu(items, at);
    // A negative answer means nothing was chosen; disabled entries and separators run nothing.
    if (chosen >= 0 && chosen < indexes.size() && items[chosen].enabled && items[chosen].caption != u"-")
        mnuItem_Click(indexes[chosen]);
}

void ItemPopup::mnuItem_Click(int Index) {
    if (Index < 0 || size_t(Index) >= mnuItem.size())
        return;
    const QString tag = mnuItem[size_t(Index)].Tag;
    try {
        // The menu is reset before every command; a KvError is shown with its file and reason, and
        // any other std::exception with its own text.
        if (hooks().ResetMenu)
            hooks().ResetMenu();
        runCommand(tag);
    } catch (const platform::KvError &e) {
        platform::ui().msgBox(platform::withFileAndReason(e.Description, e), platform::mb::OKOnly);
    } catch (const std::exception &e) {
        platform::ui().msgBox(QString::fromUtf8(e.what()), platform::mb::OKOnly);
    }
}

void ItemPopup::runCommand(const QString &tag) {
    kv::Globals &g = kv::G();
    // Tags compare without case; a tag matching none of these goes to the date label's hook.
    const auto is = [&](const char *name) { return keyIs(tag, name); };
    if (is("RefreshMenu")) {
        hooks().RefreshMenu(g.ContextKey);
    } else if (is("RefreshToolbar")) {
        hooks().RefreshToolbar();
    } else if (is("Cut")) {
        setClip(g.ContextTitle, g.ContextFileName, g.ContextFileExe);
        // Cut fills the clip with the context item before DeleteItem(-1); Delete below uses 0 and
        // leaves the clip as it was.
        Korvane2::DeleteItem(-1);
    } else if (is("Copy")) {
        setClip(g.ContextTitle, g.ContextFileName, g.ContextFileExe);
    } else if (is("Paste")) {
        Korvane2::PasteItem();
    } else if (is("Delete")) {
        Korvane2::DeleteItem(0);
    } else if (is("DeleteSeparator")) {
        deleteSeparator();
    } else if (is("AddButton")) {
        hooks().AddNewButton();
    } else if (is("MenuItem") || is("Separator")) {
        // Both inserts paste a preset clip item and empty the clip afterwards, even when the paste
        // throws, so whatever the clip held before is gone either way.
        if (is("MenuItem"))
            setClip(QStringLiteral("New Menu Item"), QStringLiteral("New"), QString());
        else
            setClip(QStringLiteral("Separator"), QStringLiteral("MenuLineSeparator"), QString());
        try {
            Korvane2::PasteItem();
        } catch (...) {
            setClip({}, {}, {});
            throw;
        }
        setClip({}, {}, {});
    } else if (is("OpenFolder")) {
        openFolder();
    } else if (is("CloseFolder")) {
        closeFolder();
    } else if (is("Properties")) {
        openProperties();
    } else if (is("FolderProperties")) {
        kv::MenuRecord entry;
        const int n = listingEntry(entry);
        // 0 means the folder entry no longer matches the menu, so nothing changes and the mismatch
        // message is shown.
        if (n == 0)
            return refuse(Korvane2::ModifyMismatchMessage);
        // The folder entry, not the listed item, becomes the context item that the Properties
        // window opens on.
        setContext(n, entry);
        openProperties();
    } else if (hooks().DateCommand) {
        hooks().DateCommand(tag); // the date label's commands; anything else does nothing
    }
}

void ItemPopup::openFolder() {
    kv::Globals &g = kv::G();
    if (hooks().StopFocusTimer)
        hooks().StopFocusTimer();
    {
        // The check, the read and the write hold the folder's lock between them.
        kv::MenusLock lock(kv::menusLockFolder(g.ContextFile));
        if (!contextStillThere()) {
            // The lock is given up before the message box, so the box never waits with the folder
            // locked.
            lock.unlock();
            return refuse(Korvane2::ModifyMismatchMessage);
        }
        // The record is read again under the lock, so the change is made on the file's present
        // entry, not on the menu's copy.
        loadContext(g.ContextRecord);
        g.ContextFileExe = withListingOn(g.ContextFileExe);
        writeContext();
    }
    // The refresh comes after the lock's scope has ended.
    hooks().RefreshMenu(g.ContextKey);
}

void ItemPopup::closeFolder() {
    kv::Globals &g = kv::G();
    if (hooks().StopFocusTimer)
        hooks().StopFocusTimer();
    {
        kv::MenusLock lock(kv::menusLockFolder(g.ContextFile));
        kv::MenuRecord entry;
        // Close Folder acts on the folder entry that lists the item; any other item gives 0 and is
        // refused.
        const int n = listingEntry(entry);
        if (n == 0) {
            lock.unlock();
            return refuse(Korvane2::ModifyMismatchMessage);
        }
        setContext(n, entry);
        g.ContextFileExe = withListingOff(g.ContextFileExe);
        writeContext();
    }
    hooks().RefreshMenu(g.ContextKey);
}

// The separator above the context item: the record before the item's own,
// or for a listed item the one before its folder entry. It is removed only
// when both still stand where the menu showed them.
void ItemPopup::deleteSeparator() {
    const kv::Globals &g = kv::G();
    kv::MenuRecord entry;
    // below is the item's own record, or its folder entry's for a listed item; 0 when the file no
    // longer matches.
    const int below = g.ContextRecord > kv::ListedItemBase ? listingEntry(entry)
                      : contextStillThere()                ? int(g.ContextRecord)
                                                           : 0;
    // Record 1 has nothing above it, so below must exceed 1; below 5 reads record 4.
    const std::optional<kv::MenuRecord> above =
        below > 1 ? kv::readRecord(g.ContextFile, below - 1) : std::nullopt;
    if (!above || !kv::isSeparator(above->FileName))
        return refuse(Korvane2::RecordMismatchMessage);
    // The separator becomes the context item, and DeleteItem(0) removes it.
    setContext(below - 1, *above);
    Korvane2::DeleteItem(0);
}

void ItemPopup::openProperties() {
    // When the window cannot be opened, an information box says so instead.
    if (!kv::openWindow(QStringLiteral("frmProperties")))
        platform::ui().msgBox(QStringLiteral("The Properties dialog is not available."),
                              platform::mb::Information);
}

} // namespace kvtoolbar
