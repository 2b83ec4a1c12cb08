// Writes Windows icon files (.ico) that the program and Qt's ico reader load.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace iconpack {

/// One .ico holding every picture in the given order (the first is the one a
/// plain QImage load returns), each as a 32-bit BGRA DIB with straight alpha
/// and an AND mask that marks the pixels under half opacity as transparent.
/// Sides must be 1 to 256 pixels. Throws PackError on a null or oversized picture.
QByteArray encodeIco(const QList<QImage> &images);

} // namespace iconpack
