/*
 * Implements dShellLink: its reference count, the dispatch slots, and the four methods that turn
 * their arguments into mShellLink calls. Each method first rejects null pointers with E_Pointer;
 * past that it answers S_Ok and reports the outcome only through `result`, Success when the
 * mShellLink call succeeded. Texts handed back go through owned(), so they outlive an unload of
 * the library. The constructor and destructor keep server::LiveObjects equal to the objects alive,
 * which DllCanUnloadNow reads together with the factory counters defined here.
 */
#include "Shelldll/dShellLink.h"

#include "Shelldll/mShellLink.h"

namespace KVShell {

namespace {

/// A deep copy. A text handed to the caller must not point into this
/// library's read-only data: the library may be unloaded while the caller
/// still holds the text.
QString owned(const QString &s) { return QString(s.constData(), s.size()); }

struct MethodName {
    const char *name;
    int32_t dispId;
};
// Read only by GetIDsOfNames, which matches names against it case-insensitively.
constexpr MethodName Methods[] = {
    {"GetSystemFolderPath", DISPID_GetSystemFolderPath},
    {"CreateShellLink", DISPID_CreateShellLink},
    {"GetShellLinkInfo", DISPID_GetShellLinkInfo},
    {"ShellLinkToObject", DISPID_ShellLinkToObject},
};

} // namespace

namespace server {
std::atomic<int> LiveObjects{0};
std::atomic<int> FactoryRefs{0};
std::atomic<int> Locks{0};
} // namespace server

dShellLink::dShellLink() { ++server::LiveObjects; }
dShellLink::~dShellLink() { --server::LiveObjects; }

HResult dShellLink::QueryInterface(const Guid &iid, void **object) {
    if (!object)
        return kvcom::E_Pointer;
    *object = nullptr;
    // All three identifiers yield the same pointer, because the unknown and dispatch slots open
    // the _dShellLink vtable.
    if (iid == kvcom::IID_IUnknown || iid == kvcom::IID_IDispatch || iid == IID__dShellLink) {
        *object = static_cast<_dShellLink *>(this);
        AddRef();
        return kvcom::S_Ok;
    }
    return kvcom::E_NoInterface;
}

uint32_t dShellLink::AddRef() { return ++m_refs; }

// At zero the object deletes itself; the destructor is private, so outside code cannot delete it
// directly.
uint32_t dShellLink::Release() {
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HResult dShellLink::GetTypeInfoCount(uint32_t *count) {
    if (!count)
        return kvcom::E_Pointer;
    *count = 0; // no type information: callers bind through the vtable
    return kvcom::S_Ok;
}

// With GetTypeInfoCount answering 0, every index is out of range.
HResult dShellLink::GetTypeInfo(uint32_t, uint32_t, void **typeInfo) {
    if (typeInfo)
        *typeInfo = nullptr;
    return kvcom::Disp_E_BadIndex;
}

HResult dShellLink::GetIDsOfNames(const Guid &, const char16_t *const *names, uint32_t count, uint32_t,
                                  int32_t *dispIds) {
    if (!names || !dispIds)
        return kvcom::E_Pointer;
    HResult hr = kvcom::S_Ok;
    // Each name gets its own answer: for {"createshelllink", "Foo"} dispIds becomes {0x60030001,
    // -1} and the call returns Disp_E_UnknownName, while a null name matches nothing.
    for (uint32_t i = 0; i < count; ++i) {
        dispIds[i] = -1;
        const QString name = names[i] ? QString::fromUtf16(names[i]) : QString();
        for (const MethodName &m : Methods)
            if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
                dispIds[i] = m.dispId;
        if (dispIds[i] == -1)
            hr = kvcom::Disp_E_UnknownName;
    }
    return hr;
}

HResult dShellLink::Invoke(int32_t, const Guid &, uint32_t, uint16_t, void *, void *, void *, uint32_t *) {
    return kvcom::E_NotImpl; // late-bound calls are not offered
}

HResult dShellLink::GetSystemFolderPath(int32_t, int16_t Id, QString *sfPath, int32_t *result) {
    if (!sfPath || !result)
        return kvcom::E_Pointer;
    // A folder with no path, such as a virtual one or an unknown number, reports Failure and
    // leaves sfPath as it was.
    const std::optional<QString> path = mShellLink::specialFolderPath(Id);
    if (!path) {
        *result = Failure;
        return kvcom::S_Ok;
    }
    const QString trimmed = path->trimmed();
    // A path that trims to empty still reports Success but leaves sfPath unchanged.
    if (!trimmed.isEmpty())
        *sfPath = owned(trimmed);
    *result = Success;
    return kvcom::S_Ok;
}

HResult dShellLink::CreateShellLink(QString *LnkFile, QString *ExeFile, QString *WorkDir, QString *ExeArgs,
                                    QString *IconFile, int32_t *IconIdx, SHOWCMDFLAGS *ShowCmd,
                                    int32_t *result) {
    if (!LnkFile || !ExeFile || !WorkDir || !ExeArgs || !IconFile || !IconIdx || !ShowCmd || !result)
        return kvcom::E_Pointer;
    *result = Failure;
    // A link needs both its own name and a target; without them nothing is written and result
    // stays Failure.
    if (LnkFile->isEmpty() || ExeFile->isEmpty())
        return kvcom::S_Ok;
    mShellLink::LinkData link;
    link.Target = *ExeFile;
    link.WorkDir = *WorkDir;
    link.Arguments = *ExeArgs;
    // The icon index is kept only together with an icon file; otherwise LinkData's default of 0
    // stays.
    if (!IconFile->isEmpty()) {
        link.IconFile = *IconFile;
        link.IconIndex = *IconIdx;
    }
    // Stored as given, so SHOWNORMAL stays 5 rather than becoming 1.
    link.ShowCmd = *ShowCmd;
    if (mShellLink::saveLink(*LnkFile, link))
        *result = Success;
    return kvcom::S_Ok;
}

HResult dShellLink::GetShellLinkInfo(QString *LnkFile, QString *ExeFile, QString *WorkDir, QString *ExeArgs,
                                     QString *IconFile, int32_t *IconIdx, int32_t *ShowCmd, int32_t *result) {
    if (!LnkFile || !ExeFile || !WorkDir || !ExeArgs || !IconFile || !IconIdx || !ShowCmd || !result)
        return kvcom::E_Pointer;
    *result = Failure;
    if (LnkFile->isEmpty())
        return kvcom::S_Ok;
    // A missing or unreadable link returns before any out text is written, so those texts keep
    // their old values.
    const std::optional<mShellLink::LinkData> link = mShellLink::loadLink(*LnkFile);
    if (!link)
        return kvcom::S_Ok;
    // The whole texts, however long: a target cut at some buffer length
    // would name another file.
    *ExeFile = owned(link->Target);
    *WorkDir = owned(link->WorkDir);
    *ExeArgs = owned(link->Arguments);
    *IconFile = owned(link->IconFile);
    *IconIdx = link->IconIndex;
    *ShowCmd = link->ShowCmd;
    *result = Success;
    return kvcom::S_Ok;
}

HResult dShellLink::ShellLinkToObject(QString *LnkFile, QString pidl, int32_t *ShowCmd, int32_t *result) {
    if (!LnkFile || !ShowCmd || !result)
        return kvcom::E_Pointer;
    *result = Failure;
    if (LnkFile->isEmpty() || pidl.isEmpty())
        return kvcom::S_Ok;
    // Target stays empty, the form LinkData uses for a link to a virtual folder; Location needs no
    // owned() copy since it only goes into the file.
    mShellLink::LinkData link;
    link.Location = pidl;
    link.ShowCmd = *ShowCmd;
    if (mShellLink::saveLink(*LnkFile, link))
        *result = Success;
    return kvcom::S_Ok;
}

} // namespace KVShell
