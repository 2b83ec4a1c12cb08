#pragma once
// The program's icon: the splash screen shows it, and the minimised-mode
// window stands in the taskbar with it.

#include <QIcon>
#include <QPixmap>

namespace Korvane2 {

/// The icon drawn at `sizePx` square.
QPixmap ProgramPixmap(int sizePx);
/// The icon at the sizes a taskbar and a window frame ask for.
QIcon ProgramIcon();

} // namespace Korvane2
