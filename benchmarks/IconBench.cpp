// Icons by file type: every menu item and toolbar button asks the system
// image list for the number of its file's icon and then for the image under
// that number. Cold is a fresh icon table (first start), warm the same
// files again. Baselines: QMimeDatabase alone for the numbers, the theme
// icon of the same MIME type drawn directly for the images.
#include "benchmarks/BenchSupport.h"
#include "platform/SystemImageList.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>
#include <QTemporaryDir>
#include <vector>

namespace {

// 200 files of 25 types, every one an existing file (the usual menu item).
struct TypedFiles {
    QTemporaryDir dir;
    QStringList paths;
    TypedFiles() {
        const char *exts[] = {"txt", "pdf", "png", "jpg", "html", "odt", "ods", "zip",  "tar.gz",
                              "mp3", "ogg", "mp4", "cpp", "h",    "py",  "sh",  "json", "xml",
                              "svg", "csv", "md",  "iso", "deb",  "doc", "xls"};
        for (int i = 0; i < 200; ++i) {
            const QString path =
                dir.filePath(QStringLiteral("file%1.%2").arg(i).arg(QLatin1String(exts[i % 25])));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("x");
            paths << path;
        }
    }
};

TypedFiles &files() {
    static TypedFiles f;
    return f;
}

int mimeBaseline(const QStringList &paths) {
    static const QMimeDatabase db;
    int n = 0;
    for (const QString &p : paths)
        n += db.mimeTypeForFile(p).isValid();
    return n;
}

// A fresh, empty icon table for each cold round: that of a new program folder.
class FreshTable {
  public:
    FreshTable() : m_saved(platform::iconindex::tableFile()) { platform::useIconTableOf(m_dir.path()); }
    ~FreshTable() { platform::iconindex::useTable(m_saved); }

  private:
    QString m_saved;
    QTemporaryDir m_dir;
};

void BM_IconIndex200Cold(benchmark::State &state) {
    const QStringList &paths = files().paths;
    kvbench::RatioTimer t;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<FreshTable>();
        state.ResumeTiming();
        t.measure(state, [&] {
            for (const QString &p : paths)
                benchmark::DoNotOptimize(platform::iconIndexForPath(p));
        });
        t.base([&] { benchmark::DoNotOptimize(mimeBaseline(paths)); });
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    t.report(state);
}
BENCHMARK(BM_IconIndex200Cold)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_IconIndex200Warm(benchmark::State &state) {
    const QStringList &paths = files().paths;
    for (const QString &p : paths)
        platform::iconIndexForPath(p);
    kvbench::RatioTimer t;
    for (auto _ : state) {
        t.measure(state, [&] {
            for (const QString &p : paths)
                benchmark::DoNotOptimize(platform::iconIndexForPath(p));
        });
        t.base([&] { benchmark::DoNotOptimize(mimeBaseline(paths)); });
    }
    t.report(state);
}
BENCHMARK(BM_IconIndex200Warm)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The images of the 200 files' numbers, 16 px, once the table is warm.
void BM_SystemImage200Warm(benchmark::State &state) {
    static const QMimeDatabase db;
    const QStringList &paths = files().paths;
    std::vector<int> numbers;
    QStringList iconNames;
    for (const QString &p : paths) {
        numbers.push_back(platform::iconIndexForPath(p));
        iconNames << db.mimeTypeForFile(p).iconName();
    }
    platform::ensureIconTheme();
    kvbench::RatioTimer t;
    for (auto _ : state) {
        t.measure(state, [&] {
            for (int n : numbers)
                benchmark::DoNotOptimize(platform::systemImage(n, 16));
        });
        t.base([&] {
            for (const QString &name : iconNames)
                benchmark::DoNotOptimize(QIcon::fromTheme(name).pixmap(16, 16));
        });
    }
    t.report(state);
}
BENCHMARK(BM_SystemImage200Warm)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
