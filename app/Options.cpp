#include "app/Options.h"

#include "app/FileReports.h"
#include "app/Globals.h"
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
        g.OptionString = normalised({});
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
    g.OptionString = normalised(*bytes);
}

void SaveOptions() {
    kv::Globals &g = kv::G();
    if (g.SettingsUnreadable)
        return;
    const QByteArray bytes = normalised(g.OptionString.toLatin1()).toLatin1();
    // The new file replaces the old one only once it is complete: a failed
    // save keeps the settings, so the next start does not take itself for
    // a first start and rerun the version clean-up.
    QStringList kept;
    if (!fs::writeCanonical(g.AppDir, SettingsFileName, bytes, &kept))
        throw platform::writeFailure(fs::join(g.AppDir, SettingsFileName));
    kv::reportKeptTwins(g.AppDir, SettingsFileName, kept);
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
