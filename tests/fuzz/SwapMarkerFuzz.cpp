// The swap marker of multi-file writes: any bytes as Menus/.menu-set-swap
// (or, after a first byte 0x01, the rest as the earlier single-button
// marker; after a first byte 0x02, the rest as the swap marker of a folder
// where nothing is staged; after 0x03, the rest as the single-button
// marker of such a folder), beside three menu files, a staged replacement
// of one of them and the backup an earlier Update Toolbar left in
// Menus/Temp/. The reader
// yields only menu-file names and reads its own text back the same; the
// recovery it drives changes nothing outside Menus/ and its backup folder,
// nothing in Menus/ but menu files and their staged and aside copies, no
// menu file leaves Menus/ unless the staged file went in, and the earlier
// backup is never taken for a file the marker set aside: a marker the
// folder does not bear out is set aside, and said so once.
#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "app/StagedSet.h"
#include "platform/FileSeam.h"
#include "platform/UiServices.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QPoint>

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

// Answers every box and counts them: a marker set aside is told of.
class CountingUi : public platform::UiServices {
  public:
    int boxes = 0;
    int msgBox(const QString &, int, const QString &) override {
        ++boxes;
        return platform::mb::OK;
    }
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    void beep() override {}
    int popupMenu(const QList<platform::PopupItem> &, const QPoint &) override { return -1; }
    QStringList openFiles(const platform::OpenFileRequest &) override { return {}; }
    QString browseFolder(const platform::BrowseFolderRequest &) override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    const QByteArray input = kvfuzz::bytes(data, size);
    CountingUi ui;
    platform::setUiServices(&ui);

    if (const auto marker = staged::parseMarker(input)) {
        for (const QStringList *names : {&marker->news, &marker->olds})
            for (const QString &name : *names)
                check(staged::isMenuFileName(name), "a marker yields only menu-file names");
        const auto again = staged::parseMarker(staged::markerText(*marker));
        check(again && again->news == marker->news && again->olds == marker->olds &&
                  again->identities == marker->identities && again->backup == marker->backup &&
                  again->undo == marker->undo && again->earlierForm == marker->earlierForm,
              "a marker's own text reads back the same");
    }

    for (const char *name : Bystanders)
        folder.write(QString::fromLatin1(name), QByteArray("bystander ") + name);
    const QByteArray oldOne = "old one", newOne = "new one", oldButton = "old button", olderBackup = "older",
                     otherButton = "other button";
    folder.write(QStringLiteral("Menus/Temp/BMENU009.MNU"), olderBackup);
    const uint8_t mode = size > 0 && data[0] >= 0x01 && data[0] <= 0x03 ? data[0] : 0;
    const bool legacy = mode == 0x01 || mode == 0x03, nothingStaged = mode == 0x02 || mode == 0x03;
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), oldOne);
    if (!nothingStaged)
        folder.write(QStringLiteral("Menus/BMENU001.MNU.new"), newOne);
    folder.write(QStringLiteral("Menus/BMENU002.BTN"), oldButton);
    folder.write(QStringLiteral("Menus/BMENU003.BTN"), otherButton);
    const QString markerName = legacy ? staged::LegacyButtonMarkerName : staged::MarkerName;
    folder.write(QStringLiteral("Menus/") + markerName, mode != 0 ? input.mid(1) : input);

    staged::recover(kv::G().MenusDir);

    for (const char *name : Bystanders)
        check(folder.read(QString::fromLatin1(name)) == QByteArray("bystander ") + name,
              "nothing outside the menu files is touched");
    const QString menus = kv::G().MenusDir;
    for (const QString &sub : {QString(), QString(kv::BackupFolderName)})
        for (const QString &name : fs::list(fs::join(menus, sub)))
            check(isOurs(name) || name == QLatin1String("notes.txt") || name == staged::MarkerName ||
                      name == staged::LegacyButtonMarkerName || name == markerName + staged::UntrustedSuffix,
                  "the menu folder holds only what it held and menu files");

    // BMENU001.MNU holds its old bytes or the staged ones; a menu file
    // leaves the folder only when the staged file went in.
    const std::optional<QByteArray> first = fs::read(fs::join(menus, QStringLiteral("BMENU001.MNU")));
    const std::optional<QByteArray> button = fs::read(fs::join(menus, QStringLiteral("BMENU002.BTN")));
    const std::optional<QByteArray> other = fs::read(fs::join(menus, QStringLiteral("BMENU003.BTN")));
    const bool swapped = first == newOne;
    check(first == oldOne || swapped, "a menu file disappears only when a staged file takes its place");
    check(button == oldButton || (!button && swapped),
          "a menu file disappears only when a staged file takes its place");
    check(other == otherButton || (!other && swapped),
          "a menu file disappears only when a staged file takes its place");
    check(folder.read(QStringLiteral("Menus/Temp/BMENU009.MNU")) == olderBackup &&
              !fs::exists(fs::join(menus, QStringLiteral("BMENU009.MNU"))),
          "an earlier backup is never taken for a file the marker set aside");
    check(ui.boxes == (fs::exists(fs::join(menus, markerName + staged::UntrustedSuffix)) ? 1 : 0),
          "a marker set aside is told of once, and only then");
    staged::recover(menus);
    check(ui.boxes <= 1, "a marker set aside is told of once");

    platform::setUiServices(nullptr);
    QDir(menus).removeRecursively();
    QDir().mkpath(menus);
    return 0;
}
