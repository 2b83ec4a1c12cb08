// Item icons: resolving an icon spec, the strip of cached icons, and the
// preload that every toolbar build runs, with the clean-up of shortcuts
// no menu names any more.
#include "menus/frmQMenu.h"

#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "app/frmStartup.h"
#include "menus/mFolder.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Twips.h"

#include <QPainter>
#include <QSet>

namespace fs = platform::fs;
using platform::skipOnError;

namespace {

bool isNumber(const QString &s) {
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

const QString IconsToken = QStringLiteral("\\icons\\");
const QString FallbackIcon = QStringLiteral("W95MBX02.ICO");

// The spec with the program's own tokens resolved: "\icons\NAME" into
// the Icons folder (the name found whatever its case), "http" into the
// web-link icon's file.
QString resolveSpec(QString s) {
    const kv::Globals &g = kv::G();
    if (s.startsWith(IconsToken, Qt::CaseInsensitive))
        s = fs::resolve(g.IconsDir, s.mid(IconsToken.size()));
    if (s.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        s = g.WebIconFile;
    return s;
}

} // namespace

// Item 0 and any number past the last label are ignored, so callers may pass the highlighted item
// as it stands.
void frmQMenu::DrawItemIcon(const QString &iconSpec, int item) {
    if (item < 1 || item >= Lbl.size())
        return;
    const kvmenus::MenuIconSource &source = kvmenus::menuIconSource();
    const platform::ScreenMetrics &sm = platform::screenMetrics();
    const int tx = sm.twipsPerPixelX, ty = sm.twipsPerPixelY;
    const kvmenus::VLabel &label = Lbl[item];

    QString s = iconSpec.trimmed();
    // A special item is drawn by its special folder's index, or 0 when no lookup is set, so it
    // takes the numbered path further down.
    if (kv::parseSpecialItem(s).hasItem)
        s = QString::number(source.specialFolderIndex ? source.specialFolderIndex(s) : 0);
    s = resolveSpec(s);

    // The icon starts one pixel above the label when a pixel is 14 twips or more, else one pixel
    // below: at 15 twips per pixel a label at Top 300 gives 285.
    const double iconTop = ty >= 14 ? label.Top - ty : label.Top + ty;
    // The circle is no picture but a shape, 5 by 5 pixels and centred on the label's middle; with
    // 15 twips per pixel and label.Left 600 it is 75 twips wide and its Left is 600 / 2.5 - 37.5 =
    // 202.5.
    if (s.compare(QLatin1String("xCircle"), Qt::CaseInsensitive) == 0) {
        shpCircle.Width = 5.0 * tx;
        shpCircle.Height = 5.0 * ty;
        shpCircle.Left = label.Left / 2.5 - shpCircle.Width / 2;
        shpCircle.Top = label.Top + label.Height / 2 - shpCircle.Height / 2;
        shpCircle.Visible = true;
        update();
        return;
    }
    if (m_canvas.isNull())
        return;
    QPainter p(&m_canvas);
    // Twips become canvas pixels with half-even rounding: 285 twips at 15 per pixel is row 19.
    const int x = 2, y = platform::roundHalfEven(iconTop / ty);
    // An empty spec paints the band from the icon's top to half the item gap below the label in
    // the button colour, which wipes an earlier icon; it counts as no icon drawn.
    if (s.isEmpty()) {
        const double bottom = label.Top + label.Height + ItemGap / 2;
        p.fillRect(QRect(0, y, m_canvas.width(), platform::roundHalfEven(bottom / ty) - y),
                   color(QPalette::Button));
        return;
    }
    if (s.startsWith(QLatin1String("imgIcons"), Qt::CaseInsensitive) ||
        s.compare(QLatin1String("new"), Qt::CaseInsensitive) == 0) {
        // Past the prefix, mid(9) also drops the one character after "imgIcons"; "new" is its own
        // key. These program pictures are drawn at their own size, not scaled to IconPx.
        const QString key =
            s.compare(QLatin1String("new"), Qt::CaseInsensitive) == 0 ? s : s.mid(9).trimmed();
        const QImage picture = kvmenus::ProgramPicture(key);
        if (!picture.isNull()) {
            p.drawImage(x, y, picture);
            ++IconsDrawn;
        }
        return;
    }

    // From the shell, through the cache.
    const bool number = isNumber(s);
    const QString key = Korvane2::GetIconKey(s);
    // A number never goes through the file cache; a key whose cell comes back null falls through
    // to a fresh fetch from the shell.
    if (!number) {
        if (auto it = Icons.IconFileCache.constFind(key); it != Icons.IconFileCache.cend()) {
            const QImage cell = Icons.cellAt(*it);
            if (!cell.isNull()) {
                p.drawImage(x, y, cell);
                ++IconsDrawn;
                return;
            }
        }
    }
    int index = -1;
    QImage picture;
    if (number) {
        index = s.toInt();
        // The first fetch runs with SysImageList at 1; only a null picture retries, with 0, and
        // that value stays set afterwards.
        SysImageList = 1;
        if (source.image)
            picture = source.image(index);
        if (picture.isNull() && source.image) {
            SysImageList = 0; // fetched again once
            picture = source.image(index);
        }
    } else if (source.indexForPath) {
        index = source.indexForPath(s);
        if (index >= 0 && source.image)
            picture = source.image(index);
    }
    if (picture.isNull()) {
        // The shell has no icon: the program's fallback, never cached.
        const QString fallback = fs::resolve(kv::G().IconsDir, FallbackIcon);
        const int fallbackIndex = source.indexForPath ? source.indexForPath(fallback) : -1;
        const QImage f = fallbackIndex >= 0 && source.image ? source.image(fallbackIndex) : QImage();
        if (!f.isNull()) {
            p.drawImage(QRect(x, y, kvmenus::IconPx, kvmenus::IconPx), f);
            ++IconsDrawn;
        }
        return;
    }
    // Shell icons are scaled to an IconPx square, whatever size the source returns.
    p.drawImage(QRect(x, y, kvmenus::IconPx, kvmenus::IconPx), picture);
    ++IconsDrawn;
    // Only an icon that many files share (a document type's) is kept.
    if (!number && key.compare(s, Qt::CaseInsensitive) != 0)
        Icons.store(key, index, picture, color(QPalette::Button));
}

// Special items are not cached; the lowered copy serves only to spot the program's tokens.
void frmQMenu::CacheItemIcon(const QString &iconSpec) {
    if (kv::parseSpecialItem(iconSpec).isSpecial)
        return;
    QString s = iconSpec.trimmed().toLower();
    // The program's tokens; a path keeps its own case, Linux names are
    // case-sensitive.
    s = resolveSpec(s.startsWith(IconsToken) || s == QLatin1String("http") ? s : iconSpec.trimmed());
    // A separator and the "new" picture have no shell icon to cache.
    if (s.isEmpty() || s.compare(QLatin1String("new"), Qt::CaseInsensitive) == 0 ||
        s.compare(QLatin1String("menulineseparator"), Qt::CaseInsensitive) == 0)
        return;
    const QString key = Korvane2::GetIconKey(s);
    // Each key is fetched once per preload, since InitIcons empties the cache before it starts.
    if (Icons.IconFileCache.contains(key))
        return;
    const kvmenus::MenuIconSource &source = kvmenus::menuIconSource();
    const int index = source.indexForPath ? source.indexForPath(s) : -1;
    if (index < 0)
        return;
    // An index already held in IconIndexCache is not fetched again; store is then called with a
    // null picture for the new key.
    const QString ikey = QStringLiteral("i") + QString::number(index);
    const QImage picture =
        Icons.IconIndexCache.contains(ikey) || !source.image ? QImage() : source.image(index);
    Icons.store(key, index, picture, color(QPalette::Button));
}

void frmQMenu::InitIcons() {
    kv::Globals &g = kv::G();
    // When the preload is skipped, the cache keeps whatever an earlier build put in it.
    if (g.SkipIconPreload == kv::True)
        return;
    IconPreloadBusy = true;
    auto &busy = toolbarBusyHook();
    skipOnError([&] {
        if (busy)
            busy(true);
    });
    // The event loop gets a turn before and after the cache is emptied, so other code can run
    // during the preload while IconPreloadBusy is set.
    platform::DoEvents();
    Icons.clear();
    platform::DoEvents();

    skipOnError([&] { CacheItemIcon(fs::join(g.AppDir, QStringLiteral("korvane"))); });

    // The commands that name a shortcut of the ShellLink folder.
    QSet<QString> references;
    bool unreadable = false;
    // The trailing slash keeps a sibling folder from counting: with "/x/links" as the folder,
    // "/x/links2/a" does not contain "/x/links/".
    const QString shellLinkDir = fs::withSlash(g.ShellLinkDir);
    const auto noteReference = [&](const QString &command) {
        if (!shellLinkDir.isEmpty() && command.contains(shellLinkDir, Qt::CaseInsensitive))
            references.insert(command.toLower());
    };

    for (const QString &name : kv::menuFiles(g.MenusDir, kv::MnuExt)) {
        skipOnError([] { ShowForms::ShowStartupProgress(); });
        platform::DoEvents();
        const QString file = fs::join(g.MenusDir, name);
        // A menu file that cannot be read is skipped, but it blocks the shortcut clean-up below,
        // since its references are unknown.
        const std::optional<QByteArray> bytes = fs::read(file, kv::MenuFileLimit);
        if (!bytes) {
            unreadable = true;
            continue;
        }
        const int n = kv::recordCount(file);
        bool hidden = false;
        for (int i = 1; i <= n; ++i) {
            // Records are fixed-size and start at 1: record 3 begins at 2 * RecordSize.
            const qsizetype at = qsizetype(i - 1) * kv::RecordSize;
            const kv::MenuRecord rec = kv::decodeRecord(bytes->mid(at, kv::RecordSize));
            const QString c = rec.FileExe.trimmed();
            if (i == 1 && kv::isHiddenMark(c)) {
                // A hidden button's items are not preloaded; its
                // shortcuts still count as named.
                hidden = true;
                continue;
            }
            noteReference(c);
            if (hidden)
                continue;
            if (!c.contains(u'*')) {
                skipOnError([&] { CacheItemIcon(rec.FileName.trimmed()); });
                continue;
            }
            const kv::FolderSpec spec = kv::parseFolderSpec(c);
            // A command that is no folder spec, names a special folder or carries the X flag shows
            // its own item's icon, not the folder's files.
            if (!spec.isSpec || spec.isSpecial || spec.has(u'X')) {
                skipOnError([&] { CacheItemIcon(rec.FileName.trimmed()); });
                continue;
            }
            skipOnError([&] {
                QStringList folders{spec.folder};
                // The S flag adds one level of subfolders, leaving out those whose names start
                // with a dot.
                if (spec.has(u'S'))
                    for (const QString &sub : fs::list(spec.folder, QStringLiteral("*"), fs::Kind::Folders))
                        if (!sub.startsWith(u'.'))
                            folders << fs::join(spec.folder, sub);
                for (const QString &folder : folders)
                    for (const QString &file : mFolder::ListedNames(folder, spec.pattern))
                        skipOnError([&] { CacheItemIcon(fs::join(folder, file)); });
            });
        }
    }
    skipOnError([&] {
        if (busy)
            busy(false);
    });

    // Shortcuts of the ShellLink folder that nothing names any more. Only
    // shortcut files go, and only when every menu file could be read and
    // no Customize window holds entries not yet saved.
    skipOnError([&] {
        const QStringList links = fs::list(g.ShellLinkDir, QStringLiteral("*") + mFolder::ShortcutExt);
        // When there is nothing to delete, or deleting is not allowed, the button files are not
        // read at all.
        if (links.isEmpty() || unreadable || g.CustomizeOpen == kv::True)
            return;
        // Button files are checked too, since a toolbar button's command may also name a shortcut.
        for (const QString &name : kv::menuFiles(g.MenusDir, kv::BtnExt)) {
            const std::optional<kv::MenuRecord> record = kv::readButtonRecord(fs::join(g.MenusDir, name));
            if (!record) {
                unreadable = true;
                continue;
            }
            noteReference(record->FileExe.trimmed());
        }
        if (unreadable)
            return;
        for (const QString &name : links) {
            const QString path = fs::join(g.ShellLinkDir, name);
            // References were stored lowered, so the path is lowered as well, and a shortcut is
            // kept only when some command is exactly its path.
            if (!references.contains(path.toLower()))
                fs::remove(path);
        }
    });
    IconPreloadBusy = false;
}
