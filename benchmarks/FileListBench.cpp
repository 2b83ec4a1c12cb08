// Listing a folder: the toolbar lists Menus/ at every build and the menu
// window lists folders it expands, so FileSeam::list must cost little more
// than reading the folder itself. The baseline is a raw readdir of the
// same folder collecting every name.
#include "benchmarks/BenchSupport.h"
#include "platform/FileSeam.h"

#include <QFile>
#include <QTemporaryDir>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// 2,000 files: one in ten a menu file, the rest documents of mixed case.
struct BigFolder {
    QTemporaryDir dir;
    BigFolder() {
        for (int i = 0; i < 2000; ++i) {
            const QString name = i % 10 == 0 ? QStringLiteral("BMENU%1.MNU").arg(i, 4, 10, QLatin1Char('0'))
                                             : QStringLiteral("Document %1.txt").arg(i);
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
        }
    }
};

std::vector<std::string> rawNames(const QByteArray &folder) {
    std::vector<std::string> names;
    DIR *d = opendir(folder.constData());
    while (dirent *e = d ? readdir(d) : nullptr)
        names.emplace_back(e->d_name);
    if (d)
        closedir(d);
    return names;
}

void BM_ListPattern2000(benchmark::State &state) {
    static BigFolder folder;
    const QString path = folder.dir.path();
    const QByteArray native = QFile::encodeName(path);
    const QString pattern = state.range(0) ? QStringLiteral("*.mnu") : QStringLiteral("*");
    kvbench::RatioTimer t;
    for (auto _ : state) {
        QStringList names;
        t.measure(state, [&] { names = platform::fs::list(path, pattern); });
        t.base([&] { benchmark::DoNotOptimize(rawNames(native)); });
        if (names.size() != (state.range(0) ? 200 : 2000)) {
            state.SkipWithError("wrong name count");
            break;
        }
    }
    t.report(state);
}
BENCHMARK(BM_ListPattern2000)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A name looked up ignoring case that is not there: a whole scan.
void BM_FindNameMissing2000(benchmark::State &state) {
    static BigFolder folder;
    const QString path = folder.dir.path();
    const QByteArray native = QFile::encodeName(path);
    kvbench::RatioTimer t;
    for (auto _ : state) {
        t.measure(state, [&] {
            benchmark::DoNotOptimize(platform::fs::findName(path, QStringLiteral("none.dat")));
        });
        t.base([&] { benchmark::DoNotOptimize(rawNames(native)); });
    }
    t.report(state);
}
BENCHMARK(BM_FindNameMissing2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
