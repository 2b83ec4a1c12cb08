// sfdata.dat, the listing the shell library writes for a special folder:
// whatever it holds, the expanded menu gets the copied entries and then
// one record per listed item, each opening through the folder with its
// record number whole; the same listing again counts as no change.
#include "app/Globals.h"
#include "app/Kvshell2Binding.h"
#include "app/MenuRecord.h"
#include "app/sFolder.h"
#include "platform/FileSeam.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

using kvfuzz::check;

namespace {

QByteArray g_listing;

// The shell library's part: the listing into the file the program names.
int32_t writeListing(int32_t, int32_t, int32_t mode, int32_t, int32_t, char *text, char *, int32_t *) {
    if (mode != 0)
        return 0;
    QFile f(QString::fromUtf8(text, qsizetype(std::strlen(text))));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(g_listing) == g_listing.size() ? 1
                                                                                                        : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    g_listing = kvfuzz::bytes(data, size);
    kv::shell2::Functions functions;
    functions.specialFolder = writeListing;
    kv::shell2::setFunctions(functions);

    const QString menu = folder.path(QStringLiteral("Menus/BMENU001.MNU"));
    kv::writeRecords(
        menu, {{QStringLiteral("Control Panel"), QStringLiteral("3"), QStringLiteral("CSIDL_CONTROLS/U")}});
    int16_t firstItem = 0, lastItem = 0, itemCount = 0, recheck = 0;
    sFolder::ExpandSpecialFolder(QStringLiteral("CSIDL_CONTROLS/U"), menu, 1, 1, firstItem, lastItem,
                                 itemCount, recheck);

    const QVector<kv::MenuRecord> records =
        kv::readRecords(folder.path(QStringLiteral("Menus/BMENU001.MFD")));
    check(recheck == kv::True, "the U option asks for a recheck");
    check(firstItem == 2, "the items follow the copied entry");
    check(records.size() == 1 + itemCount, "one record per listed item after the copy");
    check(itemCount == 0 || lastItem == firstItem + itemCount - 1, "the last item is counted from the first");
    check(itemCount <= g_listing.count('\n') + 1, "no more items than listing lines");
    check(records.value(0).FileTitle == QStringLiteral("Control Panel") + QChar(0) + QStringLiteral("1"),
          "the copied entry keeps its record number");
    for (qsizetype i = 1; i < records.size(); ++i) {
        check(records[i].FileExe == QLatin1String("CSIDL_CONTROLS"), "items open through their folder");
        check(records[i].FileTitle.endsWith(QChar(0) + QStringLiteral("5002")),
              "the record number stays whole");
        check(kv::fitsField(records[i].FileTitle, kv::TitleWidth), "titles fit their field");
    }
    if (itemCount > 0)
        check(sFolder::SpecialFolderChanged(QStringLiteral("CSIDL_CONTROLS/U"), menu) == kv::False,
              "the same listing is no change");

    kv::shell2::resetFunctions();
    for (const QString &name : platform::fs::list(kv::G().MenusDir, QStringLiteral("*")))
        platform::fs::remove(platform::fs::join(kv::G().MenusDir, name));
    return 0;
}
