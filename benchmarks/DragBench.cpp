// A file manager's selection of 10,000 files dragged across the toolbar's
// single-button strip and across an open menu: the drag comes in, moves
// 25 times, crosses the edge out and back in 0 or 25 times (as a drag
// hovering at a strip's edge does: a leave and an entry each time) and
// leaves the window, which ends it. And dragged over a menu button whose
// menu opens under it, into the menu and back, over to the single buttons
// (the menu closes) and back (it opens again), 1 or 10 times. The source
// hands its data over at every read (the URL list as bytes, parsed anew
// each time), so the baseline is one read of the drag's data: the ratio
// says how many reads a drag costs.
#include "benchmarks/BenchSupport.h"

#include "app/DropData.h"
#include "app/Globals.h"
#include "app/Kvshell2Binding.h"
#include "app/MenuRecord.h"
#include "app/Pointer.h"
#include "kvshell2/Shell2.h"
#include "menus/frmQMenu.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/Twips.h"
#include "toolbar/frmToolbar.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <functional>

namespace {

constexpr int DraggedFiles = 10000;

struct DragDesk {
    QTemporaryDir dir;
    kvbench::QuietUi quiet;
    QMimeData data;
    QString menuFile;

    DragDesk() {
        const QString app = platform::fs::withSlash(dir.path());
        kvbench::makeProgramFolder(app);
        menuFile = app + QStringLiteral("Menus/") + kv::menuFileName(1, kv::MnuExt);
        QVector<kv::MenuRecord> records{{QStringLiteral("Files"), {}, {}}};
        for (int i = 1; i <= 20; ++i)
            records.append({QStringLiteral("Item %1").arg(i), {}, QStringLiteral("/bin/true")});
        kv::writeRecords(menuFile, records);
        kv::writeRecords(app + QStringLiteral("Menus/") + kv::menuFileName(1, QStringLiteral("BTN")),
                         {{QStringLiteral("Button"), {}, QStringLiteral("/bin/true")}});
        kv::resetGlobals();
        kv::Globals &g = kv::G();
        g.AppDir = app;
        g.OptionString = QString(32, u'0');
        g.OptionString[1] = u'1'; // not the first start
        platform::setUiServices(&quiet);
        kv::shell2::setFunctions({kvshell2::doExplorerMenu, kvshell2::doSpecialFolder});
        // The list as a file manager sends it: one escaped address a line.
        QByteArray list;
        for (int i = 0; i < DraggedFiles; ++i)
            list +=
                QUrl::fromLocalFile(app + QStringLiteral("docs/selected file %1.txt").arg(i)).toEncoded() +
                "\r\n";
        data.setData(QStringLiteral("text/uri-list"), list);
    }
    ~DragDesk() {
        kv::dragData().end();
        platform::unloadAllForms();
        kv::shell2::resetFunctions();
        platform::setUiServices(nullptr);
        kv::resetGlobals();
    }

