#pragma once
// Web links: how the user's browser is reached (found once per run and
// kept in the browser state of kv::G()), opening an address, the web-link
// icon file, page titles from the browser's bookmark file, and the small
// registry reader the browser search uses.

#include <QString>
#include <cstdint>

namespace Korvane2 {

// Files in the program folder.
inline const QString OpenUrlIniName = QStringLiteral("openurl.ini");   // the alternative browser
inline const QString HttpIconIniName = QStringLiteral("httpicon.ini"); // the custom web-link icon
inline const QString HttpIconHtmName = QStringLiteral("httpicon.htm"); // default web-link icon source
inline const QString TempHtmlName = QStringLiteral("temphtml.htm");    // asks what opens web pages
inline const QString TempUrlName = QStringLiteral("tempurl.url");      // opens an address as a shortcut

/// Whether the text begins with "http://" or "https://", ignoring case.
bool IsWebAddress(const QString &text);

/// Finds how addresses are opened: by DDE (UseDde 1), through an Internet
/// shortcut (UseUrlFile 1), or not at all (both 0). Skips failing steps.
void FindDefaultBrowser();

/// Opens the address in the browser, searching first when no way is
/// known; shows the browser error when none works. Skips failing steps.
void OpenUrl(const QString &address);

/// The message that no way to the browser works.
void ShowBrowserError();

/// Reads a string value from the registry store. -1 with `result` set
/// when read; 0 with `result` empty when the key or value is missing or
/// longer than the 1024-byte buffer.
int16_t ReadRegistryValue(uint32_t rootKey, const QString &keyPath, const QString &valueName,
                          QString &result);

/// The program that opens web pages: writes the blank page temphtml.htm
/// in the program folder (it stays there), lets pending events run once
/// (platform::DoEvents: not while a drop's handler asks, which holds a
/// platform::NoEventPump), and asks the shell. Returns the shell's code
/// (above 32 when a program was found) with `program` trimmed.
int AskHtmlProgram(QString &program);

/// Whether a program path (as the HTML-program question gives it, cut at a
/// NUL) is Netscape's browser: its file name, with or without ".exe".
bool IsNetscapeProgram(const QString &program);

/// The title of the address in the browser's bookmark file; "" when the
/// file, the address or a title cannot be found.
QString GetBookmarkTitle(const QString &address);

/// Sets WebIconFile: the file named in httpicon.ini when option 12 is on,
/// else httpicon.htm (written when missing). Throws KvError when that file
/// cannot be written.
void InitWebLinkIcon();

} // namespace Korvane2

namespace ShowForms {

/// Writes the one-line blank page "<HTML> </HTML>" CR LF to `path`.
/// Throws platform::KvError when it cannot be written.
void WriteBlankHtml(const QString &path);

} // namespace ShowForms
