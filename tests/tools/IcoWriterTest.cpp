#include "tools/iconpack/IcoWriter.h"

#include "tools/iconpack/IconArchive.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

quint32 u32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// 32x32: transparent, with an opaque red top-left pixel and a
// semi-transparent blue bottom-right one. 16x16: opaque green.
QImage bigPicture() {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    img.setPixel(0, 0, qRgba(255, 0, 0, 255));
    img.setPixel(31, 31, qRgba(0, 0, 255, 100));
    return img;
}

QImage smallPicture() {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(QColor(0, 255, 0));
    return img;
}

TEST(IcoWriter, QtReadsBothPicturesBackWithTheirAlpha) {
    QByteArray ico = iconpack::encodeIco({bigPicture(), smallPicture()});
    QBuffer buffer(&ico);
    QImageReader reader(&buffer, "ico");
    ASSERT_EQ(reader.imageCount(), 2);

    // Compared unpremultiplied: the reader hands back premultiplied pixels.
    const QImage big = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(big.size(), QSize(32, 32)) << reader.errorString().toStdString();
    EXPECT_EQ(big.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(big.pixel(5, 5)), 0);
    EXPECT_EQ(big.pixel(31, 31), qRgba(0, 0, 255, 100));

    ASSERT_TRUE(reader.jumpToNextImage());
    const QImage small = reader.read();
    ASSERT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(small.pixel(7, 7), qRgba(0, 255, 0, 255));
}

TEST(IcoWriter, DirectoryDibAndMaskLayout) {
    const QByteArray ico = iconpack::encodeIco({bigPicture(), smallPicture()});
    const int bigBytes = 40 + 32 * 32 * 4 + 4 * 32; // header, BGRA rows, 1-bit mask rows of 4 bytes
    const int smallBytes = 40 + 16 * 16 * 4 + 4 * 16;
    ASSERT_EQ(ico.size(), 6 + 2 * 16 + bigBytes + smallBytes);

    EXPECT_EQ(u16(ico, 0), 0);
    EXPECT_EQ(u16(ico, 2), 1); // icon, not cursor
    EXPECT_EQ(u16(ico, 4), 2);
    struct Dir {
        int at, side, bytes, offset;
    };
    for (const Dir d : {Dir{6, 32, bigBytes, 38}, Dir{22, 16, smallBytes, 38 + bigBytes}}) {
        SCOPED_TRACE(d.side);
        EXPECT_EQ(quint8(ico[d.at]), d.side);
        EXPECT_EQ(quint8(ico[d.at + 1]), d.side);
        EXPECT_EQ(u16(ico, d.at + 4), 1);
        EXPECT_EQ(u16(ico, d.at + 6), 32);
        EXPECT_EQ(u32(ico, d.at + 8), quint32(d.bytes));
        EXPECT_EQ(u32(ico, d.at + 12), quint32(d.offset));
        EXPECT_EQ(u32(ico, d.offset), 40u);
        EXPECT_EQ(u32(ico, d.offset + 4), quint32(d.side));
        EXPECT_EQ(u32(ico, d.offset + 8), quint32(2 * d.side)); // colour rows and mask stacked
        EXPECT_EQ(u16(ico, d.offset + 14), 32);
    }

    // Rows run bottom-up: the top-left red pixel opens the last colour row.
    const int pixels = 38 + 40;
    EXPECT_EQ(ico.mid(pixels + 31 * 128, 4), QByteArray("\x00\x00\xff\xff", 4));
    EXPECT_EQ(ico.mid(pixels + 31 * 128 + 124, 4), QByteArray("\x00\x00\x00\x00", 4));
    EXPECT_EQ(ico.mid(pixels + 124, 4), QByteArray("\xff\x00\x00\x64", 4)); // bottom-right blue
    // Mask bit set = transparent; only the opaque top-left pixel is clear.
    const int mask = pixels + 32 * 32 * 4;
    EXPECT_EQ(quint8(ico[mask + 31 * 4]), 0x7f);
    EXPECT_EQ(quint8(ico[mask + 3]), 0xff); // alpha 100 counts as transparent in the mask
}

TEST(IcoWriter, RefusesPicturesTheFormatCannotHold) {
    EXPECT_THROW(iconpack::encodeIco({}), iconpack::PackError);
    EXPECT_THROW(iconpack::encodeIco({QImage()}), iconpack::PackError);
    EXPECT_THROW(iconpack::encodeIco({QImage(257, 16, QImage::Format_ARGB32)}), iconpack::PackError);
}

} // namespace
