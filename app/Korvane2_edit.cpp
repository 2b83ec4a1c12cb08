#include "app/Korvane2_edit.h"

#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "app/SingleButtonSet.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/ShownName.h"
#include "platform/UiServices.h"

#include <algorithm>

namespace fs = platform::fs;
using platform::KvError;

namespace Korvane2 {
namespace {

EditHost *g_host = nullptr;

[[noreturn]] void fail(int number) { throw KvError(number, platform::errorDescription(number)); }

bool keyStartsWith(const QString &key, char16_t letter) {
    return !key.isEmpty() && key.at(0).toUpper() == QChar(letter);
}

// A record's fields as a check of it compares them, blanks at either end
// left out: titles ignoring case, as names are; the icon spec and the
// command (files, folders, folder specs with their patterns) case and all,
// as the file system tells them apart.
bool sameTitle(const QString &a, const QString &b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool samePath(const QString &a, const QString &b) { return a.trimmed() == b.trimmed(); }

// The menu file that a rewrite works on, found whatever the case of its name.
QString existingPath(const QString &path) {
    const int slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return path;
    const QString folder = path.left(slash + 1);
    const QString found = fs::findName(folder, path.mid(slash + 1));
    return found.isEmpty() ? path : folder + found;
}

QString nameOf(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// A rewrite of a menu-button file: a leftover of an earlier failed
// rewrite is dealt with first, then the file is replaced whole (the old
// file stays intact on any failure).
QString prepareRewrite(const QString &contextFile) {
    const QString menusDir = kv::G().MenusDir;
    if (!menusDir.isEmpty())
        RecoverRewriteLeftover(menusDir, contextFile);
    const QString path = existingPath(contextFile);
    if (!fs::exists(path))
        fail(platform::err::FileNotFound);
    return path;
}

void reportError(const std::exception &e) {
    if (const auto *kvError = dynamic_cast<const KvError *>(&e))
        platform::ui().msgBox(platform::withFileAndReason(kvError->Description, *kvError),
                              platform::mb::OKOnly);
    else
        platform::ui().msgBox(QString::fromLocal8Bit(e.what()), platform::mb::OKOnly);
}

// `written` tells whether the files were written with the change, even
// when a redraw after it fails; the strip is redrawn from them either way.
void rebuildSingleButtons(EditHost &host, int16_t op, const QString &file, bool &written) {
    if (op == 0) {
        written = host.DeletePasteSB(file, 0);
        host.SetPicture1();
    } else {
        host.SetPicture1();
        written = host.DeletePasteSB(file, 1);
    }
    host.DoSingleButtons();
    host.AdjustSingleButtons();
    host.AdjustToolbarPosition();
    if (op == 0)
        host.ShowToolbar();
    host.ResetPicture1();
}

} // namespace

void setEditHost(EditHost *host) { g_host = host; }

EditHost &editHost() {
    if (!g_host)
        fail(platform::err::ObjectRequired);
    return *g_host;
}

QString RecoverRewriteLeftover(const QString &menusDir, const QString &rewrittenFile) {
    const QString leftoverName = fs::findName(menusDir, kv::RewriteTempName);
    if (leftoverName.isEmpty())
        return {};
    const QString leftover = fs::join(menusDir, leftoverName);
    const std::optional<QByteArray> bytes = fs::read(leftover);
    if (!bytes)
        return {}; // unreadable: left where it is, untouched
    if (bytes->isEmpty()) {
        fs::remove(leftover);
        return {};
    }
    if (!rewrittenFile.isEmpty() && !fs::exists(existingPath(rewrittenFile))) {
        // The rewrite that failed had moved this very file aside.
        return fs::rename(leftover, rewrittenFile) ? nameOf(rewrittenFile) : QString();
    }
    for (const QString &name : kv::menuFiles(menusDir, kv::MnuExt)) {
        if (fs::read(fs::join(menusDir, name)).value_or(QByteArray()) == *bytes) {
            fs::remove(leftover); // an exact copy of a menu that is in place
            return {};
        }
    }
    // The only copy of a menu whose file is gone or was cut short: keep it
    // as a menu button of its own, which the user can see and delete. With
    // no name left for it, it stays where it is.
    const QString kept = kv::menuFileName(kv::nextMenuFileNumber(menusDir, kv::MnuExt), kv::MnuExt);
    if (kept.isEmpty())
        return {};
    return fs::rename(leftover, fs::join(menusDir, kept)) ? kept : QString();
}

int MenuRoom(qsizetype records) {
    return int(std::clamp<qsizetype>(kv::MaxRecords - records, 0, kv::MaxRecords));
}

QString PathTooLongMessage(const QString &iconSpec, const QString &command, const QString &outcome) {
    const QString tooLong = !kv::fitsField(command, kv::ExeWidth)     ? command
                            : !kv::fitsField(iconSpec, kv::NameWidth) ? iconSpec
                                                                      : QString();
    if (tooLong.isEmpty())
        return {};
    return QStringLiteral("The path \"%1\" is too long to be kept in a menu item. %2")
        .arg(platform::shownName(tooLong), outcome);
}

// The limit is told in items, as the menu shows them: its button's own
// record is no item.
QString FullMenuText(const QString &title, int room) {
    if (room > 0)
        return QStringLiteral(
                   "The menu \"%1\" has room for only %2 more %3: a menu holds at most %4 items, so "
                   "none of the files was added.")
            .arg(title)
            .arg(room)
            .arg(room == 1 ? QStringLiteral("item") : QStringLiteral("items"))
            .arg(kv::MaxMenuItems);
    return QStringLiteral("The menu \"%1\" is full: a menu holds at most %2 items, so nothing more can be "
                          "added to it.")
        .arg(title)
        .arg(kv::MaxMenuItems);
}

QString FullMenuMessage(const QString &menuFile, int room) {
    const std::optional<kv::MenuRecord> title = kv::readRecord(existingPath(menuFile), 1);
    QString name = title ? title->FileTitle.trimmed() : QString();
    if (name.isEmpty())
        name = nameOf(menuFile);
    return FullMenuText(name, room);
}

namespace {

// Whether record `record` of the menu file `path` holds the title, icon
// and command given.
bool recordHolds(const QString &path, int record, const QString &title, const QString &icon,
                 const QString &exe) {
    const std::optional<kv::MenuRecord> r = kv::readRecord(path, record);
    if (!r || !sameTitle(r->FileTitle, title))
        return false;
    if (samePath(r->FileName, icon) && samePath(r->FileExe, exe))
        return true;
    // A special-folder item names its folder and itself (its title as it
    // was taken) while it is carried.
    bool numericIcon = false;
    (void)r->FileName.trimmed().toInt(&numericIcon);
    if (!numericIcon || !r->FileExe.trimmed().startsWith(QLatin1String("CSIDL_"), Qt::CaseInsensitive))
        return false;
    const QString carried = r->FileExe.trimmed() + u'\\' + title.trimmed();
    return samePath(icon, carried) && samePath(exe, carried);
}

} // namespace

bool ItemStillThere(const kv::ContextItem &item) {
    const QString path = existingPath(item.file);
    if (item.record <= kv::ListedItemBase)
        return recordHolds(path, item.record, item.title, item.icon, item.exe);
    // A listed item has no record of its own: its number names the folder
    // entry that listed it, and that record must still be the entry as the
    // menu read it. Whether the record there lists the item would not do:
    // another entry of the same folder (another pattern, other options)
    // lists many of the same files. A file past the record limit lists no
    // folders.
    const kv::MenuRecord &entry = item.entry;
    if (entry.FileExe.trimmed().isEmpty() || kv::recordCount(path) > kv::MaxRecords)
        return false;
    return recordHolds(path, item.record - kv::ListedItemBase, entry.FileTitle, entry.FileName,
                       entry.FileExe);
}

void DeleteItem(int16_t NoConfirm) {
    kv::Globals &g = kv::G();
    platform::skipOnError([] { editHost().FocusToolbar(); });
    if (g.ItemDragActive == 0 && NoConfirm == 0) {
        const QString prompt =
            keyStartsWith(g.ContextKey, u'B')
                ? QStringLiteral("You have selected to delete the button \"%1\" and all items in its menu. "
                                 "Do you want to continue ?")
                      .arg(g.ContextTitle)
                : QStringLiteral("Continue deleting the item \"%1\"").arg(g.ContextTitle);
        if (platform::ui().msgBox(prompt, platform::mb::YesNo | platform::mb::Critical) != platform::mb::Yes)
            return;
    }
    try {
        EditHost &host = editHost();
        host.RestoreFromTaskbar();
        platform::DoEvents();

        if (IsSingleButtonKey(g.ContextKey)) {
            bool written = false;
            rebuildSingleButtons(host, 0, g.ContextFile, written);
            return;
        }
        if (keyStartsWith(g.ContextKey, u'B')) {
            kv::MenusLock lock(kv::menusLockFolder(g.ContextFile));
            const QString path = existingPath(g.ContextFile);
            if (!fs::exists(path))
                fail(platform::err::FileNotFound);
            if (!fs::remove(path))
                throw platform::fileFailure(platform::err::PermissionDenied, path);
            lock.unlock();
            host.InitNewButtons();
            return;
        }
        if (!keyStartsWith(g.ContextKey, u'F'))
            return;
        // An item listed from a folder stays in its folder when dragged away.
        if (g.ContextRecord > kv::ListedItemBase && g.ItemDragActive != 0)
            return;

        // The record must still be the item the menu showed: the file may
        // have been changed since the menu was built. A listed folder item
        // has no record here to remove. The check and the removal hold the
        // folder's lock between them.
        kv::MenusLock lock(kv::menusLockFolder(g.ContextFile));
        if (g.ContextRecord > kv::ListedItemBase || !ItemStillThere(kv::contextItem())) {
            lock.unlock();
            platform::ui().msgBox(RecordMismatchMessage, platform::mb::OKOnly | platform::mb::Information);
            return;
        }
        const QString path = prepareRewrite(g.ContextFile);
        if (!kv::removeRecord(path, g.ContextRecord))
            throw platform::writeFailure(path);
        lock.unlock();

        if (g.ItemDragActive != 0)
            host.RemoveQMenu(g.ContextKey);
        else
            host.RefreshMenu(g.ContextKey);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

bool PasteItem() {
    kv::Globals &g = kv::G();
    // Stored stays stored when a redraw or a refresh after it fails.
    bool stored = false;
    try {
        if (const QString tooLong = PathTooLongMessage(g.ClipFileName, g.ClipFileExe); !tooLong.isEmpty()) {
            platform::ui().msgBox(tooLong, platform::mb::OKOnly | platform::mb::Exclamation);
            return false;
        }
        EditHost &host = editHost();
        if (IsSingleButtonKey(g.ContextKey)) {
            rebuildSingleButtons(host, 1, g.ContextFile, stored);
            return stored;
        }
        // An item listed from a folder: the new item goes in front of the
        // folder entry whose listing held it.
        const int target =
            g.ContextRecord > kv::ListedItemBase ? g.ContextRecord - kv::ListedItemBase : g.ContextRecord;
        // The count and the insertion hold the folder's lock between them.
        kv::MenusLock lock(kv::menusLockFolder(g.ContextFile));
        const QString path = prepareRewrite(g.ContextFile);
        // The folder entry the item's number names must still be the one
        // that listed it: the file may have changed since the menu was built.
        if (g.ContextRecord > kv::ListedItemBase && !ItemStillThere(kv::contextItem())) {
            lock.unlock();
            platform::ui().msgBox(ModifyMismatchMessage, platform::mb::OKOnly | platform::mb::Information);
            return false;
        }
        const int count = kv::recordCount(path);
        // A target past the file's last record takes nothing.
        if (target >= 1 && target <= count) {
            const kv::MenuRecord clip{g.ClipTitle, g.ClipFileName, g.ClipFileExe};
            // A full menu takes no more records: no file operation failed.
            if (MenuRoom(count) < 1) {
                const QString full = FullMenuMessage(path);
                lock.unlock();
                platform::ui().msgBox(full, platform::mb::OKOnly | platform::mb::Exclamation);
                return false;
            }
            if (!kv::insertRecord(path, target, clip))
                throw platform::writeFailure(path);
            stored = true;
        }
        lock.unlock();
        if (g.ItemDragActive == 0)
            host.RefreshMenu(g.ContextKey);
    } catch (const std::exception &e) {
        reportError(e);
    }
    return stored;
}

} // namespace Korvane2
