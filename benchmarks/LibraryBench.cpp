// The icon Library's All Categories view, built when its window loads:
// painted from every icon file of the shipped collection (the first
// opening, and after Refresh), or loaded from its two cache files. The
// baseline decodes the same icon files without painting or caching, the
// least any painted build has to do.
#include "app/Globals.h"
#include "app/ShowForms_iconlib.h"
#include "benchmarks/BenchSupport.h"
#include "dialogs/IconLibraryFiles.h"
#include "dialogs/frmLibrary.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

namespace fs = platform::fs;
namespace lib = kvdialogs::library;

namespace {

struct ShippedIcons {
    QTemporaryDir dir;
    QStringList icons;
    ShippedIcons() {
        const QString app = fs::withSlash(dir.path());
        QDir().mkpath(app + QStringLiteral("Icons"));
        kv::Globals &g = kv::G();
        g.AppDir = app;
        g.IconsDir = app + QStringLiteral("Icons/");
        QFile::copy(QStringLiteral(KV_ICON_LIB), app + ShowForms::IconLibraryFileName);
        ShowForms::UnpackIconLibrary(g.IconsDir, g.AppDir);
        icons = lib::allIconNames(g.IconsDir);
    }
    void decodeAll() const {
        for (const QString &name : icons)
            benchmark::DoNotOptimize(QImageReader(fs::join(kv::G().IconsDir, name)).read());
    }
};

void openAndClose() {
    platform::form<frmLibrary>();
    platform::unload<frmLibrary>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_LibraryPainted(benchmark::State &state) {
    ShippedIcons shipped;
    kvbench::RatioTimer timer;
    for (auto _ : state) {
        lib::clearLibraryCache(kv::G().IconsDir);
        timer.measure(state, openAndClose);
        timer.base([&] { shipped.decodeAll(); });
    }
    state.counters["icons"] = double(shipped.icons.size());
    timer.report(state);
}
BENCHMARK(BM_LibraryPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LibraryFromCache(benchmark::State &state) {
    ShippedIcons shipped;
    openAndClose(); // writes the caches
    kvbench::RatioTimer timer;
    for (auto _ : state) {
        timer.measure(state, openAndClose);
        timer.base([&] { shipped.decodeAll(); });
    }
    timer.report(state);
}
BENCHMARK(BM_LibraryFromCache)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
