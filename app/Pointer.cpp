/*
 * Pointer reads and moves go to the test position while one is set, and to the desktop's pointer
 * through QCursor otherwise.
 */
#include "app/Pointer.h"

#include <QCursor>

namespace Korvane2 {

namespace {
std::optional<QPoint> g_cursorForTest;
} // namespace

QPoint CursorPos() { return g_cursorForTest ? *g_cursorForTest : QCursor::pos(); }
void setCursorPosForTest(const std::optional<QPoint> &pos) { g_cursorForTest = pos; }
void SetCursorPos(const QPoint &pos) {
    if (g_cursorForTest)
        g_cursorForTest = pos;
    else
        QCursor::setPos(pos);
}

} // namespace Korvane2
