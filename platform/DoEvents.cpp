#include "platform/DoEvents.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <vector>

namespace platform {
namespace {
int g_count = 0;
int g_blocks = 0;
// How many PumpScopes live now.
int g_depth = 0;
// The event loop level of the program's outermost loop while it runs; 0
// where none runs (tests, the start before it).
int g_outerLevel = 0;

struct Waiting {
    std::function<void()> work;
    std::function<bool()> whileInside;
};
std::vector<Waiting> g_waiting;

// The turn of the event loop that runs or looks after the waiting works.
QTimer *g_turn = nullptr;

void turn();

void armTurn(int ms) {
    if (!QCoreApplication::instance())
        return;
    if (!g_turn) {
        g_turn = new QTimer(QCoreApplication::instance());
        g_turn->setSingleShot(true);
        QObject::connect(g_turn, &QTimer::timeout, [] { turn(); });
        QObject::connect(g_turn, &QObject::destroyed, [] { g_turn = nullptr; });
    }
    // A turn due sooner is not put off.
    if (g_turn->isActive() && g_turn->remainingTime() <= ms)
        return;
    g_turn->start(ms);
}

bool insideNestedLoop() { return QThread::currentThread()->loopLevel() > g_outerLevel; }

void turn() {
    if (g_waiting.empty())
        return;
    if (!insidePump()) {
        // The outermost loop, with no operation below it.
        std::vector<Waiting> due;
        due.swap(g_waiting);
        for (Waiting &w : due)
            w.work();
        return;
    }
    bool closed = false;
    // A copy: what it closes may let another work be added.
    const std::vector<Waiting> waiting = g_waiting;
    for (const Waiting &w : waiting)
        if (w.whileInside && w.whileInside())
            closed = true;
    if (closed)
        armTurn(0);
    else if (insideNestedLoop())
        armTurn(50);
    // Inside a PumpScope alone: its end arms the next turn.
}

} // namespace

NoEventPump::NoEventPump() { ++g_blocks; }
NoEventPump::~NoEventPump() { --g_blocks; }

PumpScope::PumpScope() { ++g_depth; }
PumpScope::~PumpScope() {
    if (--g_depth == 0 && !g_waiting.empty())
        armTurn(0);
}

bool insidePump() { return g_depth > 0 || insideNestedLoop(); }

void runOutsidePumps(std::function<void()> work, std::function<bool()> whileInside) {
    g_waiting.push_back({std::move(work), std::move(whileInside)});
    armTurn(0);
}

void forgetWaitingWork() {
    g_waiting.clear();
    if (g_turn)
        g_turn->stop();
}

int execOutermostLoop() {
    const int before = g_outerLevel;
    g_outerLevel = QThread::currentThread()->loopLevel() + 1;
    const int status = QApplication::exec();
    g_outerLevel = before;
    return status;
}

void DoEvents() {
    if (g_blocks > 0)
        return;
    ++g_count;
    if (QCoreApplication::instance()) {
        PumpScope pump;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

int doEventsCount() { return g_count; }
void resetDoEventsCount() { g_count = 0; }

} // namespace platform
