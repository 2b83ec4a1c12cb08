// Special folders: opening a menu that holds one expands the folder's
// listing into the menu's expanded file, and a toolbar button showing one
// of its items asks the shell library for that item's icon number.
//  - ExpandSpecialFolder of a 300-item listing (the library stand-in only
//    writes a prepared listing) against writing the same records;
//  - the shell library's listing of a 300-file desktop folder, against
//    the same necessary work done plainly: reading the folder, stat of
//    each entry, each file's MIME type (which the listing needs for its
//    icons) and a plain write of a listing file of as many lines;
//  - its icon number of one item, against reading the folder with a stat
//    of each entry (to find the item by its caption) and the MIME type of
//    that one file.
#include "app/Globals.h"
#include "app/Kvshell2Binding.h"
#include "app/MenuRecord.h"
#include "app/sFolder.h"
#include "benchmarks/BenchSupport.h"
#include "kvshell2/Shell2.h"
#include "platform/FileSeam.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <dirent.h>
#include <sys/stat.h>

namespace {

QByteArray g_listing;

int32_t cannedSpecialFolder(int32_t, int32_t, int32_t mode, int32_t, int32_t, char *text, char *,
                            int32_t *value) {
    if (mode == 0) {
        QFile f(QString::fromUtf8(text));
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(g_listing);
    }
    if (mode == 3 && value)
        *value = 0;
    return 1;
}

struct MenuFolder {
    QTemporaryDir dir;
    QString menu;
    MenuFolder() {
        kv::G().AppDir = platform::fs::withSlash(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("Menus")));
        menu = dir.filePath(QStringLiteral("Menus/BMENU001.MNU"));
        kv::writeRecords(menu, {{QStringLiteral("Button"), QStringLiteral("\\icons\\desk.ico"), QString()},
                                {QStringLiteral("Desktop"), QStringLiteral("\\icons\\desk.ico"),
                                 QStringLiteral("CSIDL_DESKTOPDIRECTORY/u")}});
    }
};

void BM_ExpandSpecialFolder300(benchmark::State &state) {
    MenuFolder folder;
    g_listing.clear();
    QVector<kv::MenuRecord> same;
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("Document number %1 of the desktop.odt").arg(i);
        g_listing += "*" + name.toUtf8() + "|" + QByteArray::number(i % 40) + "\r\n";
        same.append({name + QChar(0) + QStringLiteral("5003"), QString::number(i % 40),
                     QStringLiteral("CSIDL_DESKTOPDIRECTORY")});
    }
    kv::shell2::setFunctions({nullptr, cannedSpecialFolder});
    const QString expanded = folder.dir.filePath(QStringLiteral("Menus/BMENU001.mfd"));
    const QString plain = folder.dir.filePath(QStringLiteral("Menus/PLAIN.MFD"));
    kvbench::RatioTimer t;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(expanded);
        state.ResumeTiming();
        int16_t firstItem = 0, lastItem = 0, itemCount = 0, recheck = 0;
        t.measure(state, [&] {
            sFolder::ExpandSpecialFolder(QStringLiteral("CSIDL_DESKTOPDIRECTORY/u"), folder.menu, 1, 2,
                                         firstItem, lastItem, itemCount, recheck);
        });
        t.base([&] { kv::writeRecords(plain, same); });
        if (itemCount != 300) {
            state.SkipWithError(
                QStringLiteral("%1 items instead of 300").arg(itemCount).toStdString().c_str());
            break;
        }
    }
    t.report(state);
    kv::shell2::resetFunctions();
    kv::resetGlobals();
}
BENCHMARK(BM_ExpandSpecialFolder300)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 300 files on the benchmark's own desktop (HOME/Desktop).
QString desktopWith300() {
    static const QString desktop = [] {
        const QString d = kvbench::benchHome() + QStringLiteral("/Desktop");
        const char *exts[] = {"txt", "pdf", "png", "odt", "sh", "html"};
        for (int i = 0; i < 300; ++i) {
            QFile f(QStringLiteral("%1/item %2.%3").arg(d).arg(i).arg(QLatin1String(exts[i % 6])));
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
        return d;
    }();
    return desktop;
}

// The plain floor of a listing: every visible entry read and stat'ed, and
// the MIME type of each one `typed` accepts.
template <class Typed> int plainListing(const QByteArray &folder, Typed typed) {
    static const QMimeDatabase mime;
    int n = 0;
    DIR *d = opendir(folder.constData());
    while (dirent *e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] == '.')
            continue;
        const QByteArray path = folder + '/' + e->d_name;
        struct stat st {};
        if (stat(path.constData(), &st) != 0)
            continue;
        ++n;
        if (typed(e->d_name))
            benchmark::DoNotOptimize(mime.mimeTypeForFile(QFile::decodeName(path)));
    }
    if (d)
        closedir(d);
    return n;
}

// A listing file of `lines` lines written plainly (no safe rewrite).
void writePlainly(const QString &file, int lines) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (int i = 0; i < lines; ++i)
        f.write("*item " + QByteArray::number(i) + ".txt|" + QByteArray::number(i % 40) + "\r\n");
}

void BM_Shell2Listing300(benchmark::State &state) {
    const QByteArray native = QFile::encodeName(desktopWith300());
    QTemporaryDir out;
    QByteArray file = QFile::encodeName(out.filePath(QStringLiteral("sfdata.dat"))) + '\0';
    QByteArray item(260, '\0');
    const QString plainFile = out.filePath(QStringLiteral("plain.dat"));
    kvbench::RatioTimer t;
    for (auto _ : state) {
        t.measure(state, [&] {
            kvshell2::doSpecialFolder(0, kvshell2::csidl::DesktopDirectory, 0, 0, 0, file.data(), item.data(),
                                      nullptr);
        });
        t.base([&] {
            const int count = plainListing(native, [](const char *) { return true; });
            writePlainly(plainFile, count);
        });
    }
    t.report(state);
}
BENCHMARK(BM_Shell2Listing300)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Shell2ItemIcon300(benchmark::State &state) {
    const QByteArray native = QFile::encodeName(desktopWith300());
    QByteArray text(260, '\0');
    QByteArray item = QByteArrayLiteral("item 150.txt");
    item.append('\0');
    kvbench::RatioTimer t;
    for (auto _ : state) {
        int32_t value = -1;
        t.measure(state, [&] {
            kvshell2::doSpecialFolder(0, kvshell2::csidl::DesktopDirectory, 3, 0, 0, text.data(), item.data(),
                                      &value);
        });
        t.base([&] {
            benchmark::DoNotOptimize(
                plainListing(native, [](const char *name) { return qstrcmp(name, "item 150.txt") == 0; }));
        });
        if (value <= 0) {
            state.SkipWithError("no icon number");
            break;
        }
    }
    t.report(state);
}
BENCHMARK(BM_Shell2ItemIcon300)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
