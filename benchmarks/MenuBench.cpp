// The menu window: reopening a cached menu, building a menu, a folder
// entry of 10,000 files, the watch check of such a folder, and the icon
// preload of a toolbar build. Each measures against a baseline taken in
// the same iteration: painting the window alone, reading the menu file,
// a plain readdir + stat of the same files.
#include "benchmarks/BenchSupport.h"

#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "menus/MenuIcons.h"
#include "menus/frmQMenu.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/SystemImageList.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = platform::fs;

// Each file gets a one-byte body by default, so every made file is non-empty.
void touch(const QString &path, const QByteArray &bytes = "x") {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// A program folder of its own, set into the shared globals.
struct ProgramDir {
    // The shared globals point into this temporary folder, so they are valid only while the
    // ProgramDir lives; each benchmark builds its own.
    QTemporaryDir dir;
    ProgramDir() {
        kv::Globals &g = kv::G();
        g.AppDir = fs::withSlash(dir.path());
        g.MenusDir = g.AppDir + QStringLiteral("Menus/");
        g.IconsDir = g.AppDir + QStringLiteral("Icons/");
        g.ShellLinkDir = g.AppDir + QStringLiteral("ShellLink/");
        for (const QString &d : {g.MenusDir, g.IconsDir, g.ShellLinkDir})
            QDir().mkpath(d);
        touch(g.IconsDir + QStringLiteral("W95MBX02.ICO"));
    }
    // The file starts with the button record (title "Button", empty name and command), followed by
    // the given items. The full path under MenusDir is returned for ShowMenu.
    QString menu(const QString &name, const QVector<kv::MenuRecord> &items) const {
        QVector<kv::MenuRecord> records{{QStringLiteral("Button"), {}, {}}};
        records += items;
        const QString path = kv::G().MenusDir + name;
        kv::writeRecords(path, records);
        return path;
    }
};

// Twenty extensions, picked by index i % 20; for example, i = 8 gives "mp3".
const char *const Extensions[] = {"txt", "pdf", "png", "jpg", "html", "odt", "ods", "zip", "mp3", "ogg",
                                  "mp4", "cpp", "py",  "sh",  "json", "xml", "svg", "csv", "md",  "doc"};

// Files of 20 types, some desktop entries, dot files and read-only files.
QStringList makeFiles(const QString &folder, int count, int from = 0) {
    // File numbers run from `from` to from + count - 1, so several calls with different offsets
    // give distinct names (BigTree's subfolders start at 9000, 9200 and so on).
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = from; i < from + count; ++i) {
        QString path;
        // Numbers 7, 57, 107 and so on become desktop entries named app%05d.desktop; for example,
        // i = 7 gives app00007.desktop.
        if (i % 50 == 7) {
            path = folder + QStringLiteral("/app%1.desktop").arg(i, 5, 10, QChar(u'0'));
            touch(path, "[Desktop Entry]\nType=Application\nName=Application " + QByteArray::number(i) +
                            "\nExec=true\nIcon=utilities-terminal\n");
        } else {
            // All other numbers become plain files; for example, i = 8 gives file00008.mp3.
            path = folder + QStringLiteral("/file%1.%2")
                                .arg(i, 5, 10, QChar(u'0'))
                                .arg(QLatin1String(Extensions[i % 20]));
            touch(path);
        }
        // Only the main file of each number is returned; the hidden and read-only extras are not.
        // Per 100 numbers that is 2 desktop entries and 98 plain files.
        paths << path;
        // Per 100 numbers, one dot file (i % 100 == 3) and one 0444 file (i % 100 == 5) are added
        // beside the main files.
        if (i % 100 == 3)
            touch(folder + QStringLiteral("/.hidden%1").arg(i));
        if (i % 100 == 5) {
            const QString ro = folder + QStringLiteral("/readonly%1.txt").arg(i);
            touch(ro);
            chmod(QFile::encodeName(ro).constData(), 0444);
        }
    }
    return paths;
}

