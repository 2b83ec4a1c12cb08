#pragma once
// The title proposed for a dropped web address, from what the desktop
// shows: a browser's window caption is the page title, a hyphen and the
// browser's name; a bookmarks window gives no title in its caption, so the
// browser's bookmark file is asked instead.

#include "platform/X11Windows.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

namespace kvtoolbar {

/// The text before the last "-" of `caption`, untrimmed; the whole caption
/// when it has no "-".
QString titleFromCaption(const QString &caption);

/// What the title is looked for in.
struct TitleSources {
    /// The desktop's client list, topmost first.
    QList<platform::ClientWindow> windows;
    /// The window the drag came from; 0 when unknown.
    quint32 source = 0;
    /// This program's windows: never the source, never give a title.
    QSet<quint32> own;
    /// The browser is Netscape's: the search starts with a pass that only
    /// looks for its bookmarks window.
    bool netscapeBrowser = false;
    /// The title the bookmark file gives the address ("" when none).
    std::function<QString()> bookmarkTitle;
    /// Whether a window whose caption mentions bookmarks is a Netscape
    /// bookmarks window.
    std::function<bool(quint32 window)> isBookmarksWindow;
};

struct ProposedTitle {
    QString title;             // may be empty and end in a blank: callers trim
    bool forgetSource = false; // the source was unusable or its whole caption was taken
    int passes = 0;            // passes the window search made (0: the source gave the title)
};

/// The proposed title. A usable source (known, in the list, no owner, not
/// ours) with a caption gives it: a bookmarks caption (not Netscape's or
/// Explorer's) the bookmark title if there is one, else the text before
/// the last hyphen, else the whole caption. Otherwise the window search:
/// visible, unowned windows that are not minimised, topmost first; the
/// first with "bookmarks" in its caption gets the bookmarks-window test
/// (once per call); browser windows, then every window, give the first
/// caption with a hyphen.
ProposedTitle proposePageTitle(const TitleSources &in);

/// Whether a window other than `except` mentions "Netscape" in its
/// caption: visible or minimised, unowned, topmost first.
bool netscapeWindowBesides(const QList<platform::ClientWindow> &windows, quint32 except);

} // namespace kvtoolbar
