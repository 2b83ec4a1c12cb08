// The swap marker of multi-file writes: any bytes as Menus/.menu-set-swap
// (or the earlier single-button marker, chosen by the first byte). The
// reader keeps only menu-file names and reads its own text back the same;
// the recovery it drives changes nothing outside Menus/ and its backup
// folder, and nothing in Menus/ but menu files and their staged and aside
// copies.
#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "app/StagedSet.h"
#include "platform/FileSeam.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>

using kvfuzz::check;
namespace fs = platform::fs;
namespace staged = kv::staged;

namespace {

// Files the recovery must leave as they are, with their bytes.
const char *const Bystanders[] = {"kvane300.dat", "outside/BMENU001.MNU", "outside/BMENU001.MNU.new",
                                  "outside/BMENU002.BTN", "Menus/notes.txt"};

bool isOurs(const QString &name) {
    QString base = name;
    for (const QString &suffix : {staged::StagingSuffix, staged::AsideSuffix})
        if (base.endsWith(suffix))
            base.chop(suffix.size());
    return staged::isMenuFileName(base);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    const QByteArray input = kvfuzz::bytes(data, size);

    if (const auto marker = staged::parseMarker(input)) {
        for (const QStringList *names : {&marker->news, &marker->olds})
            for (const QString &name : *names)
                check(staged::isMenuFileName(name), "a marker yields only menu-file names");
        const auto again = staged::parseMarker(staged::markerText(*marker));
        check(again && again->news == marker->news && again->olds == marker->olds &&
                  again->backup == marker->backup && again->undo == marker->undo,
              "a marker's own text reads back the same");
    }

    for (const char *name : Bystanders)
        folder.write(QString::fromLatin1(name), QByteArray("bystander ") + name);
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), "old one");
    folder.write(QStringLiteral("Menus/BMENU001.MNU.new"), "new one");
    folder.write(QStringLiteral("Menus/BMENU002.BTN"), "old button");
    const bool legacy = size > 0 && (data[0] & 1);
    folder.write(QStringLiteral("Menus/") + (legacy ? QStringLiteral(".btn-rewrite") : staged::MarkerName),
                 legacy ? input.mid(1) : input);

    staged::recover(kv::G().MenusDir);

    for (const char *name : Bystanders)
        check(folder.read(QString::fromLatin1(name)) == QByteArray("bystander ") + name,
              "nothing outside the menu files is touched");
    const QString menus = kv::G().MenusDir;
    for (const QString &sub : {QString(), QString(kv::BackupFolderName)})
        for (const QString &name : fs::list(fs::join(menus, sub)))
            check(isOurs(name) || name == QLatin1String("notes.txt") || name == staged::MarkerName ||
                      name == QLatin1String(".btn-rewrite"),
                  "the menu folder holds only what it held and menu files");

    QDir(menus).removeRecursively();
    QDir().mkpath(menus);
    return 0;
}
