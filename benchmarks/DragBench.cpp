// A file manager's selection of 10,000 files dragged across the toolbar's
// single-button strip and across an open menu: the drag comes in, moves
// 25 times and leaves. The source hands its data over at every read (the
// URL list as bytes, parsed anew each time), so the baseline is one read
// of the drag's data: the ratio says how many reads a drag costs.
#include "benchmarks/BenchSupport.h"

#include "app/DropData.h"
#include "app/Globals.h"
#include "app/Kvshell2Binding.h"
#include "app/MenuRecord.h"
#include "kvshell2/Shell2.h"
#include "menus/frmQMenu.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/Twips.h"
#include "toolbar/frmToolbar.h"

#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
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
        platform::unloadAllForms();
        kv::shell2::resetFunctions();
        platform::setUiServices(nullptr);
        kv::resetGlobals();
    }

    /// The drag comes in at `at`, moves `steps` times about there and
    /// leaves; whether every move was taken.
    bool hover(const std::function<void(QEvent *)> &send, QPoint at, int steps) {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        send(&enter);
        bool taken = true;
        for (int i = 0; i < steps; ++i) {
            QDragMoveEvent move(at + QPoint(i % 3, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            send(&move);
            taken = taken && move.isAccepted();
        }
        QDragLeaveEvent leave;
        send(&leave);
        return taken;
    }
    /// One read of the drag's data, as a drop handler needs it.
    void readOnce() {
        const kv::DropData d = kv::readDropData(data);
        benchmark::DoNotOptimize(d.files.size());
    }
};

void run(benchmark::State &state, DragDesk &desk, const std::function<void(QEvent *)> &send, QPoint at) {
    kvbench::RatioTimer t;
    for (auto _ : state) {
        bool taken = false;
        t.measure(state, [&] { taken = desk.hover(send, at, int(state.range(0))); });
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
        state, desk, [&](QEvent *e) { tb.stripDragEvent(true, e); }, free);
}
BENCHMARK(BM_DragOverSingleButtons)->Arg(25)->UseManualTime()->Unit(benchmark::kMillisecond);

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
        state, desk, [&](QEvent *e) { m.menuDragEvent(e); }, item);
}
BENCHMARK(BM_DragOverMenu)->Arg(25)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
