/*
 * Holds the one Globals object, built on the first call to G(), and copies the context item's
 * fields into and out of it.
 */
#include "app/Globals.h"

namespace kv {

Globals &G() {
    static Globals globals;
    return globals;
}

// Every field returns to its declared start value.
void resetGlobals() { G() = Globals{}; }

ContextItem contextItem() {
    const Globals &g = G();
    return {g.ContextTitle, g.ContextFileName, g.ContextFileExe, g.ContextKey,
            g.ContextFile,  g.ContextRecord,   g.ContextEntry};
}

void setContextItem(const ContextItem &item) {
    Globals &g = G();
    g.ContextTitle = item.title;
    g.ContextFileName = item.icon;
    g.ContextFileExe = item.exe;
    g.ContextKey = item.key;
    g.ContextFile = item.file;
    g.ContextRecord = item.record;
    g.ContextEntry = item.entry;
}

} // namespace kv
