// The built library: its entry points loaded directly, and the class
// dShellLink created through the COM stand-in as the program creates it.
#include "Shelldll/KvShellAbi.h"
#include "platform/Com.h"
#include "tests/Shelldll/TempHome.h"

#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace KVShell;
using kvcom::HResult;
using platform::com::Ptr;

namespace {

const QString LibraryPath = QStringLiteral(KV_SHELL1_PATH);

/// The library loaded straight from the program folder, bypassing the store.
class Library {
  public:
    // RTLD_NOW resolves every symbol at load time, so an unresolved one makes dlopen fail here
    // rather than at a later call; RTLD_LOCAL keeps the library's symbols out of the lookup of
    // libraries loaded afterwards.
    Library() : m_handle(dlopen(KV_SHELL1_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (m_handle)
            dlclose(m_handle);
    }
    // Yields a null function when the library has no symbol of that name; callers check the
    // Library itself before asking.
    template <class Fn> Fn entry(const char *name) const {
        return reinterpret_cast<Fn>(dlsym(m_handle, name));
    }
    explicit operator bool() const { return m_handle != nullptr; }

  private:
    void *m_handle;
};

// The fixture's members are built before SetUp runs, so `home` already points the environment at
// the temporary folder when the library registers. `link` is declared after `home`, so it is
// released before the old environment comes back.
class ShellLinkObject : public testing::Test {
  protected:
    void SetUp() override {
        // Registration writes into the temporary home's store, and create then finds the class
        // through that store, as the program does.
        ASSERT_EQ(platform::com::DLLSelfRegister(LibraryPath), kvcom::S_Ok);
        ASSERT_EQ(platform::com::create(CLSID_dShellLink, IID__dShellLink, link), kvcom::S_Ok);
    }

    /// Reads a link; the texts start as markers so a test sees what changed.
    struct Info {
        // Every field starts at a marker value, so a test can tell a field the call wrote from one
        // it left alone.
        int32_t result = 7;
        QString exe = "exe?", dir = "dir?", args = "args?", icon = "icon?";
        int32_t iconIdx = 42, showCmd = 42;
    };
    // The path is copied because GetShellLinkInfo takes every argument through a non-const
    // pointer.
    Info read(const QString &file) {
        Info i;
        QString lnk = file;
        EXPECT_EQ(
            link->GetShellLinkInfo(&lnk, &i.exe, &i.dir, &i.args, &i.icon, &i.iconIdx, &i.showCmd, &i.result),
            kvcom::S_Ok);
        return i;
    }
    // Returns the result code the object reports, not the HResult; the HResult is expected to be
    // S_Ok on every call.
    int32_t create(QString lnk, QString exe, QString dir = {}, QString args = {}, QString icon = {},
                   int32_t iconIdx = 0, int32_t show = 1) {
        auto showCmd = SHOWCMDFLAGS(show);
        int32_t result = 7;
        EXPECT_EQ(link->CreateShellLink(&lnk, &exe, &dir, &args, &icon, &iconIdx, &showCmd, &result),
                  kvcom::S_Ok);
        return result;
    }

    kvtest::TempHome home;
    Ptr<_dShellLink> link;
};

} // namespace

/// The vtable slot a virtual method occupies. On this platform's C++ ABI a
/// pointer to a virtual member holds 1 + the slot's byte offset.
template <class M> std::ptrdiff_t slotOf(M method) {
    // Itanium-style layout of a pointer to member: the function word and the this-adjustment.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adjust;
    } raw;
    static_assert(sizeof(method) == sizeof(raw));
    std::memcpy(&raw, &method, sizeof raw);
    // For a virtual method the word is 1 plus the byte offset into the vtable. For example, slot 7
    // with 8-byte pointers gives 57, and (57 - 1) / 8 = 7.
    return std::ptrdiff_t(raw.ptr - 1) / std::ptrdiff_t(sizeof(void *));
}

