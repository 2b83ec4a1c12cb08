// sysimage.lst, the program folder's table of icon numbers: whatever it
// holds, an identity gets a number that names it for the run. A table that
// gives numbers is only ever appended to (begun again only when it holds no
// more than a start of its first bytes), and the next run reads the same
// number back; any other table is refused, told once, left as it is, and
// the number then holds for this run only.
#include "platform/FileSeam.h"
#include "platform/SystemImageList.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QFile>

using kvfuzz::check;
namespace ii = platform::iconindex;

namespace {

QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    const QByteArray before = kvfuzz::bytes(data, size);
    const QString table = folder.path(ii::TableName);
    {
        QFile f(table);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(before) == before.size(),
              "the table is written");
    }
    int told = 0;
    platform::fs::setSkipHook([&](const QString &file, const QString &) { told += file == table ? 1 : 0; });
    platform::useIconTableOf(folder.path());

    const QString probe = QStringLiteral("icon:kv-fuzz-probe");
    const int n = ii::lookupOrAdd(probe);
    check(n >= 0, "every identity gets a number");
    check(ii::identityAt(n) == probe, "the number names its identity");
    check(ii::lookupOrAdd(probe) == n, "an identity keeps its number");
    const QByteArray after = contents(table);
    if (ii::holdsForThisRunOnly(n)) {
        check(told == 1, "a table that gives no number is told once");
        check(after == before, "a refused table is left as it is");
    } else {
        check(told == 0, "a table that gives numbers is not refused");
        const QByteArray first = QByteArray(ii::TableHeader) + '\n' + ii::UnknownIdentity.toUtf8() + '\n';
        const bool notBegun = before.size() < first.size() && first.startsWith(before);
        check(after.startsWith(notBegun ? first : before), "the table is only appended to");
        platform::useIconTableOf(folder.path());
        check(ii::lookupOrAdd(probe) == n, "the next run reads the number back");
        check(contents(table) == after, "reading a number back writes nothing");
    }

    platform::fs::setSkipHook(nullptr);
    ii::reset();
    QFile::remove(table);
    return 0;
}
