// Icon specs drawn on the toolbar. A menu button's icon stands centred in
// its cell, a single button's at the left of its cell; when the spec names
// nothing that can be drawn, the fallback icon W95MBX02.ICO of Icons/ is
// drawn in its place.
#include "toolbar/frmToolbar.h"

#include "app/AppPaths.h"
#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/ProgramIcon.h"
#include "app/sFolder.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/SystemImageList.h"
#include "platform/Twips.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

namespace fs = platform::fs;

namespace kvtoolbar {
namespace {

IconSource systemSource() {
    IconSource s;
    s.forPath = [](const QString &path, int sizePx) -> QImage {
        // A path the desktop knows nothing about has no icon.
        if (path.isEmpty() || !QFileInfo::exists(path))
            return {};
        const kv::Globals &g = kv::G();
        if (QFileInfo(path) == QFileInfo(fs::join(g.AppDir, QStringLiteral("korvane"))))
            return Korvane2::ProgramPixmap(sizePx).toImage();
        return platform::systemImage(platform::iconIndexForPath(path), sizePx).toImage();
    };
    s.forIndex = [](int index, int sizePx) -> QImage {
        return platform::systemImage(index, sizePx).toImage();
    };
    // A special-folder item's icon is the one the shell library lists it with.
    s.specialFolderIndex = [](const QString &spec) { return sFolder::SpecialFolderIcon(spec); };
    return s;
}

IconSource &current() {
    static IconSource source = systemSource();
    return source;
}

} // namespace

IconSource &iconSource() { return current(); }
void setIconSource(const IconSource &source) { current() = source; }
void resetIconSource() { current() = systemSource(); }

} // namespace kvtoolbar

namespace {

const QString FallbackIconName = QStringLiteral("W95MBX02.ICO");

bool startsWithCi(const QString &text, const QString &prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// The index a spec names when it reads as a number.
std::optional<int> specIndex(const QString &spec) {
    bool ok = false;
    const double value = spec.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return platform::roundHalfEven(value);
}

// The resolution both kinds of button share after their own program-folder
// rule: "http" stands for the web-link icon, a special-folder item for its
// image-list number.
QString resolveCommon(QString spec) {
    if (spec.compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0)
        return kv::G().WebIconFile;
    if (kv::parseSpecialItem(spec).hasItem) {
        int index = 0;
        const auto &lookup = kvtoolbar::iconSource().specialFolderIndex;
        if (lookup && !platform::skipOnError([&] { index = lookup(spec); }))
            index = 0;
        return QString::number(index);
    }
    return spec;
}

// The image of a resolved spec, or the fallback icon's, or nothing.
QImage iconImage(const QString &resolved, int sizePx) {
    const kvtoolbar::IconSource &source = kvtoolbar::iconSource();
    QImage image;
    platform::skipOnError([&] {
        if (const auto index = specIndex(resolved)) {
            if (source.forIndex)
                image = source.forIndex(*index, sizePx);
        } else if (source.forPath) {
            image = source.forPath(resolved, sizePx);
        }
    });
    if (image.isNull() && source.forPath)
        platform::skipOnError(
            [&] { image = source.forPath(fs::resolve(kv::G().IconsDir, FallbackIconName), sizePx); });
    if (!image.isNull() && (image.width() != sizePx || image.height() != sizePx))
        image = image.scaled(sizePx, sizePx, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

void frmToolbar::DrawButtonIcon(const QString &specIn, const kvtoolbar::StripCell &cell,
                                kvtoolbar::ToolbarStrip &strip) {
    const platform::ScreenMetrics &m = platform::screenMetrics();
    QString spec = specIn.trimmed();
    if (spec.isEmpty())
        return;
    const double x = cell.Left + (cell.Width - IconSize * m.twipsPerPixelX) / 2.0;
    const double y = 2.0 * m.twipsPerPixelY + cell.Height / 2.0 - IconSize * m.twipsPerPixelY / 2.0;
    const QImage image = ButtonSpecImage(spec, IconSize);
    if (!image.isNull())
        strip.drawImage(platform::roundHalfEven(x / m.twipsPerPixelX),
                        platform::roundHalfEven(y / m.twipsPerPixelY), image);
    strip.update();
}

QImage frmToolbar::ButtonSpecImage(const QString &specIn, int sizePx) {
    QString spec = specIn.trimmed();
    if (spec.isEmpty() || spec.compare(QStringLiteral("button"), Qt::CaseInsensitive) == 0)
        return {};
    // Menu buttons take only the program's Icons folder from a leading
    // backslash; any other "\\..." is asked of the desktop as it stands.
    if (startsWithCi(spec, QStringLiteral("\\icons\\")))
        spec = kv::programFolderPath(spec);
    return iconImage(resolveCommon(spec), sizePx);
}

// The single-button rules: any spec that begins with a backslash lies in
// the program folder.
QString frmToolbar::ResolveSingleSpec(const QString &spec) {
    if (spec.startsWith(u'\\'))
        return resolveCommon(kv::programFolderPath(spec));
    return resolveCommon(spec);
}

void frmToolbar::DrawSingleButtonIcon(const QString &resolved, double cellLeft) {
    const platform::ScreenMetrics &m = platform::screenMetrics();
    const double iconH = platform::roundHalfEven(IconSize * m.twipsPerPixelY);
    const int x = platform::roundHalfEven(cellLeft / m.twipsPerPixelX);
    const int y = platform::roundHalfEven(picSingleButton->Height() / m.twipsPerPixelY / 2.0 -
                                          iconH / m.twipsPerPixelY / 2.0);
    const QImage image = iconImage(resolved, IconSize);
    if (!image.isNull())
        picSingleButton->drawImage(x, y, image);
}
