#pragma once
// The start of the program as far as the menu folder goes, for the tests
// that kill a writer: the toolbar loads (its load finishes or undoes what a
// kill interrupted, then builds both strips from Menus/), and what the
// folder then holds is taken whole. Only for suites that link the toolbar.
#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "toolbar/frmToolbar.h"

#include <QDir>
#include <gtest/gtest.h>
#include <QImage>
#include <QMap>

#include <functional>

namespace kvtest {

/// Every file of a folder (hidden ones, staged ones and markers too) with
/// its bytes; folders are left out.
inline QMap<QString, QByteArray> folderFiles(const QString &folder) {
    QMap<QString, QByteArray> files;
    for (const QString &name : platform::fs::list(folder, QStringLiteral("*")))
        files.insert(name, platform::fs::read(platform::fs::join(folder, name)).value_or(QByteArray("?")));
    return files;
}

struct StartedSet {
    QMap<QString, QByteArray> menus; // Menus/ after the start
    QMap<QString, QByteArray> temp;  // Menus/Temp/
    QStringList menuButtons;         // the titles the toolbar shows
    QStringList singleButtons;
    bool operator==(const StartedSet &o) const {
        return menus == o.menus && menuButtons == o.menuButtons && singleButtons == o.singleButtons;
    }
};

/// Loads the toolbar as a start does and unloads every window again.
inline StartedSet startToolbar() {
    platform::unloadAllForms();
    const kvtoolbar::IconSource previous = kvtoolbar::iconSource();
    kvtoolbar::IconSource source;
    const auto solid = [](int size) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    };
    source.forPath = [solid](const QString &, int size) { return solid(size); };
    source.forIndex = [solid](int, int size) { return solid(size); };
    source.specialFolderIndex = [](const QString &) { return 0; };
    kvtoolbar::setIconSource(source);
    auto samples = frmToolbar::sampleEntriesWriter();
    frmToolbar::sampleEntriesWriter() = [] {};
    // Not a first start: the icon library is in place.
    const QString options = kv::G().OptionString;
    kv::G().OptionString = QString(32, u'0');
    kv::G().OptionString[1] = u'1';
    StartedSet set;
    {
        frmToolbar &tb = platform::form<frmToolbar>();
        set.menuButtons = tb.ButtonTitles.mid(2);
        set.singleButtons = tb.SingleButtonTitle.mid(1);
    }
    platform::unloadAllForms();
    kv::G().OptionString = options;
    frmToolbar::sampleEntriesWriter() = samples;
    kvtoolbar::setIconSource(previous);
    const QString menus = kv::G().MenusDir;
    set.menus = folderFiles(menus);
    set.temp = folderFiles(platform::fs::join(menus, QStringLiteral("Temp")));
    return set;
}

/// Stops a writer at its k-th change of the disk for k = 1, 2, ... until it
/// runs to its end without reaching it (`writer(k)` answers whether the
/// kill fired), and starts the toolbar after each: the start finds the old
/// set or the new one, whole. Answers the k past the writer's last step.
inline int expectOldOrNewAfterEveryKill(const std::function<bool(int)> &writer, const StartedSet &oldSet,
                                        const StartedSet &newSet) {
    int k = 1;
    for (bool fired = true; fired; ++k) {
        SCOPED_TRACE(k);
        fired = writer(k);
        const StartedSet seen = startToolbar();
        EXPECT_TRUE(seen == oldSet || seen == newSet)
            << seen.menuButtons.join(u' ').toStdString() << " | " << seen.singleButtons.join(u' ').toStdString()
            << " / " << QStringList(seen.menus.keys()).join(u' ').toStdString();
    }
    return k;
}

/// No file of the backup folder is missing from Menus/ unless the set is
/// the new one (whose backup the folder then is).
inline bool nothingOnlyInTemp(const StartedSet &set) {
    for (auto it = set.temp.cbegin(); it != set.temp.cend(); ++it)
        if (!set.menus.contains(it.key()))
            return false;
    return true;
}

} // namespace kvtest
