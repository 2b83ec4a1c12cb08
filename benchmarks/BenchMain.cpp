// The benchmarks' main: a Qt application on the offscreen platform, with
// HOME and the XDG user folders in a temporary folder so that no benchmark
// reads the user's own desktop or settings; the icon table, which the
// program keeps in its program folder, is kept there too.
#include "benchmarks/BenchSupport.h"
#include "platform/SystemImageList.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

namespace {
QString g_home;

// Qt's notes (the offscreen platform cannot raise a window, ...) would bury
// the results; only critical messages are shown.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

QString kvbench::benchHome() { return g_home; }

int main(int argc, char **argv) {
    qInstallMessageHandler(quietMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    g_home = home.path();
    for (const char *sub : {"config", "data", "cache", "Desktop"})
        QDir().mkpath(home.filePath(QLatin1String(sub)));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    platform::useIconTableOf(home.path());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