// The unavoidable part of listing a folder: its entries and their stat.
int readdirStat(const QStringList &folders) {
    // Counts the regular files in all the folders together. A folder that cannot be opened adds
    // nothing.
    int n = 0;
    for (const QString &folder : folders) {
        const QByteArray f = QFile::encodeName(folder);
        DIR *d = opendir(f.constData());
        if (!d)
            continue;
        while (dirent *e = readdir(d)) {
            struct stat st {};
            // With flags 0, fstatat follows links. S_ISREG drops ".", ".." and the subfolders, but
            // counts dot files and read-only files.
            if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
                ++n;
        }
        closedir(d);
    }
    return n;
}

// Builds n menu items; every tenth one (i % 10 == 9) is a separator. For n = 40 that is 36 file
// items and 4 separators.
QVector<kv::MenuRecord> mixedItems(const QString &docs, int n) {
    QVector<kv::MenuRecord> items;
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 9) {
            items << kv::MenuRecord{{}, QStringLiteral("MenuLineSeparator"), {}};
            continue;
        }
        // The item's number wraps at 60 and uses makeFiles' name pattern with the same extension
        // rule. Index i = 65, for example, points at file00005.odt.
        const QString file = docs + QStringLiteral("/file%1.%2")
                                        .arg(i % 60, 5, 10, QChar(u'0'))
                                        .arg(QLatin1String(Extensions[(i % 60) % 20]));
        // The file path is used both as the icon name and as the command.
        items << kv::MenuRecord{QStringLiteral("Item number %1").arg(i), file, file};
    }
    return items;
}

frmQMenu &window() {
    // The icon theme is set up before the window is fetched, so its cost stays out of the timed
    // builds.
    platform::ensureIconTheme();
    frmQMenu &m = platform::form<frmQMenu>();
    m.Move(1500, 420);
    return m;
}

// Reopening a cached 40-item menu: ShowMenu to the painted window.
void BM_MenuReopenCached40(benchmark::State &state) {
    // The first ShowMenu below fills the menu cache. Because Caches is never cleared in the loop,
    // each timed ShowMenu takes the cached path.
    ProgramDir prog;
    makeFiles(prog.dir.filePath(QStringLiteral("docs")), 60);
    const QString file = prog.menu(QStringLiteral("BMENU002.MNU"), mixedItems(prog.dir.filePath("docs"), 40));
    frmQMenu &m = window();
    m.ShowMenu(QStringLiteral("F2"), file);
    m.ShowNoActivate();
    kvbench::RatioTimer t;
    std::vector<double> times;
    for (auto _ : state) {
        // ResetQMenu runs outside the timed lambda, so only reopening and painting are measured.
        m.ResetQMenu();
        const double s = t.time([&] {
            m.ShowMenu(QStringLiteral("F2"), file);
            m.ShowNoActivate();
            benchmark::DoNotOptimize(m.grab());
        });
        // The lambda is timed by hand rather than through measure, because the per-iteration
        // seconds are also kept for the median.
        t.measured += s;
        state.SetIterationTime(s);
        times.push_back(s);
        t.base([&] { benchmark::DoNotOptimize(m.grab()); });
    }
    t.report(state);
    std::sort(times.begin(), times.end());
    // The seconds are sorted, and the middle one times 1e3 gives milliseconds. With 5 samples that
    // is times[2]; with none, the value is 0.
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
    platform::unloadAllForms();
}
BENCHMARK(BM_MenuReopenCached40)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The first build of a 40-item menu of mixed items with page-0 icons
// drawn, icons warm.
void BM_MenuBuild40(benchmark::State &state) {
    ProgramDir prog;
    makeFiles(prog.dir.filePath(QStringLiteral("docs")), 60);
    const QString file = prog.menu(QStringLiteral("BMENU002.MNU"), mixedItems(prog.dir.filePath("docs"), 40));
    frmQMenu &m = window();
    // This first build warms the theme and icon table; the loop then clears the per-menu state
    // each time.
    m.ShowMenu(QStringLiteral("F2"), file); // warms the icon theme and table
    kvbench::RatioTimer t;
    std::vector<double> times;
    for (auto _ : state) {
        m.ResetQMenu();
        // Clearing Caches and Icons makes each timed ShowMenu a first build, while the icon theme
        // stays loaded.
        m.Caches.clear();
        m.Icons.clear();
        const double s = t.time([&] {
            m.ShowMenu(QStringLiteral("F2"), file);
            m.ShowNoActivate();
            benchmark::DoNotOptimize(m.grab());
        });
        t.measured += s;
        state.SetIterationTime(s);
        times.push_back(s);
        t.base([&] {
            // The baseline is the least a build must do: read the records and paint the window.
            benchmark::DoNotOptimize(kv::readRecords(file));
            benchmark::DoNotOptimize(m.grab());
        });
    }
    t.report(state);
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
    platform::unloadAllForms();
}
BENCHMARK(BM_MenuBuild40)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct BigTree {
    ProgramDir prog;
    QString root;
    QStringList folders;
    QString file;
    BigTree() {
        root = prog.dir.filePath(QStringLiteral("tree"));
        makeFiles(root, 9000);
        folders << root;
        for (int s = 0; s < 5; ++s) {
            const QString sub = root + QStringLiteral("/sub%1").arg(s);
            makeFiles(sub, 200, 9000 + 200 * s);
            folders << sub;
        }
        file = prog.menu(QStringLiteral("BMENU002.MNU"),
                         {{QStringLiteral("Before"), {}, {}},
                          {QStringLiteral("Tree"), {}, root + QStringLiteral("/*.*/SU")},
                          {QStringLiteral("After"), {}, {}}});
    }
};

