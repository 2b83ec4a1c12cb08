#pragma once
// A small COM of our own for in-process servers: shared libraries that
// export DllRegisterServer, DllUnregisterServer, DllGetClassObject and
// DllCanUnloadNow, and hand out objects whose interfaces are C++ vtables
// with reference counting.
//
// A server registers itself: its DllRegisterServer writes its class, its
// own path and its identifiers into the per-user registration store
// (the config home's korvane/servers.conf). createInstance finds the class
// there, loads the library and asks its class factory for an object.
// Loaded libraries stay loaded until freeUnusedLibraries finds that they
// agree to go (DllCanUnloadNow).
//
// Classes that the running process implements itself (test doubles among
// them) can be registered with registerClassObject; they are found before
// the store, as a running server's class objects are.

#include "Shelldll/KvShellAbi.h"

#include <QString>
#include <utility>

namespace platform::com {

using kvcom::Guid;
using kvcom::HResult;

/// Loads the library at `libraryPath`, calls its DllRegisterServer and
/// unloads it again. S_Ok on success; E_ModuleNotFound when it cannot be
/// loaded, E_ProcNotFound when it exports no DllRegisterServer, or the
/// server's own failure.
HResult DLLSelfRegister(const QString &libraryPath);
/// The same with DllUnregisterServer: the server removes its registration.
HResult DLLSelfUnregister(const QString &libraryPath);

/// Creates an object of class `clsid` and asks it for interface `iid`. On
/// success `*object` holds one reference, which the caller releases. On
/// failure `*object` is null and the result says why: RegDb_E_ClassNotReg
/// (no registration), E_ModuleNotFound (the registered library is missing
/// or cannot be loaded), E_ProcNotFound (not a server), or the factory's or
/// object's own failure (E_NoInterface, ...).
HResult createInstance(const Guid &clsid, const Guid &iid, void **object);

/// Makes `classObject` (a class factory) answer for `clsid` in this
/// process, ahead of the store. Holds a reference until revoked.
HResult registerClassObject(const Guid &clsid, kvcom::ClassFactory *classObject);
/// Ends a registration of registerClassObject; false when there was none.
bool revokeClassObject(const Guid &clsid);

/// Unloads every loaded server library whose DllCanUnloadNow agrees.
/// Returns how many were unloaded.
int freeUnusedLibraries();
/// Whether the library at `path` is loaded by createInstance now.
bool isLibraryLoaded(const QString &path);

/// One counted reference to an interface, released when the holder goes.
template <class T> class Ptr {
  public:
    Ptr() = default;
    Ptr(const Ptr &) = delete;
    Ptr &operator=(const Ptr &) = delete;
    Ptr(Ptr &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Ptr &operator=(Ptr &&other) noexcept {
        if (this != &other) {
            reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    ~Ptr() { reset(); }

    /// Gives up the reference held.
    void reset() {
        if (m_p)
            std::exchange(m_p, nullptr)->Release();
    }
    /// The slot an out-parameter fills; any reference held is released.
    void **put() {
        reset();
        return reinterpret_cast<void **>(&m_p);
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

  private:
    T *m_p = nullptr;
};

/// createInstance into a Ptr.
template <class T> HResult create(const Guid &clsid, const Guid &iid, Ptr<T> &out) {
    return createInstance(clsid, iid, out.put());
}

} // namespace platform::com
