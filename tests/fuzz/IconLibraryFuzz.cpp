// icon.lib: whatever the archive holds, unpacking writes plain files into
// Icons/ and nothing anywhere else, and never more than the archive holds.
#include "app/Globals.h"
#include "app/ShowForms_iconlib.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using kvfuzz::check;

namespace {

// Every path below `root`, folders included.
QStringList everything(const QString &root) {
    // Hidden and System are included so that no made entry goes unseen; the list is sorted so two
    // walks of the same tree compare alike.
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    const QString root = folder.path();
    const QString icons = kv::G().IconsDir;
    folder.write(ShowForms::IconLibraryFileName, kvfuzz::bytes(data, size));
    // This snapshot of the whole program folder lets every path that appears afterwards be blamed
    // on the unpacking.
    const QStringList before = everything(root);

    ShowForms::UnpackIconLibrary(icons, kv::G().AppDir);

    qint64 written = 0;
    for (const QString &path : everything(root)) {
        // Only paths that were not there before are checked.
        if (before.contains(path))
            continue;
        const QFileInfo fi(path);
        check(fi.isFile() && !fi.isSymLink(), "only plain files are made");
        // The parent must be Icons/ itself, so a subfolder or a path elsewhere fails.
        check(QDir::cleanPath(fi.absolutePath()) == QDir::cleanPath(icons), "files land directly in Icons/");
        written += fi.size();
    }
    // The sizes of new files are summed; a 100-byte archive may make at most 100 bytes.
    check(written <= qint64(size), "no more is written than the archive holds");
    check(folder.read(ShowForms::IconLibraryFileName) == kvfuzz::bytes(data, size),
          "the archive is left as it was");

    // The folder is kept across inputs, so the unpacked files are cleared for the next run.
    QDir iconsDir(icons);
    for (const QString &name : iconsDir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        iconsDir.remove(name);
    return 0;
}