TEST(KvShell1Library, KeepsTheSlotsOfItsInterface) {
    // A client built against an older library calls by slot: after the
    // three unknown and four dispatch slots come the four methods, in order.
    const std::pair<const char *, std::ptrdiff_t> table[] = {
        {"QueryInterface", slotOf(&_dShellLink::QueryInterface)},
        {"AddRef", slotOf(&_dShellLink::AddRef)},
        {"Release", slotOf(&_dShellLink::Release)},
        {"GetTypeInfoCount", slotOf(&_dShellLink::GetTypeInfoCount)},
        {"GetTypeInfo", slotOf(&_dShellLink::GetTypeInfo)},
        {"GetIDsOfNames", slotOf(&_dShellLink::GetIDsOfNames)},
        {"Invoke", slotOf(&_dShellLink::Invoke)},
        {"GetSystemFolderPath", slotOf(&_dShellLink::GetSystemFolderPath)},
        {"CreateShellLink", slotOf(&_dShellLink::CreateShellLink)},
        {"GetShellLinkInfo", slotOf(&_dShellLink::GetShellLinkInfo)},
        {"ShellLinkToObject", slotOf(&_dShellLink::ShellLinkToObject)},
    };
    // Three unknown slots, four dispatch slots and four methods make 11 slots, and each table
    // entry must sit at its own index, 0 through 10.
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(std::size(table)); ++i)
        EXPECT_EQ(table[i].second, i) << table[i].first;
}

TEST(KvShell1Library, ExportsAServerAndItsFactory) {
    kvtest::TempHome home;
    Library lib;
    ASSERT_TRUE(lib);
    auto getClassObject = lib.entry<kvcom::DllGetClassObjectFn>("DllGetClassObject");
    auto canUnload = lib.entry<kvcom::DllCanUnloadNowFn>("DllCanUnloadNow");
    ASSERT_TRUE(getClassObject && canUnload);
    ASSERT_TRUE(lib.entry<kvcom::DllRegisterServerFn>("DllRegisterServer"));
    ASSERT_TRUE(lib.entry<kvcom::DllUnregisterServerFn>("DllUnregisterServer"));
    // A class symbol looked up by its mangled name must not be visible from outside the library.
    EXPECT_FALSE(lib.entry<void *>("_ZN7KVShell10dShellLinkC1Ev")) << "only the entry points are exported";

    Ptr<kvcom::ClassFactory> factory;
    // An interface id where a class id belongs names no class the library serves, so the call
    // fails and the out pointer stays null.
    EXPECT_EQ(getClassObject(&IID__dShellLink, &kvcom::IID_IClassFactory, factory.put()),
              kvcom::Class_E_ClassNotAvailable);
    EXPECT_FALSE(factory);
    ASSERT_EQ(getClassObject(&CLSID_dShellLink, &kvcom::IID_IClassFactory, factory.put()), kvcom::S_Ok);
    // A factory that is still held keeps the library in use.
    EXPECT_EQ(canUnload(), kvcom::S_False); // the factory is held

    Ptr<_dShellLink> obj;
    // A non-null outer object asks for aggregation, which is refused.
    EXPECT_EQ(factory->CreateInstance(factory.get(), IID__dShellLink, obj.put()),
              kvcom::Class_E_NoAggregation);
    // A supported class still fails when the caller asks for an interface the object does not
    // implement.
    EXPECT_EQ(factory->CreateInstance(nullptr, kvcom::IID_IClassFactory, obj.put()), kvcom::E_NoInterface);
    EXPECT_FALSE(obj);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID__dShellLink, obj.put()), kvcom::S_Ok);
    // Order matters: with the factory gone the live object still blocks unloading, and only
    // releasing it too makes DllCanUnloadNow answer S_Ok.
    factory.reset();
    EXPECT_EQ(canUnload(), kvcom::S_False); // an object lives
    obj.reset();
    EXPECT_EQ(canUnload(), kvcom::S_Ok);
}

TEST(KvShell1Library, RegistersItselfWithItsOwnPath) {
    kvtest::TempHome home;
    Library lib;
    ASSERT_TRUE(lib);
    // Another server's section is kept when the store is rewritten.
    home.write(QStringLiteral(".config/korvane/servers.conf"),
               "[{11111111-2222-3333-4444-555555555555}]\nInprocServer=/opt/other.so\nColour=blue\n");
    // The store rewritten here already holds another server's section, written just above.
    ASSERT_EQ(lib.entry<kvcom::DllRegisterServerFn>("DllRegisterServer")(), kvcom::S_Ok);

    const auto reg = kvcom::findRegistration(CLSID_dShellLink);
    ASSERT_TRUE(reg.has_value());
    // The registration records the absolute path of the library file that was loaded.
    EXPECT_EQ(reg->InprocServer, QFileInfo(LibraryPath).absoluteFilePath());
    EXPECT_EQ(reg->ProgId, QStringLiteral("KVShell.dShellLink"));
    EXPECT_EQ(kvcom::parseGuid(reg->TypeLib), LIBID_KVShell);
    EXPECT_EQ(reg->TypeLibVersion, QStringLiteral("1.0"));
    EXPECT_EQ(kvcom::parseGuid(reg->Interface), IID__dShellLink);
    const QByteArray store = home.read(QStringLiteral(".config/korvane/servers.conf"));
    EXPECT_TRUE(store.contains("Colour=blue\n")) << store.constData();

    ASSERT_EQ(lib.entry<kvcom::DllUnregisterServerFn>("DllUnregisterServer")(), kvcom::S_Ok);
    EXPECT_FALSE(kvcom::findRegistration(CLSID_dShellLink).has_value());
    // Unregistering removes only this class, so the other server's section is still found.
    EXPECT_TRUE(kvcom::findRegistration(*kvcom::parseGuid("11111111-2222-3333-4444-555555555555")));
}

