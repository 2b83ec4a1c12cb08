// The toolbar's load and build at start-up: listing Menus/, reading the
// first record of every menu and single-button file, and drawing each
// button's icon through the system image list. The fixture is a program
// folder with 10 menu buttons and 10 single buttons whose icons are files
// of several types, image-list numbers and one special-folder item. The
// baseline does the same necessary work the plain way: it reads the 20
// files and draws each button's icon straight from the theme (the file's
// MIME type looked up, its theme icon drawn at the toolbar's size).
#include "app/Globals.h"
#include "app/Kvshell2Binding.h"
#include "app/MenuRecord.h"
#include "benchmarks/BenchSupport.h"
#include "kvshell2/Shell2.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/UiServices.h"
#include "toolbar/frmToolbar.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QTemporaryDir>

namespace {

constexpr int IconSizePx = 32; // the toolbar's icons where the desktop gives no size

struct ProgramFolder {
    QTemporaryDir dir;
    QStringList menuFiles;
    kvbench::QuietUi quiet;

    ProgramFolder() {
        const QString app = platform::fs::withSlash(dir.path());
        const QStringList docs = kvbench::makeProgramFolder(app);
        // A desktop item for the special-folder button.
        QFile item(kvbench::benchHome() + QStringLiteral("/Desktop/notes.txt"));
        item.open(QIODevice::WriteOnly);
        for (int i = 1; i <= 10; ++i) {
            const QString name = kv::menuFileName(i, kv::MnuExt);
            QVector<kv::MenuRecord> records{{QStringLiteral("Menu %1").arg(i), docs[i - 1], QString()}};
            for (int k = 0; k < 30; ++k)
                records.append({QStringLiteral("Item %1").arg(k), docs[k % 10], docs[k % 10]});
            kv::writeRecords(app + QStringLiteral("Menus/") + name, records);
            menuFiles << app + QStringLiteral("Menus/") + name;
        }
        for (int i = 1; i <= 10; ++i) {
            const QString name = kv::menuFileName(i, QStringLiteral("BTN"));
            const QString icon = i == 10 ? QStringLiteral("CSIDL_DESKTOPDIRECTORY\\notes.txt")
                                 : i % 3 ? docs[i - 1]
                                         : QString::number(i);
            kv::writeRecords(app + QStringLiteral("Menus/") + name,
                             {{QStringLiteral("Button %1").arg(i), icon, docs[i - 1]}});
            menuFiles << app + QStringLiteral("Menus/") + name;
        }
        kv::resetGlobals();
        kv::Globals &g = kv::G();
        g.AppDir = app;
        g.OptionString = QString(32, u'0');
        g.OptionString[1] = u'1'; // not the first start
        g.OptionString[3] = u'1'; // movable
        platform::setUiServices(&quiet);
        kv::shell2::setFunctions({kvshell2::doExplorerMenu, kvshell2::doSpecialFolder});
    }
    ~ProgramFolder() {
        platform::unloadAllForms();
        kv::shell2::resetFunctions();
        platform::setUiServices(nullptr);
        kv::resetGlobals();
    }
    /// The floor: every file read and its first record's icon drawn
    /// straight from the theme; a number or a special-folder item as a
    /// generic document.
    void readAndDrawPlainly() const {
        static const QMimeDatabase mime;
        platform::fs::list(kv::G().MenusDir, QStringLiteral("*"));
        for (const QString &f : menuFiles) {
            const std::optional<QByteArray> bytes = platform::fs::read(f);
            const QString icon =
                QString::fromUtf8(bytes.value_or(QByteArray()).mid(kv::TitleWidth, kv::NameWidth)).trimmed();
            const QMimeType type = QFileInfo(icon).isFile() ? mime.mimeTypeForFile(icon) : QMimeType();
            const QString name = type.isValid() ? type.iconName() : QStringLiteral("text-x-generic");
            QImage image(IconSizePx, IconSizePx, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            QIcon::fromTheme(name, QIcon::fromTheme(QStringLiteral("text-x-generic")))
                .paint(&painter, image.rect());
            benchmark::DoNotOptimize(image);
        }
    }
};

// The rebuild every refresh runs (and the load's own build).
void BM_ToolbarBuild10x10(benchmark::State &state) {
    ProgramFolder folder;
    frmToolbar &tb = platform::form<frmToolbar>();
    kvbench::RatioTimer t;
    for (auto _ : state) {
        t.measure(state, [&] { tb.InitToolbar(); });
        t.base([&] { folder.readAndDrawPlainly(); });
        if (tb.MenuButtonCount != 11 || kv::G().SingleButtonCount != 10) {
            state.SkipWithError("wrong button count");
            break;
        }
    }
    t.report(state);
}
BENCHMARK(BM_ToolbarBuild10x10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The load: the window made, the folders checked and the first build.
void BM_ToolbarLoad10x10(benchmark::State &state) {
    ProgramFolder folder;
    kvbench::RatioTimer t;
    for (auto _ : state) {
        t.measure(state, [&] { platform::form<frmToolbar>(); });
        t.base([&] { folder.readAndDrawPlainly(); });
        state.PauseTiming();
        platform::unloadAllForms();
        state.ResumeTiming();
    }
    t.report(state);
}
BENCHMARK(BM_ToolbarLoad10x10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
