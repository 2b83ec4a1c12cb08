// The two functions the program binds by name. Their contract: 32-bit
// arguments and results, texts as NUL-terminated buffers the caller owns.
//
//   DoExplorerMenu(owner, path, x, y)
//       the context menu of a file or folder at (x, y), pixels in the owner
//       window's client area; nonzero when a command ran.
//   DoSpecialFolder(owner, folder, mode, x, y, text, item, value)
//       mode 0: writes the folder's listing to the file named by `text`;
//               nonzero when written.
//       mode 1: opens `item`; `text` may hold a file for it (in double
//               quotes) to open; nonzero when started.
//       mode 2: the context menu of `item` at the screen point (x, y).
//       mode 3: stores the item's icon number in *value.
//
//   UseSystemImageList(lookup)
//       called by the program when it loads the library: from then on
//       every icon number the library hands out is the one `lookup` gives,
//       so that both agree on every number, those that live only in the
//       program's memory too (its program folder cannot be written).
#include "kvshell2/Shell2.h"
#include "platform/SystemImageList.h"

#define KVSHELL2_EXPORT extern "C" __attribute__((visibility("default")))

KVSHELL2_EXPORT int32_t DoExplorerMenu(int32_t owner, char *path, int32_t x, int32_t y) {
    return kvshell2::doExplorerMenu(owner, path, x, y);
}

KVSHELL2_EXPORT int32_t DoSpecialFolder(int32_t owner, int32_t folder, int32_t mode, int32_t x, int32_t y,
                                        char *text, char *item, int32_t *value) {
    return kvshell2::doSpecialFolder(owner, folder, mode, x, y, text, item, value);
}

KVSHELL2_EXPORT void UseSystemImageList(platform::iconindex::SharedLookup lookup) {
    platform::iconindex::shareLookup(lookup);
}