TEST_F(ShellLinkObject, CreatesAndReadsLinksWholeAndUncut) {
    // Accents, an apostrophe, quotes, a 280-character component, a space and a percent sign: 18 +
    // 280 + 9 = 307 characters, more than 254.
    const QString target =
        QStringLiteral("/opt/Zoë's \"Apps\"/") + QString(280, u'a') + QStringLiteral("/run 100%");
    const QString file = home.path(QStringLiteral("Start Menu/Korvane.lnk"));
    QDir().mkpath(home.path(QStringLiteral("Start Menu")));
    ASSERT_EQ(create(file, target, "/opt/Zoë's", "-x \"y z\"", "/i/kv.ico", 2, SHOWMAXIMIZE), Success);

    const Info i = read(file);
    EXPECT_EQ(i.result, Success);
    EXPECT_EQ(i.exe, target); // more than 254 characters come back whole
    EXPECT_EQ(i.dir, QStringLiteral("/opt/Zoë's"));
    EXPECT_EQ(i.args, QStringLiteral("-x \"y z\""));
    EXPECT_EQ(i.icon, QStringLiteral("/i/kv.ico"));
    EXPECT_EQ(i.iconIdx, 2);
    EXPECT_EQ(i.showCmd, int32_t(SHOWMAXIMIZE));
}

TEST_F(ShellLinkObject, WritesOnlyWhatItIsGiven) {
    const QString file = home.path(QStringLiteral("bare.lnk"));
    // An empty target and an empty link path each fail, and neither leaves a file behind.
    EXPECT_EQ(create(file, QString()), Failure);
    EXPECT_EQ(create(QString(), QStringLiteral("/bin/true")), Failure);
    EXPECT_FALSE(QFile::exists(file));

    // An icon index of 9 with no icon, and a show command of 0.
    ASSERT_EQ(create(file, QStringLiteral("/bin/true"), {}, {}, {}, 9, 0), Success);
    const QByteArray bytes = home.read(QStringLiteral("bare.lnk"));
    // Empty fields produce no keys, so the file holds no working-folder and no icon entry.
    EXPECT_FALSE(bytes.contains("Path=")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("Icon")) << bytes.constData();
    const Info i = read(file);
    EXPECT_EQ(i.exe, QStringLiteral("/bin/true"));
    EXPECT_EQ(i.args, QString());
    EXPECT_EQ(i.icon, QString());
    EXPECT_EQ(i.iconIdx, 0); // no icon, no index
    EXPECT_EQ(i.showCmd, 0); // stored as given
}

TEST_F(ShellLinkObject, LeavesTheTextsAloneWhenThereIsNoLink) {
    // Each file below is something that is not a readable link: an empty file, an entry cut off
    // mid-line, eight binary bytes, plain text, and a folder with a link's name.
    home.write(QStringLiteral("empty.lnk"), "");
    home.write(QStringLiteral("truncated.lnk"), "[Desktop Entry]\nType=Application\nNa");
    home.write(QStringLiteral("foreign.lnk"), QByteArray("L\0\0\0\x01\x14\x02\0", 8));
    home.write(QStringLiteral("text.lnk"), "just some notes\n");
    QDir().mkpath(home.path(QStringLiteral("folder.lnk")));
    for (const char *name :
         {"", "missing.lnk", "empty.lnk", "truncated.lnk", "foreign.lnk", "text.lnk", "folder.lnk"}) {
        SCOPED_TRACE(name);
        // The empty name stands for an empty link path, not a file in the home folder.
        const Info i = read(*name ? home.path(QString::fromUtf8(name)) : QString());
        EXPECT_EQ(i.result, Failure);
        EXPECT_EQ(i.exe, QStringLiteral("exe?"));
        EXPECT_EQ(i.dir, QStringLiteral("dir?"));
        EXPECT_EQ(i.args, QStringLiteral("args?"));
        EXPECT_EQ(i.icon, QStringLiteral("icon?"));
        EXPECT_EQ(i.iconIdx, 42);
        EXPECT_EQ(i.showCmd, 42);
    }
}