// The approximate memory a cached menu holds.
double cachedBytes(frmQMenu &m, const QString &key) {
    // A missing or incomplete cache entry counts as 0 bytes.
    const kvmenus::MenuCacheEntry *e = m.Caches.find(key);
    if (!e || !e->complete())
        return 0;
    double bytes = 0;
    for (const kvmenus::clsLabel &l : *e->items)
        bytes += sizeof(kvmenus::clsLabel) + 2.0 * (l.Title.capacity() + l.Tag.capacity()) + 64;
    for (const auto &[n, page] : *e->pages)
        bytes += sizeof(kvmenus::clsMenu) + (page ? double(page->MenuPicture.sizeInBytes()) : 0);
    for (const QString &c : e->info->CharArray)
        bytes += 2.0 * c.capacity() + 32;
    // The display list's labels live as long as the window.
    for (const kvmenus::VLabel &l : m.Lbl)
        bytes += sizeof(kvmenus::VLabel) + 2.0 * (l.Caption.capacity() + l.Tag.capacity());
    return bytes;
}

// A folder entry listing 10,000 files: page 0 shown, against readdir + stat.
void BM_FolderEntry10000(benchmark::State &state) {
    BigTree tree;
    frmQMenu &m = window();
    // The warm-up build leaves the theme, table and page cache ready. Per iteration only Caches is
    // cleared, so the folder is listed again each time.
    m.ShowMenu(QStringLiteral("F2"), tree.file); // warm: icon theme, table, page cache
    kvbench::RatioTimer t;
    for (auto _ : state) {
        m.ResetQMenu();
        m.Caches.clear();
        t.measure(state, [&] {
            m.ShowMenu(QStringLiteral("F2"), tree.file);
            m.ShowNoActivate();
            benchmark::DoNotOptimize(m.grab());
        });
        t.base([&] { benchmark::DoNotOptimize(readdirStat(tree.folders)); });
    }
    t.report(state);
    // The item count is read after the last iteration's build.
    state.counters["items"] = m.ItemCount;
    // The estimate is divided by 1e6 to give megabytes.
    state.counters["cache_MB"] = cachedBytes(m, QStringLiteral("F2")) / 1e6;
    platform::unloadAllForms();
}
BENCHMARK(BM_FolderEntry10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reopen check of a watched folder of 10,000 files.
void BM_WatchCheck10000(benchmark::State &state) {
    BigTree tree;
    frmQMenu &m = window();
    m.ShowMenu(QStringLiteral("F2"), tree.file);
    kvbench::RatioTimer t;
    bool changed = false;
    for (auto _ : state) {
        // There is no ResetQMenu or cache clearing here, so each tick re-checks the menu built
        // before the loop. Nothing in the loop changes the tree, and `changed` keeps the last
        // call's result.
        t.measure(state, [&] { changed = m.UpdateMenu(); });
        t.base([&] { benchmark::DoNotOptimize(readdirStat(tree.folders)); });
    }
    t.report(state);
    state.counters["changed"] = changed;
    platform::unloadAllForms();
}
BENCHMARK(BM_WatchCheck10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The preload of a toolbar build: 20 menus of 30 items and two folder
// entries of 1,000 files, icons warm; each image-list number asked once.
void BM_IconPreload(benchmark::State &state) {
    ProgramDir prog;
    const QString docs = prog.dir.filePath(QStringLiteral("docs"));
    makeFiles(docs, 60);
    const QString big1 = prog.dir.filePath(QStringLiteral("big1")),
                  big2 = prog.dir.filePath(QStringLiteral("big2"));
    makeFiles(big1, 1000);
    // Starting at 1000 keeps big2's file names apart from big1's.
    makeFiles(big2, 1000, 1000);
    // Menus 1 to 20 each get 30 mixed items. Menus 1 and 2 also get one folder entry of 1000 files
    // each.
    for (int n = 1; n <= 20; ++n) {
        QVector<kv::MenuRecord> items = mixedItems(docs, 30);
        if (n == 1)
            items << kv::MenuRecord{QStringLiteral("Big"), {}, big1 + QStringLiteral("/*.*")};
        if (n == 2)
            items << kv::MenuRecord{QStringLiteral("Big"), {}, big2 + QStringLiteral("/*.*")};
        prog.menu(kv::menuFileName(n, kv::MnuExt), items);
    }
    kvmenus::MenuIconSource counting = kvmenus::menuIconSource();
    // The original callback is copied before the swap, so the wrapper calls it instead of itself.
    const auto image = counting.image;
    int calls = 0;
    QSet<int> distinct;
    // The wrapper captures the locals `calls` and `distinct` by reference. For that reason
    // resetMenuIconSource runs before the function returns.
    counting.image = [&](int index) {
        ++calls;
        distinct.insert(index);
        return image(index);
    };
    kvmenus::setMenuIconSource(counting);
    frmQMenu &m = window();
    // This untimed call warms the icons; each timed InitIcons after it rebuilds from that state.
    m.InitIcons(); // warm
    kvbench::RatioTimer t;
    for (auto _ : state) {
        // Resetting the counters each iteration makes the reported image_calls and distinct_images
        // those of the last InitIcons alone.
        calls = 0;
        distinct.clear();
        t.measure(state, [&] { m.InitIcons(); });
        t.base([&] {
            // The baseline reads every .mnu file and counts the regular files of the three folders
            // the menus use.
            for (const QString &f : fs::list(kv::G().MenusDir, QStringLiteral("*.mnu")))
                benchmark::DoNotOptimize(kv::readRecords(kv::G().MenusDir + f));
            benchmark::DoNotOptimize(readdirStat({docs, big1, big2}));
        });
    }
    t.report(state);
    state.counters["image_calls"] = calls;
    state.counters["distinct_images"] = distinct.size();
    state.counters["cells"] = m.Icons.cells.size();
    kvmenus::resetMenuIconSource();
    platform::unloadAllForms();
}
BENCHMARK(BM_IconPreload)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
