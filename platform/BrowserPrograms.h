#pragma once
// Which web browser a program is. Korvane hands web addresses to a chosen
// browser in one of two ways, one for the Mozilla family (Firefox and the
// browsers made from it) and one for every other browser; a program that
// is no browser at all is refused.
//
// A program counts as a browser when its name is one of the well-known
// browsers, or when a desktop entry of the applications folders starts it
// and says it opens web pages (it handles x-scheme-handler/http or https,
// or it stands in the WebBrowser category). An entry vouches only for a
// program its Exec line starts with nothing but options and field codes:
// a launcher in front of a browser ("flatpak run ...") is no browser, as
// the address alone would go to the launcher. The family comes from the
// name table; a browser only known from its desktop entry belongs to the
// others.

#include <QString>

namespace platform {

enum class BrowserFamily { None, Mozilla, Other };

/// The family of a program by its file name alone ("firefox-esr",
/// "/usr/bin/chromium"); None when the name is not a known browser.
BrowserFamily browserFamilyByName(const QString &program);

/// The family of `program`: a program path, a program name on the PATH,
/// or a desktop entry file (".desktop"). Links are followed, so a
/// "x-www-browser" that leads to a browser counts as that browser.
BrowserFamily browserFamily(const QString &program);

/// The program a desktop entry file starts (its Exec line's program), as a
/// full path when it is found on the PATH; "" when the entry names none.
QString desktopEntryProgram(const QString &desktopFile);

} // namespace platform
