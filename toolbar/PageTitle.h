#pragma once
// The title proposed for a dropped web address, from what the desktop
// shows: a browser's window caption is the page title, a hyphen and the
// browser's name.

#include "platform/X11Windows.h"

#include <QList>
#include <QSet>
#include <QString>

namespace kvtoolbar {

/// The text before the last "-" of `caption`, untrimmed; the whole caption
/// when it has no "-".
QString titleFromCaption(const QString &caption);

/// The proposed title. `windows` is the desktop's client list, topmost
/// first; `source` the window the drag came from (0 when unknown); windows
/// in `own` (this program's) never give a title. The source's caption
/// counts first when the source is usable (known, no owner, not ours);
/// else the captions of browser windows, then of every window, give the
/// first title that has a hyphen. Hidden, minimised and transient windows
/// are skipped in the search. "" when nothing gives one.
QString proposePageTitle(const QList<platform::ClientWindow> &windows, quint32 source,
                         const QSet<quint32> &own);

} // namespace kvtoolbar
