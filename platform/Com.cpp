/*
 * Turns a class identifier into an object. createInstance first checks the factories registered in
 * this process, then the registration store, whose library it loads with dlopen and asks, through
 * DllGetClassObject, for a factory. Libraries loaded that way stay in a map keyed by absolute path
 * until freeUnusedLibraries finds that their DllCanUnloadNow returns S_Ok. Self-registration opens
 * a library, calls one entry point and closes it again, apart from that map.
 */
#include "platform/Com.h"

#include <QFileInfo>
#include <dlfcn.h>
#include <map>
#include <vector>

// Used from the user-interface thread only, like the rest of the program.

namespace platform::com {

namespace {

// Each entry holds one reference on its factory, taken by registerClassObject and released by
// revokeClassObject.
struct ClassObject {
    Guid clsid;
    kvcom::ClassFactory *factory;
};

std::vector<ClassObject> &classObjects() {
    static std::vector<ClassObject> list;
    return list;
}

/// Server libraries loaded by createInstance, by absolute path.
std::map<QString, void *> &loadedLibraries() {
    static std::map<QString, void *> libraries;
    return libraries;
}

QString absolute(const QString &path) { return QFileInfo(path).absoluteFilePath(); }

/// A fresh load of a library file; null when the file is missing or is no
/// loadable library.
void *openLibrary(const QString &path) {
    if (!QFileInfo(path).isFile())
        return nullptr;
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved symbol gives null
    // here rather than failing on a later call.
    return dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
}

HResult callEntryPoint(const QString &libraryPath, const char *name) {
    void *handle = openLibrary(libraryPath);
    if (!handle)
        return kvcom::E_ModuleNotFound;
    auto entry = reinterpret_cast<kvcom::DllRegisterServerFn>(dlsym(handle, name));
    const HResult hr = entry ? entry() : kvcom::E_ProcNotFound;
    // The handle is closed whatever the entry point returned, so this path keeps no handle of its
    // own.
    dlclose(handle);
    return hr;
}

} // namespace

HResult DLLSelfRegister(const QString &libraryPath) {
    return callEntryPoint(libraryPath, "DllRegisterServer");
}

HResult DLLSelfUnregister(const QString &libraryPath) {
    return callEntryPoint(libraryPath, "DllUnregisterServer");
}

HResult createInstance(const Guid &clsid, const Guid &iid, void **object) {
    if (!object)
        return kvcom::E_Pointer;
    *object = nullptr;

    // Registered factories come before the store, so a test double answers for a class even when a
    // server is registered for it.
    for (const ClassObject &c : classObjects())
        if (c.clsid == clsid)
            return c.factory->CreateInstance(nullptr, iid, object);

    const std::optional<kvcom::ClassRegistration> reg = kvcom::findRegistration(clsid);
    if (!reg || reg->InprocServer.isEmpty())
        return kvcom::RegDb_E_ClassNotReg;

    // A library already loaded serves on even if its file went since.
    const QString path = absolute(reg->InprocServer);
    auto &loaded = loadedLibraries();
    // With the path made absolute first, a relative and an absolute name of one file share one
    // handle.
    auto it = loaded.find(path);
    if (it == loaded.end()) {
        void *handle = openLibrary(path);
        if (!handle)
            return kvcom::E_ModuleNotFound;
        it = loaded.emplace(path, handle).first;
    }

    auto getClassObject =
        reinterpret_cast<kvcom::DllGetClassObjectFn>(dlsym(it->second, "DllGetClassObject"));
    if (!getClassObject)
        return kvcom::E_ProcNotFound;
    Ptr<kvcom::ClassFactory> factory;
    HResult hr = getClassObject(&clsid, &kvcom::IID_IClassFactory, factory.put());
    // A factory slot left null despite a success result is still a failure, reported as E_Fail.
    if (kvcom::failed(hr) || !factory)
        return kvcom::failed(hr) ? hr : kvcom::E_Fail;
    hr = factory->CreateInstance(nullptr, iid, object);
    // Cleared again in case the factory wrote to the slot before failing, so the caller sees null
    // on every failure.
    if (kvcom::failed(hr))
        *object = nullptr;
    return hr;
}

HResult registerClassObject(const Guid &clsid, kvcom::ClassFactory *classObject) {
    if (!classObject)
        return kvcom::E_Pointer;
    // Revoking first replaces an earlier registration of the same clsid and releases its
    // reference, so the list holds at most one entry per clsid.
    revokeClassObject(clsid);
    classObject->AddRef();
    classObjects().push_back({clsid, classObject});
    return kvcom::S_Ok;
}

bool revokeClassObject(const Guid &clsid) {
    auto &list = classObjects();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->clsid == clsid) {
            kvcom::ClassFactory *factory = it->factory;
            list.erase(it);
            factory->Release();
            return true;
        }
    }
    return false;
}

int freeUnusedLibraries() {
    int unloaded = 0;
    auto &loaded = loadedLibraries();
    for (auto it = loaded.begin(); it != loaded.end();) {
        auto canUnload = reinterpret_cast<kvcom::DllCanUnloadNowFn>(dlsym(it->second, "DllCanUnloadNow"));
        // A library that cannot say keeps its place: its objects may live.
        if (canUnload && canUnload() == kvcom::S_Ok) {
            dlclose(it->second);
            // erase returns the next position, so the loop goes on without touching the erased
            // element.
            it = loaded.erase(it);
            ++unloaded;
        } else {
            ++it;
        }
    }
    return unloaded;
}

bool isLibraryLoaded(const QString &path) { return loadedLibraries().count(absolute(path)) != 0; }

} // namespace platform::com
