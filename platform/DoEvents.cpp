#include "platform/DoEvents.h"

#include <QCoreApplication>

namespace platform {
namespace {
int g_count = 0;
int g_blocks = 0;
} // namespace

NoEventPump::NoEventPump() { ++g_blocks; }
NoEventPump::~NoEventPump() { --g_blocks; }

void DoEvents() {
    if (g_blocks > 0)
        return;
    ++g_count;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int doEventsCount() { return g_count; }
void resetDoEventsCount() { g_count = 0; }

} // namespace platform
