// The Customize window on 50 menu buttons of 40 items: opening it (the tree
// built, the buttons' icons drawn, every menu loaded) against reading the
// same 50 files raw, and Update Toolbar (the whole set staged, backed up
// and swapped in) against writing the same bytes once with safe rewrites.
// The toolbar's own rebuild is left out: a host that does nothing stands
// in for it.
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "benchmarks/BenchSupport.h"
#include "customize/frmCust.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/UiServices.h"
#include "tests/support/QuietEditHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int Buttons = 50;
constexpr int Items = 40;

struct CustomizeFolder {
    QTemporaryDir dir;
    QStringList files;
    QVector<QByteArray> contents;
    kvbench::QuietUi quiet{platform::mb::No};
    kvtest::QuietEditHost host;

    CustomizeFolder() {
        const QString app = platform::fs::withSlash(dir.path());
        const QStringList docs = kvbench::makeProgramFolder(app);
        kv::resetGlobals();
        kv::Globals &g = kv::G();
        g.AppDir = app;
        g.MenusDir = app + QStringLiteral("Menus/");
        g.IconsDir = app + QStringLiteral("Icons/");
        g.ShellLinkDir = app + QStringLiteral("ShellLink/");
        for (int i = 1; i <= Buttons; ++i) {
            QVector<kv::MenuRecord> records{{QStringLiteral("Menu %1").arg(i), docs[i % 10], QString()}};
            for (int k = 0; k < Items; ++k)
                records.append({QStringLiteral("Item %1").arg(k), docs[k % 10], docs[k % 10]});
            const QString path = g.MenusDir + kv::menuFileName(i, kv::MnuExt);
            kv::writeRecords(path, records);
            files << path;
            contents << *platform::fs::read(path);
        }
        platform::setUiServices(&quiet);
    }
    ~CustomizeFolder() {
        platform::unloadAllForms();
        platform::setUiServices(nullptr);
        kv::resetGlobals();
    }
};

void BM_CustomizeOpen50x40(benchmark::State &state) {
    CustomizeFolder folder;
    kvbench::RatioTimer t;
    // Warm: the icon theme and the MIME database are loaded once.
    platform::form<frmCust>();
    platform::unloadAllForms();
    for (auto _ : state) {
        t.measure(state, [&] { platform::form<frmCust>(); });
        t.base([&] {
            for (const QString &f : folder.files)
                benchmark::DoNotOptimize(platform::fs::read(f));
        });
        if (platform::form<frmCust>().Tree.Count() != 2 + Buttons * (1 + Items)) {
            state.SkipWithError("menus not loaded");
            break;
        }
        state.PauseTiming();
        platform::unloadAllForms();
        state.ResumeTiming();
    }
    t.report(state);
}
BENCHMARK(BM_CustomizeOpen50x40)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CustomizeUpdateToolbar50x40(benchmark::State &state) {
    CustomizeFolder folder;
    frmCust &w = platform::form<frmCust>();
    const QString scratch = folder.dir.path() + QStringLiteral("/scratch/");
    QDir().mkpath(scratch);
    kvbench::RatioTimer t;
    for (auto _ : state) {
        t.measure(state, [&] { w.cmdSave_Click(); });
        t.base([&] {
            for (int i = 0; i < folder.contents.size(); ++i)
                platform::fs::writeSafely(scratch + QString::number(i), folder.contents[i]);
        });
        if (!platform::isLoaded<frmCust>() ||
            *platform::fs::read(folder.files.last()) != folder.contents.last()) {
            state.SkipWithError("the set was not written");
            break;
        }
    }
    t.report(state);
}
BENCHMARK(BM_CustomizeUpdateToolbar50x40)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
