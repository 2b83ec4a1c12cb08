#pragma once
// The special folders by number and by name: the numbers the program, the
// shell-link library and the shell library pass each other, and the
// "CSIDL_" names menu entries store.
//
// Header-only on purpose: the shell libraries link little or nothing of the
// program and must agree with it on every number.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace platform::csidl {

constexpr int32_t Desktop = 0, Programs = 2, Controls = 3, Printers = 4, Personal = 5, Favorites = 6,
                  Startup = 7, Recent = 8, SendTo = 9, BitBucket = 10, StartMenu = 11, DesktopDirectory = 16,
                  Drives = 17, Network = 18, NetHood = 19, Fonts = 20, Templates = 21, CommonStartMenu = 22,
                  CommonPrograms = 23, CommonStartup = 24, CommonDesktopDirectory = 25, AppData = 26,
                  PrintHood = 27;

struct Named {
    const char *name;
    int32_t number;
};

/// Every special folder a menu entry may name.
inline constexpr std::array<Named, 23> Names = {{
    {"CSIDL_DESKTOP", Desktop},
    {"CSIDL_PROGRAMS", Programs},
    {"CSIDL_CONTROLS", Controls},
    {"CSIDL_PRINTERS", Printers},
    {"CSIDL_PERSONAL", Personal},
    {"CSIDL_FAVORITES", Favorites},
    {"CSIDL_STARTUP", Startup},
    {"CSIDL_RECENT", Recent},
    {"CSIDL_SENDTO", SendTo},
    {"CSIDL_BITBUCKET", BitBucket},
    {"CSIDL_STARTMENU", StartMenu},
    {"CSIDL_DESKTOPDIRECTORY", DesktopDirectory},
    {"CSIDL_DRIVES", Drives},
    {"CSIDL_NETWORK", Network},
    {"CSIDL_NETHOOD", NetHood},
    {"CSIDL_FONTS", Fonts},
    {"CSIDL_TEMPLATES", Templates},
    {"CSIDL_COMMON_STARTMENU", CommonStartMenu},
    {"CSIDL_COMMON_PROGRAMS", CommonPrograms},
    {"CSIDL_COMMON_STARTUP", CommonStartup},
    {"CSIDL_COMMON_DESKTOPDIRECTORY", CommonDesktopDirectory},
    {"CSIDL_APPDATA", AppData},
    {"CSIDL_PRINTHOOD", PrintHood},
}};

/// The number of a "CSIDL_" name (the whole text, any case); nothing for
/// any other text.
inline std::optional<int32_t> numberOf(const QString &name) {
    for (const Named &n : Names)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.number;
    return std::nullopt;
}

/// The "CSIDL_" name of a number ("CSIDL_DESKTOP" for 0); "" for a number
/// no special folder has.
inline QString nameOf(int32_t number) {
    for (const Named &n : Names)
        if (n.number == number)
            return QLatin1String(n.name);
    return {};
}

} // namespace platform::csidl