    /// The drag comes in at `at`, moves `steps` times about there, crosses
    /// the edge `crossings` times (out and back in), and leaves `window`
    /// with the button up, which ends it; whether every position was taken.
    bool hover(const std::function<void(QEvent *)> &send, QWindow *window, QPoint at, int steps,
               int crossings) {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        send(&enter);
        bool taken = enter.isAccepted();
        for (int i = 0; i < steps; ++i) {
            QDragMoveEvent move(at + QPoint(i % 3, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            send(&move);
            taken = taken && move.isAccepted();
        }
        for (int i = 0; i < crossings; ++i) {
            QDragLeaveEvent out;
            send(&out);
            QDragEnterEvent back(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            send(&back);
            taken = taken && back.isAccepted();
        }
        QDragLeaveEvent leave;
        send(&leave);
        QDragLeaveEvent gone;
        QCoreApplication::sendEvent(window, &gone);
        return taken;
    }
    /// One read of the drag's data, as a drop handler needs it.
    void readOnce() {
        const kv::DropData d = kv::readDropData(data);
        benchmark::DoNotOptimize(d.files.size());
    }
};

// The toolkit's window of `w`, made when it has none yet.
QWindow *windowOf(QWidget &w) {
    (void)w.winId();
    return w.windowHandle();
}

void run(benchmark::State &state, DragDesk &desk, const std::function<void(QEvent *)> &send, QWindow *window,
         QPoint at) {
    kvbench::RatioTimer t;
    for (auto _ : state) {
        bool taken = false;
        t.measure(state,
                  [&] { taken = desk.hover(send, window, at, int(state.range(0)), int(state.range(1))); });
        t.base([&] { desk.readOnce(); });
        if (!taken) {
            state.SkipWithError("the drag was refused");
            break;
        }
    }
    t.report(state);
}

void BM_DragOverSingleButtons(benchmark::State &state) {
    DragDesk desk;
    frmToolbar &tb = platform::form<frmToolbar>();
    const QPoint free(platform::twipsToPxX(tb.picSingleButton->Width()) - 2, 4);
    run(
        state, desk, [&](QEvent *e) { tb.stripDragEvent(true, e); }, windowOf(tb), free);
}
BENCHMARK(BM_DragOverSingleButtons)
    ->Args({25, 0})
    ->Args({25, 25})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_DragOverMenu(benchmark::State &state) {
    DragDesk desk;
    platform::form<frmToolbar>();
    frmQMenu &m = platform::form<frmQMenu>();
    m.ResetQMenu();
    m.Move(1500, 420);
    m.ShowMenu(QStringLiteral("F2"), desk.menuFile);
    m.ShowNoActivate();
    const QPoint item(platform::twipsToPxX(m.Lbl[3].Left) + 4, platform::twipsToPxY(m.Lbl[3].Top) + 4);
    run(
        state, desk, [&](QEvent *e) { m.menuDragEvent(e); }, windowOf(m), item);
}
BENCHMARK(BM_DragOverMenu)->Args({25, 0})->Args({25, 25})->UseManualTime()->Unit(benchmark::kMillisecond);

// The toolkit's events of the drag at `at` (pixels of `widget`) over the
// window that holds it: an entry where the drag comes from another window,
// then a move. Whether the window took the position.
bool overWindow(QWidget &widget, QPoint at, const QMimeData &data, bool entering) {
    QWidget &window = *widget.window();
    const QPoint inWindow = widget.mapTo(&window, at);
    bool taken = true;
    if (entering) {
        QDragEnterEvent enter(inWindow, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &enter);
        taken = enter.isAccepted();
    }
    QDragMoveEvent move(inWindow, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &move);
    return taken && move.isAccepted();
}

void leaveWindow(QWidget &window) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window.windowHandle(), &leave);
}

// One drag over menu button 2, whose menu opens under it at the tracking
// timer's tick: into the menu and back, then over to the single buttons,
// where the menu closes, and back, where it opens again, range(0) times;
// then off over the single buttons. The program gets round to each leave of
// a window only once the pointer has gone on (back over the window left),
// as while it builds a menu; each drag's start is told, as on X11.
void BM_DragOverMenuButtonAndItsMenu(benchmark::State &state) {
    DragDesk desk;
    kv::DragDataCache::setStartsReportedForTest(true);
    frmToolbar &tb = platform::form<frmToolbar>();
    (void)tb.winId();
    kvtoolbar::zoneProbe().activeWindow = [&tb] { return &tb; };
    // The offscreen platform's own pointer would tell a window that a hidden
    // one uncovers of the pointer's entry: it stays off the program's windows.
    QCursor::setPos(QPoint(-100, -100));
    QCoreApplication::processEvents();
    const QPoint button2(platform::twipsToPxX(tb.lblButton[2].Left + tb.lblButton[2].Width / 2), 4);
    const QPoint single(platform::twipsToPxX((tb.SingleButtonLeft[1] + tb.SingleButtonRight[1]) / 2.0), 4);
    const QPoint onButton2 = tb.picToolbar->mapToGlobal(button2);
    const auto inMenu = [] {
        const frmQMenu &m = platform::form<frmQMenu>();
        return QPoint(platform::twipsToPxX(m.Lbl[1].Left) + 4, platform::twipsToPxY(m.Lbl[1].Top) + 4);
    };
    const auto openUnderTheDrag = [&] {
        Korvane2::setCursorPosForTest(onButton2);
        return overWindow(*tb.picToolbar, button2, desk.data, false) && tb.Timer2.fire() &&
               platform::form<frmQMenu>().isVisible();
    };
    kvbench::RatioTimer t;
    for (auto _ : state) {
        bool taken = true;
        t.measure(state, [&] {
            kv::dragData().dragStarted();
            Korvane2::setCursorPosForTest(onButton2);
            taken = overWindow(*tb.picToolbar, button2, desk.data, true) && openUnderTheDrag();
            for (int i = 0; i < state.range(0); ++i) {
                frmQMenu &menu = platform::form<frmQMenu>();
                leaveWindow(tb);
                taken = overWindow(menu, inMenu(), desk.data, true) && taken;
                Korvane2::setCursorPosForTest(menu.mapToGlobal(inMenu()));
                leaveWindow(menu);
                taken = overWindow(*tb.picToolbar, button2, desk.data, true) && taken;
                taken = overWindow(*tb.picSingleButton, single, desk.data, false) && taken;
                taken = openUnderTheDrag() && taken;
            }
            taken = overWindow(*tb.picSingleButton, single, desk.data, false) && taken;
            leaveWindow(tb);
        });
        t.base([&] { desk.readOnce(); });
        if (!taken) {
            state.SkipWithError("the drag was refused or the menu did not open");
            break;
        }
    }
    t.report(state);
    kv::DragDataCache::setStartsReportedForTest(std::nullopt);
    kvtoolbar::resetZoneProbe();
    Korvane2::setCursorPosForTest(std::nullopt);
}
BENCHMARK(BM_DragOverMenuButtonAndItsMenu)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
