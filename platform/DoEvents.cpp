#include "platform/DoEvents.h"

#include <QCoreApplication>

namespace platform {
namespace {
int g_count = 0;
}

void DoEvents() {
    ++g_count;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int doEventsCount() { return g_count; }
void resetDoEventsCount() { g_count = 0; }

} // namespace platform
