#include "app/Options.h"

#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"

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
    if (!fs::exists(path)) {
        // A missing file is created empty at once; its "0" options make
        // this the first start.
        fs::writeSafely(fs::join(g.AppDir, SettingsFileName), QByteArray());
        g.OptionString = normalised({});
        return;
    }
    g.OptionString = normalised(fs::read(path).value_or(QByteArray()));
}

void SaveOptions() {
    kv::Globals &g = kv::G();
    const QByteArray bytes = normalised(g.OptionString.toLatin1()).toLatin1();
    // The new file replaces the old one only once it is complete: a failed
    // save keeps the settings, so the next start does not take itself for
    // a first start and rerun the version clean-up.
    if (!fs::writeCanonical(g.AppDir, SettingsFileName, bytes))
        throw platform::KvError(platform::err::PathFileAccessError,
                                platform::errorDescription(platform::err::PathFileAccessError));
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
