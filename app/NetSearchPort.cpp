/*
 * Keeps the installed Net Search port in a file-local pointer; ShowNetSearch throws KvError
 * CannotCreateObject when none is set, and the test double throws its nonzero fail number or else
 * counts the opening.
 */
#include "app/NetSearchPort.h"

#include "platform/KvError.h"

namespace kv {
namespace {
NetSearchPort *g_port = nullptr;
}

NetSearchPort *netSearchPort() { return g_port; }
void setNetSearchPort(NetSearchPort *port) { g_port = port; }

void ShowNetSearch() {
    if (!g_port)
        throw platform::KvError(platform::err::CannotCreateObject,
                                platform::errorDescription(platform::err::CannotCreateObject));
    g_port->showNetSearch();
}

void NetSearchPortDouble::showNetSearch() {
    if (fail)
        throw platform::KvError(fail, platform::errorDescription(fail));
    ++shown;
}

} // namespace kv
