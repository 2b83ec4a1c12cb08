#include "app/Globals.h"

namespace kv {

Globals &G() {
    static Globals globals;
    return globals;
}

void resetGlobals() { G() = Globals{}; }

} // namespace kv
