/*
 * Turns a list of pictures into the bytes of a Windows .ico: a 6-byte directory header, one
 * 16-byte entry per picture, then each picture as a 40-byte info header, its 32-bit colour rows
 * and its 1-bit mask. encodeIco checks and converts every picture first, writes all directory
 * entries with running offsets taken from imageBytes, then calls putImage in the same order. The
 * offsets only hold while both loops visit the pictures identically and imageBytes counts exactly
 * what putImage writes.
 */
#include "tools/iconpack/IcoWriter.h"

#include "tools/iconpack/IconArchive.h"

#include <QtEndian>

namespace iconpack {
namespace {

constexpr int kDirSize = 6;
constexpr int kDirEntrySize = 16;
constexpr int kInfoHeaderSize = 40;

void put16(QByteArray &out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray &out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Mask rows are padded to whole 32-bit words.
int maskStride(int width) { return (width + 31) / 32 * 4; }

// Header, colour rows and mask rows together; for 16x16: 40 + 16*16*4 + 4*16 = 40 + 1024 + 64 =
// 1128, since maskStride(16) = (16+31)/32*4 = 4.
int imageBytes(const QImage &img) {
    return kInfoHeaderSize + img.width() * img.height() * 4 + maskStride(img.width()) * img.height();
}

void putImage(QByteArray &out, const QImage &img) {
    const int w = img.width();
    const int h = img.height();
    // The info header describes the colour rows and the mask stacked, so its
    // height is twice the picture's.
    put32(out, kInfoHeaderSize);
    put32(out, static_cast<quint32>(w));
    put32(out, static_cast<quint32>(2 * h));
    put16(out, 1);  // planes
    put16(out, 32); // bits per pixel
    put32(out, 0);  // no compression
    // The size field excludes the header itself, so 1088 for a 16x16 picture.
    put32(out, static_cast<quint32>(imageBytes(img) - kInfoHeaderSize));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);

    // Rows run bottom-up in a DIB.
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Scan lines are read as QRgb, which is only right because encodeIco converted every
            // picture to Format_ARGB32; each pixel is then stored as blue, green, red, alpha.
            const char px[4] = {char(qBlue(line[x])), char(qGreen(line[x])), char(qRed(line[x])),
                                char(qAlpha(line[x]))};
            out.append(px, 4);
        }
    }
    const int stride = maskStride(w);
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        QByteArray row(stride, '\0');
        // The leftmost pixel takes the highest bit, so pixel 9 sets 0x40 in byte 1; a set bit
        // marks a pixel under half opacity.
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]) < 128)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
}

} // namespace

QByteArray encodeIco(const QList<QImage> &images) {
    QList<QImage> pictures;
    for (const QImage &img : images) {
        if (img.isNull() || img.width() > 256 || img.height() > 256)
            throw PackError(QStringLiteral("picture is empty or larger than 256 pixels"));
        // Converting here gives putImage straight-alpha 32-bit scan lines whatever the input
        // format was.
        pictures.append(img.convertToFormat(QImage::Format_ARGB32));
    }
    if (pictures.isEmpty())
        throw PackError(QStringLiteral("an icon needs at least one picture"));

    QByteArray out;
    put16(out, 0); // reserved
    put16(out, 1); // resource type: icon
    put16(out, static_cast<quint16>(pictures.size()));
    // Picture data starts right after the directory: with two pictures, 6 + 2*16 = 38.
    quint32 offset = kDirSize + kDirEntrySize * pictures.size();
    for (const QImage &img : pictures) {
        // A side of 256 is written as 0.
        out.append(char(img.width() & 0xff));
        out.append(char(img.height() & 0xff));
        out.append('\0'); // no palette
        out.append('\0'); // reserved
        put16(out, 1);    // planes
        put16(out, 32);   // bits per pixel
        put32(out, static_cast<quint32>(imageBytes(img)));
        put32(out, offset);
        offset += static_cast<quint32>(imageBytes(img));
    }
    for (const QImage &img : pictures)
        putImage(out, img);
    return out;
}

} // namespace iconpack
