#pragma once
// Korvane gives a window's size as its outer size, frame and caption
// included; Qt sizes the client area inside the window manager's frame.

#include "platform/Twips.h"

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

} // namespace kvnetsearch
