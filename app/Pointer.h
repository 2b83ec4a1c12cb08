#pragma once
// The pointer's place on the desktop, read and set in one place so that
// tests can stand in for the display's pointer.

#include <QPoint>
#include <optional>

namespace Korvane2 {

/// Where the pointer is, in screen pixels. The desktop's pointer unless a
/// test set a position.
QPoint CursorPos();
void setCursorPosForTest(const std::optional<QPoint> &pos);
/// Puts the pointer at a screen point (pixels); under a test's position,
/// moves that position.
void SetCursorPos(const QPoint &pos);

} // namespace Korvane2
