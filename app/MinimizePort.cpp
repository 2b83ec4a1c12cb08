/*
 * Keeps the installed MinimizePort in a file-local pointer, unowned.
 */
#include "app/MinimizePort.h"

namespace kv {

namespace {
MinimizePort *g_port = nullptr;
}

MinimizePort *minimizePort() { return g_port; }
void setMinimizePort(MinimizePort *port) { g_port = port; }

} // namespace kv
