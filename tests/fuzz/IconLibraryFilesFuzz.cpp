// The icon Library's files in Icons/: a category file gives only names
// that stay inside Icons/, a name list reads back as written, and every
// caption fits its cell.
#include "app/Globals.h"
#include "dialogs/IconLibraryFiles.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

using kvfuzz::check;
namespace lib = kvdialogs::library;

namespace {

// Captions are measured in a font, which needs the toolkit's fonts.
const QFontMetrics &captionMetrics() {
    static int argc = 1;
    static char name[] = "fuzz_icon_library_files";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    static const QFontMetrics metrics = [] {
        QFont font;
        font.setPixelSize(10);
        return QFontMetrics(font);
    }();
    return metrics;
}

// A cell 880 twips wide at 15 twips per pixel, less a pixel on either side.
constexpr int CaptionWidthPx = 57;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    const QByteArray bytes = kvfuzz::bytes(data, size);
    folder.write(QStringLiteral("Icons/Fuzz.ini"), bytes);
    folder.write(QStringLiteral("Icons/FUZZ15.ics"), bytes);

    for (const QString &name : lib::readCategoryFile(folder.path(QStringLiteral("Icons/Fuzz.ini")))) {
        check(lib::isSafeIconName(name) && !name.trimmed().isEmpty(), "category names are safe, never blank");
        check(!name.contains(u'/') && !name.contains(u'\\') && !name.contains(u'\n') &&
                  name.trimmed() != QLatin1String("..") && name.trimmed() != QLatin1String("."),
              "a category name stays inside Icons/");
        check(lib::captionText(name).size() <= 12, "the caption rule keeps at most twelve characters");
        const QString shown = lib::fittedCaption(name, captionMetrics(), CaptionWidthPx);
        const bool floor = shown.endsWith(QLatin1String(" ..")) && shown.size() <= 5;
        check(captionMetrics().horizontalAdvance(shown) <= CaptionWidthPx || floor,
              "a caption fits its cell");
        check(!shown.isEmpty() || lib::fullCaption(name).isEmpty(), "a named icon has a caption");
    }

    const std::optional<QStringList> list =
        lib::readCacheList(folder.path(QStringLiteral("Icons/FUZZ15.ics")));
    check(list.has_value(), "an existing name list is read");
    for (const QString &name : *list)
        check(!name.contains(u'\n'), "a listed name is one line");
    const QString copy = folder.path(QStringLiteral("Icons/COPY15.ics"));
    check(lib::writeCacheList(copy, *list), "the name list can be written");
    check(lib::readCacheList(copy) == list, "a name list written again reads back the same");

    for (const char *name : {"Icons/Fuzz.ini", "Icons/FUZZ15.ics", "Icons/COPY15.ics"})
        QFile::remove(folder.path(QString::fromLatin1(name)));
    return 0;
}