TEST_F(ShellLinkObject, LinksVirtualFoldersByLocation) {
    const QString file = home.path(QStringLiteral("Recycle Bin.lnk"));
    QString lnk = file;
    int32_t show = 1, result = 7;
    // The entry's name comes from the link file's base name, and the location goes in as a URL
    // key.
    ASSERT_EQ(link->ShellLinkToObject(&lnk, QStringLiteral("trash:///"), &show, &result), kvcom::S_Ok);
    EXPECT_EQ(result, Success);
    const QByteArray bytes = home.read(QStringLiteral("Recycle Bin.lnk"));
    EXPECT_TRUE(bytes.contains("\nType=Link\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\nName=Recycle Bin\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\nURL=trash:///\n")) << bytes.constData();
    // A link to a folder without a path reads back as having no file target.
    const Info i = read(file);
    EXPECT_EQ(i.result, Success);
    // The link has no file target, so the executable comes back empty while the call still
    // succeeds.
    EXPECT_EQ(i.exe, QString());

    lnk = home.path(QStringLiteral("none.lnk"));
    // An empty location fails and writes no file.
    ASSERT_EQ(link->ShellLinkToObject(&lnk, QString(), &show, &result), kvcom::S_Ok);
    EXPECT_EQ(result, Failure);
    EXPECT_FALSE(QFile::exists(lnk));
}

TEST_F(ShellLinkObject, GivesTheFoldersThatHaveAPath) {
    // The desktop is moved to "$HOME/Bureau", which resolves against the temporary home.
    home.write(QStringLiteral(".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    QString path = QStringLiteral("kept");
    int32_t result = 7;
    // A folder with no path on this platform fails and leaves the caller's text untouched.
    ASSERT_EQ(link->GetSystemFolderPath(0, platform::csidl::Printers, &path, &result), kvcom::S_Ok);
    EXPECT_EQ(result, Failure);
    EXPECT_EQ(path, QStringLiteral("kept"));

    ASSERT_EQ(link->GetSystemFolderPath(0, platform::csidl::Desktop, &path, &result), kvcom::S_Ok);
    EXPECT_EQ(result, Success);
    EXPECT_EQ(path, home.path(QStringLiteral("Bureau")));
}

TEST_F(ShellLinkObject, RefusesNullArgumentsAsAFailedCall) {
    int32_t result = 7;
    QString s;
    // A null for any out argument is answered with E_Pointer before anything is written.
    EXPECT_EQ(link->GetSystemFolderPath(0, 0, nullptr, &result), kvcom::E_Pointer);
    EXPECT_EQ(link->GetSystemFolderPath(0, 0, &s, nullptr), kvcom::E_Pointer);
    EXPECT_EQ(link->ShellLinkToObject(nullptr, QStringLiteral("trash:///"), nullptr, &result),
              kvcom::E_Pointer);
    // The marker survives every refused call, so `result` was never touched.
    EXPECT_EQ(result, 7);
}

TEST_F(ShellLinkObject, AnswersItsInterfacesAndNames) {
    Ptr<kvcom::Unknown> unknown;
    ASSERT_EQ(link->QueryInterface(kvcom::IID_IUnknown, unknown.put()), kvcom::S_Ok);
    // IUnknown is answered with the very object the link pointer holds.
    EXPECT_EQ(static_cast<void *>(unknown.get()), static_cast<void *>(link.get()));
    // The pointer starts out pointing at itself, so the test can see the failed query clear it to
    // null.
    void *none = &none;
    EXPECT_EQ(link->QueryInterface(kvcom::IID_IClassFactory, &none), kvcom::E_NoInterface);
    EXPECT_EQ(none, nullptr);

    const char16_t *names[] = {u"getshelllinkinfo", u"ShellLinkToObject", u"Nope"};
    int32_t ids[3] = {};
    // Names match without regard to case; one unknown name fails the whole call, yet the ids of
    // the known names are still filled in.
    EXPECT_EQ(link->GetIDsOfNames(kvcom::IID_IUnknown, names, 3, 0, ids), kvcom::Disp_E_UnknownName);
    EXPECT_EQ(ids[0], DISPID_GetShellLinkInfo);
    EXPECT_EQ(ids[1], DISPID_ShellLinkToObject);
    // The unknown name gets -1.
    EXPECT_EQ(ids[2], -1);
    uint32_t count = 9;
    EXPECT_EQ(link->GetTypeInfoCount(&count), kvcom::S_Ok);
    // The object offers no type information.
    EXPECT_EQ(count, 0u);
}
