// The icon Library's text files in Icons/: a category file and a view's
// name list. Whatever a category file holds, the names read from it stay
// inside Icons/ and are never blank; a name list reads back as it was
// written.
#include "dialogs/IconLibraryFiles.h"
#include "tests/fuzz/FuzzSupport.h"

#include "app/Globals.h"

#include <QFile>

using kvfuzz::check;
namespace lib = kvdialogs::library;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    const QByteArray input = kvfuzz::bytes(data, size);
    const QString file = folder.path(QStringLiteral("Icons/Fuzz.ini"));
    folder.write(QStringLiteral("Icons/Fuzz.ini"), input);

    const QStringList names = lib::readCategoryFile(file);
    for (const QString &name : names) {
        check(!name.trimmed().isEmpty(), "no blank name");
        check(!name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)), "no separator");
        check(name.trimmed() != QStringLiteral("..") && name.trimmed() != QStringLiteral("."), "no dot folder");
        check(!name.contains(u'\n'), "one line per name");
    }

    // The same bytes as a name list: what is read is written and read back alike.
    const auto list = lib::readCacheList(file);
    check(list.has_value(), "a readable list reads");
    const QString copy = folder.path(QStringLiteral("Icons/Fuzz15.ics"));
    check(lib::writeCacheList(copy, *list), "the list is written");
    check(lib::readCacheList(copy) == list, "the list reads back as written");
    QFile::remove(file);
    QFile::remove(copy);
    return 0;
}
