// A tiny icon theme in a temporary folder: one plain-coloured PNG per size.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

namespace kvtest {

inline bool writeThemePicture(const QString &themeDir, int size, const QString &source, const QColor &colour,
                              int side = 0) {
    const QString path = QDir(themeDir).filePath(QStringLiteral("%1x%1/%2.png").arg(size).arg(source));
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QImage img(side ? side : size, side ? side : size, QImage::Format_ARGB32);
    img.fill(colour);
    return img.save(path, "PNG");
}

} // namespace kvtest
