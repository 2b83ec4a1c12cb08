#include "app/Kvshell2Binding.h"

#include "app/Globals.h"
#include "platform/KvError.h"
#include "platform/SystemImageList.h"

#include <QFile>
#include <dlfcn.h>
#include <optional>
#include <type_traits>

namespace kv::shell2 {

namespace {

constexpr const char *LibraryFile = "libKVSHELL2.so";

std::optional<Functions> g_override;

// The library as the dynamic loader finds it (the executable's run path
// is its own folder), else in the program folder. Kept loaded once found,
// and handed the program's icon lookup: the library keeps no table of its
// own, so its icon numbers are the program's, also those that live only in
// memory.
void *library() {
    static void *handle = nullptr;
    if (handle)
        return handle;
    handle = dlopen(LibraryFile, RTLD_NOW | RTLD_LOCAL);
    if (!handle && !G().AppDir.isEmpty())
        handle = dlopen(QFile::encodeName(G().AppDir + QLatin1String(LibraryFile)).constData(),
                        RTLD_NOW | RTLD_LOCAL);
    using UseLookupFn = void (*)(platform::iconindex::SharedLookup);
    if (handle)
        if (auto use = reinterpret_cast<UseLookupFn>(dlsym(handle, platform::iconindex::UseLookupSymbol)))
            use(&platform::sharedIconLookup);
    return handle;
}

template <class Fn> Fn bind(const char *name) {
    if (g_override) {
        Fn fn = nullptr;
        if constexpr (std::is_same_v<Fn, DoExplorerMenuFn>)
            fn = g_override->explorerMenu;
        else
            fn = g_override->specialFolder;
        if (!fn)
            throw platform::KvError(
                453, QStringLiteral("Can't find DLL entry point %1 in KVSHELL2").arg(QLatin1String(name)));
        return fn;
    }
    void *lib = library();
    if (!lib)
        throw platform::KvError(platform::err::FileNotFound, QStringLiteral("File not found: KVSHELL2"));
    void *sym = dlsym(lib, name);
    if (!sym)
        throw platform::KvError(
            453, QStringLiteral("Can't find DLL entry point %1 in KVSHELL2").arg(QLatin1String(name)));
    return reinterpret_cast<Fn>(sym);
}

// The buffer as the library gets it: always NUL-terminated.
char *buffer(QByteArray &bytes) {
    if (!bytes.endsWith('\0'))
        bytes.append('\0');
    return bytes.data();
}

} // namespace

int32_t DoExplorerMenu(int32_t owner, QByteArray &path, int32_t x, int32_t y) {
    const auto fn = bind<DoExplorerMenuFn>("DoExplorerMenu");
    return fn(owner, buffer(path), x, y);
}

int32_t DoSpecialFolder(int32_t owner, int32_t folder, int32_t mode, int32_t x, int32_t y, QByteArray &text,
                        QByteArray &item, int32_t &value) {
    const auto fn = bind<DoSpecialFolderFn>("DoSpecialFolder");
    return fn(owner, folder, mode, x, y, buffer(text), buffer(item), &value);
}

void setFunctions(const Functions &functions) { g_override = functions; }
void resetFunctions() { g_override.reset(); }

} // namespace kv::shell2
