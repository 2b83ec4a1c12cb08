#include "app/Options.h"

#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/MenusLock.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

namespace fs = platform::fs;

namespace Korvane2 {
namespace {

constexpr int OptionCount = 32;

// The option string always holds exactly 32 characters of "0" or "1".
QString normalised(const QByteArray &bytes) {
    QString options(OptionCount, u'0');
    for (int i = 0; i < OptionCount && i < bytes.size(); ++i)
        if (bytes[i] == '1')
            options[i] = u'1';
    return options;
}

// Whether `bytes` are what a save writes: exactly 32 bytes, each "0" or
// "1". Only such a file is another copy's save, to be merged with; a file
// cut short, emptied or holding other bytes holds no options of anyone's.
bool isSavedOptionString(const QByteArray &bytes) {
    if (bytes.size() != OptionCount)
        return false;
    for (const char c : bytes)
        if (c != '0' && c != '1')
            return false;
    return true;
}

// The options to save: this run's own where it changed them since
// `asRead`, the file's (`now`) everywhere else.
QString changesOver(const QString &now, const QString &asRead, const QString &mine) {
    QString merged = now;
    for (int i = 0; i < OptionCount; ++i)
        if (mine[i] != asRead[i])
            merged[i] = mine[i];
    return merged;
}

} // namespace

void ReadOptions() {
    kv::Globals &g = kv::G();
    const QString path = fs::resolve(g.AppDir, SettingsFileName);
    g.SettingsUnreadable = false;
    if (!fs::exists(path)) {
        // A missing file is created empty at once; its "0" options make
        // this the first start. A link that leads to no file is missing
        // too: the file is made where it leads, and the link stays. (A loop
        // of links is a file that is there and cannot be read, below.)
        fs::writeSafely(fs::join(g.AppDir, SettingsFileName), QByteArray());
        g.OptionString = g.OptionsAsRead = normalised({});
        return;
    }
    // Only the first 32 bytes count, however long the file is.
    const std::optional<QByteArray> bytes = fs::readHead(path, OptionCount);
    if (!bytes) {
        // A file that exists but cannot be read holds settings all the
        // same: this run must neither clean up nor overwrite it. Standard
        // error hears of it once, as of every file left unread.
        g.SettingsUnreadable = true;
        const QString reason = fs::lastError();
        kv::reportSkippedFile(path, reason);
        platform::ui().msgBox(QStringLiteral("Korvane could not read its settings file \"%1\": %2.\r\n"
                                             "It is left as it is and will not be changed in this run.")
                                  .arg(path, reason),
                              platform::mb::OKOnly | platform::mb::Exclamation);
        g.OptionString = normalised({});
        return;
    }
    g.OptionString = g.OptionsAsRead = normalised(*bytes);
}

void SaveOptions() {
    kv::Globals &g = kv::G();
    if (g.SettingsUnreadable)
        return;
    const QString mine = normalised(g.OptionString.toLatin1());
    QString options = mine;
    // Another copy of the program on this program folder (on another
    // display) may have saved its options since this run read the file:
    // only the options this run changed are applied over what the file
    // holds now, so that neither copy undoes the other's. The read and the
    // write are one step under the folder's lock. A file that is not what
    // a save writes (gone meanwhile, cut short, emptied, damaged, or one
    // that cannot be read now) gets this run's options whole: merged over,
    // it would turn off options this run holds on, the version clean-up's
    // mark among them.
    kv::MenusLock lock(g.AppDir);
    const QString path = fs::resolve(g.AppDir, SettingsFileName);
    std::optional<QByteArray> now;
    if (fs::exists(path))
        now = fs::readHead(path, OptionCount + 1); // one byte more tells a longer file
    if (now && isSavedOptionString(*now) && g.OptionsAsRead.size() == OptionCount)
        options = changesOver(QString::fromLatin1(*now), g.OptionsAsRead, mine);
    // A file that holds these very bytes already is left as it is: a run
    // that changed nothing writes nothing, and so has nothing to report
    // where the program folder cannot be written.
    if (now != options.toLatin1()) {
        // The new file replaces the old one only once it is complete: a
        // failed save keeps the settings, so the next start does not take
        // itself for a first start and rerun the version clean-up.
        QStringList kept;
        if (!fs::writeCanonical(g.AppDir, SettingsFileName, options.toLatin1(), &kept))
            throw platform::writeFailure(fs::join(g.AppDir, SettingsFileName));
        lock.unlock();
        kv::reportKeptTwins(g.AppDir, SettingsFileName, kept);
    }
    // What this run saved of its own is the next save's basis; the other
    // copy's options stay in the file, and in memory this run keeps its own.
    g.OptionsAsRead = mine;
}

bool OptionOn(int pos) {
    const QString &options = kv::G().OptionString;
    return pos >= 1 && pos <= options.size() && options[pos - 1] == u'1';
}

void SetOption(int pos, bool on) {
    QString &options = kv::G().OptionString;
    if (pos < 1 || pos > OptionCount)
        return;
    if (options.size() != OptionCount)
        options = normalised(options.toLatin1());
    options[pos - 1] = on ? u'1' : u'0';
}

} // namespace Korvane2
