// Korvane's entry point: the program reads no command line of its own.
#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    std::puts("Korvane: the toolbar is not built yet; nothing shows.");
    return 0;
}
