#pragma once
// The program's binding of the outside shell library KVSHELL2: the library
// is loaded and each function looked up by name at its call, so a missing
// library only fails the call that needs it. Arguments keep the library's
// contract: 32-bit numbers, texts in writable NUL-terminated buffers.

#include <QByteArray>
#include <cstdint>

namespace kv::shell2 {

using DoExplorerMenuFn = int32_t (*)(int32_t owner, char *path, int32_t x, int32_t y);
using DoSpecialFolderFn = int32_t (*)(int32_t owner, int32_t folder, int32_t mode, int32_t x, int32_t y,
                                      char *text, char *item, int32_t *value);

/// The window the library takes for the desktop: the screen itself, so a
/// point given with it is in screen pixels.
constexpr int32_t DesktopWindow = 0;

/// Calls the library's DoExplorerMenu. Throws platform::KvError (53 when
/// the library is missing, 453 when the function is) without calling.
int32_t DoExplorerMenu(int32_t owner, QByteArray &path, int32_t x, int32_t y);
/// Calls the library's DoSpecialFolder; fails as DoExplorerMenu does.
int32_t DoSpecialFolder(int32_t owner, int32_t folder, int32_t mode, int32_t x, int32_t y, QByteArray &text,
                        QByteArray &item, int32_t &value);

/// A test seam: the functions to call in place of the library's; a null
/// function counts as missing from the library.
struct Functions {
    DoExplorerMenuFn explorerMenu = nullptr;
    DoSpecialFolderFn specialFolder = nullptr;
};
void setFunctions(const Functions &functions);
/// Back to the real library.
void resetFunctions();

} // namespace kv::shell2
