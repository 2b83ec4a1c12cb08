// Reading a menu file: the menu window reads every record of a menu at
// each build and the icon preload reads all menus, so decoding must cost
// little next to the read itself. The ratio counter is the time of
// readRecords over the time of a plain read of the same bytes.
#include "app/MenuRecord.h"
#include "platform/FileSeam.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

struct MenuFile {
    QTemporaryDir dir;
    QString path;
    explicit MenuFile(int records) {
        path = dir.filePath(QStringLiteral("BMENU001.MNU"));
        QVector<kv::MenuRecord> all;
        for (int i = 0; i < records; ++i)
            all.append({QStringLiteral("Item %1").arg(i), QStringLiteral("/usr/share/icons/app%1.png").arg(i),
                        QStringLiteral("/usr/bin/program%1 --flag").arg(i)});
        kv::writeRecords(path, all);
    }
};

void BM_ReadRecords200(benchmark::State &state) {
    MenuFile file(200);
    double recordsSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto records = kv::readRecords(file.path);
        benchmark::DoNotOptimize(records);
        const auto t1 = Clock::now();
        auto bytes = platform::fs::read(file.path);
        benchmark::DoNotOptimize(bytes);
        const auto t2 = Clock::now();
        const double r = std::chrono::duration<double>(t1 - t0).count();
        recordsSeconds += r;
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(r);
        if (records.size() != 200)
            state.SkipWithError("wrong record count");
    }
    state.counters["ratio"] = plainSeconds > 0 ? recordsSeconds / plainSeconds : 0;
    state.counters["plain_us"] = benchmark::Counter(plainSeconds * 1e6 / double(state.iterations()));
}
BENCHMARK(BM_ReadRecords200)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
