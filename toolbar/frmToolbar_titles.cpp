// Page titles for dropped web addresses, read from the window captions of
// the desktop (the window manager's client list, _NET_WM_NAME), and the
// test whether a window that mentions bookmarks is a Netscape bookmarks
// window, whose caption gives no page title. Every drop target that takes
// a web link titles it here: the strips, the menus, the Customize tree.
#include "toolbar/PageTitle.h"
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "app/Korvane2_web.h"
#include "platform/DoEvents.h"
#include "platform/KvError.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QFileInfo>

namespace kvtoolbar {

namespace {

bool has(const QString &text, const char *word) {
    return text.contains(QLatin1String(word), Qt::CaseInsensitive);
}

// A caption that can be a browser window's. Besides the two browsers the
// bookmark rules know, the names of the browsers a Linux desktop brings.
bool mentionsBrowser(const QString &caption) {
    for (const char *name : {"Netscape", "Explorer", "Firefox", "Chromium", "Chrome"})
        if (has(caption, name))
            return true;
    return false;
}

QString bookmarkTitleOf(const TitleSources &in) { return in.bookmarkTitle ? in.bookmarkTitle() : QString(); }

} // namespace

QString titleFromCaption(const QString &caption) {
    const qsizetype dash = caption.lastIndexOf(u'-');
    return dash < 0 ? caption : caption.left(dash);
}

ProposedTitle proposePageTitle(const TitleSources &in) {
    ProposedTitle out{QString(), false, 0};
    // The drag's source first, when it is a window of another program that
    // no other window owns.
    const platform::ClientWindow *source = nullptr;
    if (in.source != 0 && !in.own.contains(in.source))
        for (const platform::ClientWindow &w : in.windows)
            if (w.id == in.source)
                source = &w;
    if (source && source->transient)
        source = nullptr;
    if (!source) {
        out.forgetSource = true;
    } else if (const QString caption = Korvane2::TrimAtNull(source->title).trimmed(); !caption.isEmpty()) {
        if (has(caption, "bookmarks") && !has(caption, "Netscape") && !has(caption, "Explorer")) {
            out.title = bookmarkTitleOf(in);
            if (!out.title.isEmpty())
                return out;
        }
        if (caption.contains(u'-')) {
            out.title = titleFromCaption(caption);
            return out;
        }
        out.title = caption;
        out.forgetSource = true;
        return out;
    }

    // The window search: with a Netscape browser a first pass only looks
    // for its bookmarks window; then browser windows; then every window.
    bool skipCaptions = in.netscapeBrowser, allWindows = false, bookmarkChecked = false;
    for (;;) {
        ++out.passes;
        for (const platform::ClientWindow &w : in.windows) {
            if (!w.visible || w.transient || w.iconic || in.own.contains(w.id))
                continue;
            const QString c = Korvane2::TrimAtNull(w.title).trimmed();
            if (c.isEmpty() || c.compare(QLatin1String("Korvane"), Qt::CaseInsensitive) == 0)
                continue;
            if (!bookmarkChecked && has(c, "bookmarks")) {
                bookmarkChecked = true;
                if (in.isBookmarksWindow && in.isBookmarksWindow(w.id)) {
                    out.title = bookmarkTitleOf(in);
                    if (!out.title.isEmpty())
                        return out;
                }
            }
            if (!allWindows && !mentionsBrowser(c))
                continue;
            if (!skipCaptions && c.contains(u'-')) {
                out.title = titleFromCaption(c);
                return out;
            }
        }
        if (skipCaptions)
            skipCaptions = false;
        else if (!allWindows)
            allWindows = true;
        else
            return out;
    }
}

bool netscapeWindowBesides(const QList<platform::ClientWindow> &windows, quint32 except) {
    for (const platform::ClientWindow &w : windows) {
        // A minimised window is unmapped here, yet it still counts.
        if ((!w.visible && !w.iconic) || w.transient || w.id == except)
            continue;
        const QString c = Korvane2::TrimAtNull(w.title);
        if (!c.isEmpty() && has(c, "Netscape"))
            return true;
    }
    return false;
}

} // namespace kvtoolbar

int16_t frmToolbar::IsBookmarksWindow(quint32 w) {
    kv::Globals &g = kv::G();
    bool answer = false;
    platform::skipOnError([&] {
        if (g.NetscapeState == 2)
            return;
        if (g.NetscapeState == 0) {
            QString value;
            if (Korvane2::ReadRegistryValue(platform::hkey::LocalMachine,
                                            QStringLiteral("SOFTWARE\\Netscape\\Netscape Navigator"),
                                            QString(), value)) {
                g.NetscapeState = 1;
            } else {
                QString program;
                if (Korvane2::AskHtmlProgram(program) > 32 && !Korvane2::IsNetscapeProgram(program)) {
                    // Another browser opens web pages: settled for the run.
                    g.NetscapeState = 2;
                    return;
                }
            }
        }
        answer = kvtoolbar::netscapeWindowBesides(platform::desktopWindows().clientWindows(), w);
    });
    return answer ? kv::True : kv::False;
}

QString frmToolbar::WindowTitle(QString URL) {
    kv::Globals &g = kv::G();
    // Called from drop handlers while the drag's source waits.
    const platform::NoEventPump noPump;
    kvtoolbar::ProposedTitle result;
    platform::skipOnError([&] {
        if (g.BrowserDdeService.trimmed().isEmpty())
            Korvane2::FindDefaultBrowser();
        kvtoolbar::TitleSources in;
        in.netscapeBrowser =
            g.BrowserDdeService.compare(QLatin1String("NSShell"), Qt::CaseInsensitive) == 0 ||
            g.BrowserDdeService.compare(QLatin1String("Netscape"), Qt::CaseInsensitive) == 0;
        in.source = g.DragSourceKnown ? g.DragSourceWindow.toUInt() : 0;
        // Every window of the program, the toolbar among them.
        for (const QWidget *w : QApplication::topLevelWidgets())
            if (w->internalWinId())
                in.own.insert(quint32(w->internalWinId()));
        in.bookmarkTitle = [&URL] { return Korvane2::GetBookmarkTitle(URL); };
        in.isBookmarksWindow = [](quint32 w) { return IsBookmarksWindow(w) != 0; };
        in.windows = platform::desktopWindows().clientWindows();
        result = kvtoolbar::proposePageTitle(in);
    });
    if (result.forgetSource)
        g.DragSourceWindow = QStringLiteral("0");
    g.DragSourceKnown = kv::False;
    return result.title;
}

QString frmToolbar::DroppedLinkTitle(const kv::DropData &data) {
    QString title = WindowTitle(data.link).trimmed();
    if (title.isEmpty())
        title = data.linkTitle;
    return title;
}
