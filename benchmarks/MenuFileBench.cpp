// Reading a menu file: the menu window reads every record of a menu at
// each build and the icon preload reads all menus, so decoding must cost
// little next to the read itself. The ratio counter is the time of
// readRecords over the time of the same necessary work done plainly: a
// read of the bytes and each record's three fields trimmed and decoded
// from UTF-8.
#include "app/MenuRecord.h"
#include "platform/FileSeam.h"

#include <QTemporaryDir>
#include <array>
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

// The floor: the file read, each record's fields trimmed and decoded.
QVector<std::array<QString, 3>> decodePlainly(const QString &path) {
    const QByteArray bytes = platform::fs::read(path).value_or(QByteArray());
    // The blank padding is cut off before decoding: most of a field is padding.
    const auto field = [&](qsizetype at, int width) {
        const char *begin = bytes.constData() + at, *end = begin + width;
        while (end > begin && end[-1] == ' ')
            --end;
        while (begin < end && *begin == ' ')
            ++begin;
        return QString::fromUtf8(begin, end - begin);
    };
    QVector<std::array<QString, 3>> records;
    records.reserve(bytes.size() / kv::RecordSize);
    for (qsizetype at = 0; at + kv::RecordSize <= bytes.size(); at += kv::RecordSize)
        records.append({field(at, kv::TitleWidth), field(at + kv::TitleWidth, kv::NameWidth),
                        field(at + kv::TitleWidth + kv::NameWidth, kv::ExeWidth)});
    return records;
}

void BM_ReadRecords200(benchmark::State &state) {
    MenuFile file(200);
    double recordsSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto records = kv::readRecords(file.path);
        benchmark::DoNotOptimize(records);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(decodePlainly(file.path));
        const auto t2 = Clock::now();
        const double r = std::chrono::duration<double>(t1 - t0).count();
        recordsSeconds += r;
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(r);
        if (records.size() != 200)
            state.SkipWithError("wrong record count");
    }
    state.counters["ratio"] = plainSeconds > 0 ? recordsSeconds / plainSeconds : 0;
    state.counters["baseline_us"] = benchmark::Counter(plainSeconds * 1e6 / double(state.iterations()));
}
BENCHMARK(BM_ReadRecords200)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
