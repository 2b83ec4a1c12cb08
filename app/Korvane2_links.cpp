// The four wrappers around the shell-link library. Each creates one
// dShellLink object through COM, makes one call and releases it; no object
// outlives a call.
#include "app/Korvane2_links.h"

#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "platform/Com.h"
#include "platform/KvError.h"

#include <limits>

namespace Korvane2 {

namespace {

using Link = platform::com::Ptr<KVShell::_dShellLink>;

/// A fresh dShellLink object; empty when the library is missing or not
/// registered, with the reason in `hr`.
Link createLink(kvcom::HResult &hr) {
    Link link;
    hr = platform::com::create(KVShell::CLSID_dShellLink, KVShell::IID__dShellLink, link);
    return link;
}

/// The toolkit reports a failed interface call with the call's own result
/// as the error number.
[[noreturn]] void raiseAutomationError(kvcom::HResult hr) {
    throw platform::KvError(hr, QStringLiteral("Automation error"));
}

} // namespace

QString GetShortcutTarget(const QString &linkPath, QString &target) {
    QString exeFile, workDir, exeArgs, iconFile;
    int32_t iconIdx = 0, showCmd = 0, result = 0;
    kvcom::HResult hr = kvcom::S_Ok;
    if (Link link = createLink(hr)) {
        QString lnk = linkPath.trimmed();
        // The method's result is not examined: a link it could not read
        // leaves the texts empty.
        hr = link->GetShellLinkInfo(&lnk, &exeFile, &workDir, &exeArgs, &iconFile, &iconIdx, &showCmd,
                                    &result);
        if (kvcom::failed(hr))
            exeFile.clear();
    }
    target = exeFile.trimmed();
    if (target.isEmpty())
        return {};
    return TrimAtNull(target.left(target.lastIndexOf(u'/') + 1));
}

int16_t CreateShortcut(const QString &linkPath, const QString &targetPath, const QString &workingFolder) {
    kvcom::HResult hr = kvcom::S_Ok;
    Link link = createLink(hr);
    if (!link)
        return kv::False;
    QString lnk = linkPath, exe = targetPath, dir = workingFolder, args, icon;
    int32_t iconIdx = 0, result = 0;
    auto showCmd = static_cast<KVShell::SHOWCMDFLAGS>(1); // a normal window
    hr = link->CreateShellLink(&lnk, &exe, &dir, &args, &icon, &iconIdx, &showCmd, &result);
    return kvcom::succeeded(hr) && result != 0 ? kv::True : kv::False;
}

int16_t CreateObjectShortcut(const QString &linkPath, const QString &location) {
    kvcom::HResult hr = kvcom::S_Ok;
    Link link = createLink(hr);
    if (!link)
        return kv::False;
    QString lnk = linkPath;
    int32_t showCmd = 1, result = 0;
    hr = link->ShellLinkToObject(&lnk, location, &showCmd, &result);
    return kvcom::succeeded(hr) && result != 0 ? kv::True : kv::False;
}

QString GetSpecialFolderPath(int csidl) {
    // The folder number travels as a 16-bit integer; a number that does
    // not fit is the toolkit's overflow.
    if (csidl < std::numeric_limits<int16_t>::min() || csidl > std::numeric_limits<int16_t>::max())
        throw platform::KvError(6, QStringLiteral("Overflow"));
    kvcom::HResult hr = kvcom::S_Ok;
    Link link = createLink(hr);
    if (!link)
        throw platform::KvError(platform::err::CannotCreateObject,
                                platform::errorDescription(platform::err::CannotCreateObject));
    QString path(260, u' ');
    int32_t result = 0;
    // The owner window only parents a dialog the shell might show; the
    // Linux lookup shows none, so no window is handed over (0).
    hr = link->GetSystemFolderPath(0, int16_t(csidl), &path, &result);
    if (kvcom::failed(hr))
        raiseAutomationError(hr);
    return TrimAtNull(path);
}

} // namespace Korvane2
