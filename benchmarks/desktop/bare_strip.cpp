// The baseline of the start measurement: the least a Qt toolbar does, one
// frameless strip placed exactly with a text label, shown at once.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QLabel strip(QStringLiteral("Korvane baseline strip"));
    strip.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::X11BypassWindowManagerHint);
    strip.setGeometry(600, -6, 400, 24);
    strip.show();
    return QApplication::exec();
}
