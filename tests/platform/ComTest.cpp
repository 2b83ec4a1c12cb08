// The COM stand-in with the real shell-link library as its server.
#include "platform/Com.h"
#include "tests/Shelldll/TempHome.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform::com;
using KVShell::_dShellLink;
using KVShell::CLSID_dShellLink;
using KVShell::IID__dShellLink;

namespace {

// The path of the shell-link library. Tests that must delete or unload their server work on a copy
// instead.
const QString LibraryPath = QStringLiteral(KV_SHELL1_PATH);

/// A copy of the library under another name, so a test may delete it.
QString copyLibrary(const kvtest::TempHome &home) {
    // The copy lies inside the temporary home; mkpath runs first because QFile::copy creates no
    // folders.
    const QString copy = home.path(QStringLiteral("lib/libKVSHELL1.so"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile::copy(LibraryPath, copy);
    return copy;
}

/// A class factory of this process, counting what is asked of it.
class LocalFactory final : public kvcom::ClassFactory {
  public:
    // Hands itself out for any interface id and adds a reference, so it never fails.
    kvcom::HResult QueryInterface(const Guid &, void **object) override {
        *object = this;
        AddRef();
        return kvcom::S_Ok;
    }
    uint32_t AddRef() override { return ++refs; }
    // Only counts down and never deletes, since the object lives on the test's stack.
    uint32_t Release() override { return --refs; }
    // Counts each creation and refuses it with E_OutOfMemory and a null object, so a test can tell
    // this factory's answer from the library's.
    kvcom::HResult CreateInstance(kvcom::Unknown *, const Guid &, void **object) override {
        ++created;
        *object = nullptr;
        return kvcom::E_OutOfMemory;
    }
    kvcom::HResult LockServer(int32_t) override { return kvcom::S_Ok; }
    // Starts at 1 for the stack owner: registering makes it 2 and revoking brings it back to 1.
    uint32_t refs = 1;
    int created = 0;
};

} // namespace

TEST(Com, SelfRegistrationMakesTheClassCreatable) {
    kvtest::TempHome home;
    Ptr<_dShellLink> link;
    // Before registration the class is unknown (RegDb_E_ClassNotReg) and the out pointer stays
    // empty.
    EXPECT_EQ(create(CLSID_dShellLink, IID__dShellLink, link), kvcom::RegDb_E_ClassNotReg);
    EXPECT_FALSE(link);

    ASSERT_EQ(DLLSelfRegister(LibraryPath), kvcom::S_Ok);
    EXPECT_TRUE(QFile::exists(home.path(QStringLiteral(".config/korvane/servers.conf"))));
    ASSERT_EQ(create(CLSID_dShellLink, IID__dShellLink, link), kvcom::S_Ok);
    ASSERT_TRUE(link);
    QString path;
    int32_t result = 0;
    // A real call into the loaded server: the AppData folder it reports must be the temporary
    // home's config folder.
    EXPECT_EQ(link->GetSystemFolderPath(0, platform::csidl::AppData, &path, &result), kvcom::S_Ok);
    EXPECT_EQ(result, KVShell::Success);
    EXPECT_EQ(path, home.config());

    // An interface the class does not have: a failure and no object.
    Ptr<kvcom::ClassFactory> wrong;
    // Asking the class for IClassFactory, an interface it lacks, gives E_NoInterface and leaves
    // wrong empty.
    EXPECT_EQ(create(CLSID_dShellLink, kvcom::IID_IClassFactory, wrong), kvcom::E_NoInterface);
    EXPECT_FALSE(wrong);

    ASSERT_EQ(DLLSelfUnregister(LibraryPath), kvcom::S_Ok);
    EXPECT_EQ(create(CLSID_dShellLink, IID__dShellLink, link), kvcom::RegDb_E_ClassNotReg);
    EXPECT_FALSE(link);
}

TEST(Com, SelfRegistrationNeedsALoadableServer) {
    kvtest::TempHome home;
    home.write(QStringLiteral("notes.so"), "not a library");
    // A missing file and a file that is not a library both give E_ModuleNotFound.
    EXPECT_EQ(DLLSelfRegister(home.path(QStringLiteral("missing.so"))), kvcom::E_ModuleNotFound);
    EXPECT_EQ(DLLSelfRegister(home.path(QStringLiteral("notes.so"))), kvcom::E_ModuleNotFound);
    // A real library that is no server: QtCore, which this test loads anyway.
    Dl_info info{};
    // dladdr on qVersion yields the file of the QtCore library already mapped into this process.
    ASSERT_TRUE(dladdr(reinterpret_cast<void *>(&qVersion), &info));
    // The library loads but exports no registration entry, so the result is E_ProcNotFound and the
    // class stays unregistered.
    EXPECT_EQ(DLLSelfRegister(QString::fromLocal8Bit(info.dli_fname)), kvcom::E_ProcNotFound);
    EXPECT_FALSE(kvcom::findRegistration(CLSID_dShellLink).has_value());
}

TEST(Com, ALibraryGoneSinceItsRegistrationCreatesNothing) {
    kvtest::TempHome home;
    const QString copy = copyLibrary(home);
    ASSERT_EQ(DLLSelfRegister(copy), kvcom::S_Ok);
    // Registration records the copy's path as InprocServer, so removing that file later breaks
    // creation.
    EXPECT_EQ(kvcom::findRegistration(CLSID_dShellLink)->InprocServer, copy);
    ASSERT_TRUE(QFile::remove(copy));

    Ptr<_dShellLink> link;
    // The load fails with E_ModuleNotFound, and the failed attempt leaves nothing loaded.
    EXPECT_EQ(create(CLSID_dShellLink, IID__dShellLink, link), kvcom::E_ModuleNotFound);
    EXPECT_FALSE(link);
    EXPECT_FALSE(isLibraryLoaded(copy));
}

TEST(Com, CountsReferencesAndUnloadsOnlyAnIdleLibrary) {
    kvtest::TempHome home;
    // Clears what earlier tests left loaded, so the counts returned below start from zero.
    freeUnusedLibraries(); // servers earlier tests left loaded
    const QString copy = copyLibrary(home);
    ASSERT_EQ(DLLSelfRegister(copy), kvcom::S_Ok);

    Ptr<_dShellLink> link;
    ASSERT_EQ(create(CLSID_dShellLink, IID__dShellLink, link), kvcom::S_Ok);
    EXPECT_TRUE(isLibraryLoaded(copy));
    // create hands link one reference, so AddRef gives 2. QueryInterface for IUnknown returns the
    // same pointer and adds a third, so Release gives 2 again, and same.reset drops it to 1.
    EXPECT_EQ(link->AddRef(), 2u);
    Ptr<kvcom::Unknown> same;
    ASSERT_EQ(link->QueryInterface(kvcom::IID_IUnknown, same.put()), kvcom::S_Ok);
    EXPECT_EQ(static_cast<void *>(same.get()), static_cast<void *>(link.get()));
    EXPECT_EQ(link->Release(), 2u);
    same.reset();

    // While the object lives the library stays, whatever is asked.
    EXPECT_EQ(freeUnusedLibraries(), 0);
    EXPECT_TRUE(isLibraryLoaded(copy));
    link.reset();
    EXPECT_EQ(freeUnusedLibraries(), 1);
    EXPECT_FALSE(isLibraryLoaded(copy));

    // Loaded again on the next creation, and a server lock keeps it.
    ASSERT_EQ(create(CLSID_dShellLink, IID__dShellLink, link), kvcom::S_Ok);
    link.reset();
    void *raw = nullptr;
    ASSERT_TRUE(isLibraryLoaded(copy));
    // The class factory is reached through the library itself, as a client
    // that locks a server does.
    void *handle = dlopen(QFile::encodeName(copy).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_TRUE(handle);
    auto getClassObject = reinterpret_cast<kvcom::DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    // The factory comes with a reference that is released at once. From then on only the server
    // lock holds the library, so nothing is freed until LockServer(0).
    ASSERT_EQ(getClassObject(&CLSID_dShellLink, &kvcom::IID_IClassFactory, &raw), kvcom::S_Ok);
    auto *factory = static_cast<kvcom::ClassFactory *>(raw);
    factory->LockServer(1);
    factory->Release();
    EXPECT_EQ(freeUnusedLibraries(), 0);
    factory->LockServer(0);
    // Drops this test's own handle before asking for the unload.
    dlclose(handle);
    EXPECT_EQ(freeUnusedLibraries(), 1);
}

TEST(Com, ClassObjectsOfTheProcessComeFirst) {
    kvtest::TempHome home;
    ASSERT_EQ(DLLSelfRegister(LibraryPath), kvcom::S_Ok);
    LocalFactory local;
    // Registering the local factory adds one reference to it, 1 to 2.
    ASSERT_EQ(registerClassObject(CLSID_dShellLink, &local), kvcom::S_Ok);
    EXPECT_EQ(local.refs, 2u);

    Ptr<_dShellLink> link;
    // The process's class object is asked before the registered library, so its refusal comes back
    // and created counts 1.
    EXPECT_EQ(create(CLSID_dShellLink, IID__dShellLink, link), kvcom::E_OutOfMemory);
    EXPECT_EQ(local.created, 1);
    EXPECT_FALSE(link);

    // The first revoke removes the registration and its reference; a second finds nothing and
    // returns false.
    EXPECT_TRUE(revokeClassObject(CLSID_dShellLink));
    EXPECT_FALSE(revokeClassObject(CLSID_dShellLink));
    EXPECT_EQ(local.refs, 1u);
    // With the local object gone, creation falls back to the registered library.
    EXPECT_EQ(create(CLSID_dShellLink, IID__dShellLink, link), kvcom::S_Ok);
    EXPECT_TRUE(link);
}

TEST(Com, RefusesANullSlot) {
    // createInstance refuses a null out slot with E_Pointer.
    EXPECT_EQ(createInstance(CLSID_dShellLink, IID__dShellLink, nullptr), kvcom::E_Pointer);
}

TEST(Com, RegisteringAgainLeavesAStoreThatSaysTheSameAlone) {
    kvtest::TempHome home;
    const QString store = home.path(QStringLiteral(".config/korvane/servers.conf"));
    // Gives the store's inode number, or 0 if stat fails; a different inode after a registration
    // means the file was replaced.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(store).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    ASSERT_EQ(DLLSelfRegister(LibraryPath), kvcom::S_Ok);
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    ASSERT_EQ(DLLSelfRegister(LibraryPath), kvcom::S_Ok);
    EXPECT_EQ(inode(), first) << "the store was rewritten";

    // A store that says something else is rewritten.
    const QString copy = copyLibrary(home);
    ASSERT_EQ(DLLSelfRegister(copy), kvcom::S_Ok);
    EXPECT_NE(inode(), first);
    // value_or with an empty registration makes the comparison fail instead of throwing when
    // nothing is registered.
    EXPECT_EQ(kvcom::findRegistration(CLSID_dShellLink).value_or(kvcom::ClassRegistration{}).InprocServer,
              copy);
}
