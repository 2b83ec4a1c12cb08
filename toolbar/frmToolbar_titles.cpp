// Page titles for dropped web addresses, read from the window captions of
// the desktop (the window manager's client list, _NET_WM_NAME).
#include "toolbar/PageTitle.h"
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "platform/KvError.h"

namespace kvtoolbar {

namespace {

bool mentionsBrowser(const QString &caption) {
    for (const char *name : {"Netscape", "Explorer", "Firefox", "Chromium", "Chrome"})
        if (caption.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QString titleFromCaption(const QString &caption) {
    const qsizetype dash = caption.lastIndexOf(u'-');
    return dash < 0 ? caption : caption.left(dash);
}

QString proposePageTitle(const QList<platform::ClientWindow> &windows, quint32 source,
                         const QSet<quint32> &own) {
    if (source != 0 && !own.contains(source)) {
        for (const platform::ClientWindow &w : windows) {
            if (w.id != source || w.transient)
                continue;
            const QString caption = w.title.trimmed();
            if (!caption.isEmpty())
                return titleFromCaption(caption);
        }
    }
    for (const bool browsersOnly : {true, false}) {
        for (const platform::ClientWindow &w : windows) {
            const QString caption = w.title.trimmed();
            if (!w.visible || w.transient || w.iconic || own.contains(w.id) || caption.isEmpty() ||
                caption.compare(QLatin1String("Korvane"), Qt::CaseInsensitive) == 0)
                continue;
            if (browsersOnly && !mentionsBrowser(caption))
                continue;
            if (caption.contains(u'-'))
                return titleFromCaption(caption);
        }
    }
    return {};
}

} // namespace kvtoolbar

QString frmToolbar::WindowTitle(QString URL) {
    (void)URL; // the title comes from the screen, not from the address
    kv::Globals &g = kv::G();
    QString title;
    platform::skipOnError([&] {
        const quint32 source = g.DragSourceKnown ? g.DragSourceWindow.toUInt() : 0;
        QSet<quint32> own{quint32(internalWinId())};
        title = kvtoolbar::proposePageTitle(platform::desktopWindows().clientWindows(), source, own);
    });
    g.DragSourceKnown = kv::False;
    return title;
}
