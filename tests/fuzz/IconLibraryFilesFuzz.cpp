// The icon Library's files in Icons/: a category file gives only names
// that stay inside Icons/, a name list reads back as written, and every
// caption fits its cell.
#include "app/Globals.h"
#include "dialogs/IconLibraryFiles.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QFile>

using kvfuzz::check;
namespace lib = kvdialogs::library;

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
        const QString caption = lib::captionText(name);
        check(caption.size() <= 12, "a caption fits its cell");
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
