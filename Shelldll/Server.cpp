// The four entry points of an in-process server and the class factory of
// dShellLink. Only these four symbols leave the library.
#include "Shelldll/dShellLink.h"

#include <QFileInfo>
#include <dlfcn.h>

// Exports the four C entry points of the in-process server and the class factory they hand out.
// DllGetClassObject accepts only CLSID_dShellLink and answers through the one static factory,
// whose CreateInstance builds a dShellLink and queries it for the asked interface.
// DllRegisterServer records the path the library was loaded from, and DllUnregisterServer removes
// that record. DllCanUnloadNow reads the three server counters that dShellLink.cpp defines and
// updates.
#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace KVShell {
namespace {

class Factory final : public kvcom::ClassFactory {
  public:
    HResult QueryInterface(const Guid &iid, void **object) override {
        if (!object)
            return kvcom::E_Pointer;
        *object = nullptr;
        if (!(iid == kvcom::IID_IUnknown || iid == kvcom::IID_IClassFactory))
            return kvcom::E_NoInterface;
        *object = static_cast<kvcom::ClassFactory *>(this);
        AddRef();
        return kvcom::S_Ok;
    }
    // The factory is one static object; its references only keep the
    // library loaded.
    uint32_t AddRef() override { return uint32_t(++server::FactoryRefs) + 1; }
    // Both answer one above FactoryRefs, counting the static object itself: after one
    // QueryInterface FactoryRefs is 1 and AddRef answered 2, and the matching Release brings it to
    // 0 and answers 1.
    uint32_t Release() override { return uint32_t(--server::FactoryRefs) + 1; }

    HResult CreateInstance(kvcom::Unknown *outer, const Guid &iid, void **object) override {
        if (!object)
            return kvcom::E_Pointer;
        *object = nullptr;
        if (outer)
            return kvcom::Class_E_NoAggregation;
        // The new object starts with one reference; a successful QueryInterface makes it two and
        // the Release below leaves the caller's one, while a failed query lets that Release delete
        // it.
        auto *link = new dShellLink;
        const HResult hr = link->QueryInterface(iid, object);
        link->Release();
        return hr;
    }
    // Nonzero locks and zero unlocks; an unlock with no lock taken is ignored, so Locks never goes
    // below zero.
    HResult LockServer(int32_t lock) override {
        if (lock)
            ++server::Locks;
        else if (server::Locks > 0)
            --server::Locks;
        return kvcom::S_Ok;
    }
};

Factory TheFactory;

/// The library's own file, as the loader found it: a server registers the
/// path it was loaded from.
QString ownPath() {
    Dl_info info{};
    // dladdr on a function of this library names the file it was mapped from; an empty result
    // makes DllRegisterServer fail with SelfReg_E_Class.
    if (!dladdr(reinterpret_cast<void *>(&ownPath), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

} // namespace
} // namespace KVShell

using namespace KVShell;

KV_EXPORT kvcom::HResult DllRegisterServer() {
    const QString path = ownPath();
    if (path.isEmpty())
        return kvcom::SelfReg_E_Class;
    kvcom::ClassRegistration r;
    r.Clsid = CLSID_dShellLink;
    r.ProgId = QString::fromLatin1(ProgId);
    r.InprocServer = path;
    r.TypeLib = kvcom::toString(LIBID_KVShell);
    r.TypeLibVersion = QString::fromLatin1(TypeLibVersion);
    r.Interface = kvcom::toString(IID__dShellLink);
    return kvcom::writeRegistration(r) ? kvcom::S_Ok : kvcom::SelfReg_E_Class;
}

KV_EXPORT kvcom::HResult DllUnregisterServer() {
    return kvcom::removeRegistration(CLSID_dShellLink) ? kvcom::S_Ok : kvcom::SelfReg_E_Class;
}

KV_EXPORT kvcom::HResult DllGetClassObject(const kvcom::Guid *clsid, const kvcom::Guid *iid, void **object) {
    if (!clsid || !iid || !object)
        return kvcom::E_Pointer;
    *object = nullptr;
    if (!(*clsid == CLSID_dShellLink))
        return kvcom::Class_E_ClassNotAvailable;
    return TheFactory.QueryInterface(*iid, object);
}

KV_EXPORT kvcom::HResult DllCanUnloadNow() {
    const bool idle = server::LiveObjects == 0 && server::FactoryRefs == 0 && server::Locks == 0;
    return idle ? kvcom::S_Ok : kvcom::S_False;
}
