#pragma once
// The one creatable class of the library. It keeps no state between calls:
// every method reads or writes one link file, or looks up one folder.

#include "Shelldll/KvShellAbi.h"

#include <atomic>

namespace KVShell {

class dShellLink final : public _dShellLink {
  public:
    dShellLink();
    dShellLink(const dShellLink &) = delete;
    dShellLink &operator=(const dShellLink &) = delete;

    HResult QueryInterface(const Guid &iid, void **object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HResult GetTypeInfoCount(uint32_t *count) override;
    HResult GetTypeInfo(uint32_t index, uint32_t locale, void **typeInfo) override;
    HResult GetIDsOfNames(const Guid &iid, const char16_t *const *names, uint32_t count, uint32_t locale,
                          int32_t *dispIds) override;
    HResult Invoke(int32_t dispId, const Guid &iid, uint32_t locale, uint16_t flags, void *params,
                   void *result, void *exceptionInfo, uint32_t *argumentError) override;

    HResult GetSystemFolderPath(int32_t hwnd, int16_t Id, QString *sfPath, int32_t *result) override;
    HResult CreateShellLink(QString *LnkFile, QString *ExeFile, QString *WorkDir, QString *ExeArgs,
                            QString *IconFile, int32_t *IconIdx, SHOWCMDFLAGS *ShowCmd,
                            int32_t *result) override;
    HResult GetShellLinkInfo(QString *LnkFile, QString *ExeFile, QString *WorkDir, QString *ExeArgs,
                             QString *IconFile, int32_t *IconIdx, int32_t *ShowCmd, int32_t *result) override;
    HResult ShellLinkToObject(QString *LnkFile, QString pidl, int32_t *ShowCmd, int32_t *result) override;

  private:
    ~dShellLink();
    std::atomic<uint32_t> m_refs{1};
};

/// The library's liveness, for DllCanUnloadNow: objects alive, class
/// factory references held and server locks taken.
namespace server {
extern std::atomic<int> LiveObjects;
extern std::atomic<int> FactoryRefs;
extern std::atomic<int> Locks;
} // namespace server

} // namespace KVShell
