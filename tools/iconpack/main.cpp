// iconpack MANIFEST THEME_DIR OUTPUT
// Packs the icons the manifest names, taken from the theme's 16x16 and
// 32x32 folders, with the fallback icon and the category files, into the
// archive OUTPUT. OUTPUT is replaced whole or left as it was.
#include "tools/iconpack/IconLibrary.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

int fail(const QString &message) {
    std::fprintf(stderr, "iconpack: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4)
        return fail(QStringLiteral("usage: iconpack MANIFEST THEME_DIR OUTPUT"));
    const QString manifestPath = QString::fromLocal8Bit(argv[1]);
    const QString themeDir = QString::fromLocal8Bit(argv[2]);
    const QString outputPath = QString::fromLocal8Bit(argv[3]);

    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(manifestPath, manifest.errorString()));

    QByteArray archive;
    try {
        archive = iconpack::packArchive(
            iconpack::buildLibrary(iconpack::parseManifest(manifest.readAll()), themeDir));
    } catch (const iconpack::PackError &e) {
        return fail(QStringLiteral("%1: %2").arg(manifestPath, e.message()));
    }

    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(archive) != archive.size() || !out.commit())
        return fail(QStringLiteral("%1: %2").arg(outputPath, out.errorString()));
    return 0;
}
