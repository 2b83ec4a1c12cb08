#pragma once
// The Customize window's entry: the program installs it at start, so that
// the main menu and the pop-up menus open Customize by its name and the
// program's exit closes it (asking to save a changed tree).

namespace kvcust {

void installCustomizeWindow();

} // namespace kvcust
