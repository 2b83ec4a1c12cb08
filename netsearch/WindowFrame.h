#pragma once
// Korvane gives a window's size as its outer size, frame and caption
// included; Qt sizes the client area inside the window manager's frame.
// Its controls' places were measured in a small font.

#include "platform/Twips.h"

#include <QFont>
#include <QSize>
#include <algorithm>

namespace kvnetsearch {

/// The frame's width on each side of a fixed-size window, in pixels.
constexpr int FrameBorderPx = 3;

/// The client size of a window whose outer size is given in twips.
inline QSize clientSizeFor(double outerWidthTwips, double outerHeightTwips) {
    const platform::ScreenMetrics &m = platform::screenMetrics();
    return QSize(
        std::max(1, platform::twipsToPxX(outerWidthTwips) - 2 * FrameBorderPx),
        std::max(1, platform::twipsToPxY(outerHeightTwips) - m.titleBarHeightPx - 2 * FrameBorderPx));
}

/// The font of the window and its controls: the desktop's font at the
/// size the layout's twips were measured for, so that the eleven printed
/// lines of About's System page and Net Search's labels fit their places.
inline QFont FormFont(QFont base) {
    base.setPointSizeF(8.25);
    return base;
}

} // namespace kvnetsearch
