// The program's wrappers around the shell-link library, with the library
// registered, missing, unregistered, and answering with failed calls.
#include "app/Korvane2_links.h"

#include "app/Globals.h"
#include "platform/Com.h"
#include "platform/KvError.h"
#include "tests/Shelldll/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Path of the shell-link library fixed when the tests are built; SetUp registers it, and the
// unreachable-library test copies it and unregisters it.
const QString LibraryPath = QStringLiteral(KV_SHELL1_PATH);

class LinkWrappers : public testing::Test {
  protected:
    // Registration runs before every test, so each test starts with the library registered, even
    // after a test that unregistered it; a failed registration stops the test before any wrapper
    // is called.
    void SetUp() override { ASSERT_EQ(platform::com::DLLSelfRegister(LibraryPath), kvcom::S_Ok); }
    // Each test gets a home of its own; its config() folder is where the tests expect the startup
    // folder (7) and folder 26 to lie.
    kvtest::TempHome home;
};

/// A dShellLink whose every call fails, as a broken server's would.
class FailingLink final : public KVShell::_dShellLink {
  public:
    // Hands back this same object for any interface id and counts a reference, so whatever
    // interface a wrapper asks for is this failing link, and each one shows up in refs.
    kvcom::HResult QueryInterface(const kvcom::Guid &, void **object) override {
        *object = this;
        AddRef();
        return kvcom::S_Ok;
    }
    // The counts only move up and down and never delete anything, because the link lives inside
    // the factory on the test's stack.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    kvcom::HResult GetTypeInfoCount(uint32_t *) override { return kvcom::E_Fail; }
    kvcom::HResult GetTypeInfo(uint32_t, uint32_t, void **) override { return kvcom::E_Fail; }
    kvcom::HResult GetIDsOfNames(const kvcom::Guid &, const char16_t *const *, uint32_t, uint32_t,
                                 int32_t *) override {
        return kvcom::E_Fail;
    }
    kvcom::HResult Invoke(int32_t, const kvcom::Guid &, uint32_t, uint16_t, void *, void *, void *,
                          uint32_t *) override {
        return kvcom::E_Fail;
    }
    // Each fills its outputs first, so a wrapper that trusts them is caught.
    kvcom::HResult GetSystemFolderPath(int32_t, int16_t, QString *p, int32_t *r) override {
        *p = QStringLiteral("/bogus");
        *r = -1;
        return kvcom::E_Fail;
    }
    kvcom::HResult CreateShellLink(QString *, QString *, QString *, QString *, QString *, int32_t *,
                                   KVShell::SHOWCMDFLAGS *, int32_t *r) override {
        *r = -1;
        return kvcom::E_Fail;
    }
    kvcom::HResult GetShellLinkInfo(QString *, QString *exe, QString *, QString *, QString *, int32_t *,
                                    int32_t *, int32_t *r) override {
        *exe = QStringLiteral("/bogus/target");
        *r = -1;
        return kvcom::E_Fail;
    }
    kvcom::HResult ShellLinkToObject(QString *, QString, int32_t *, int32_t *r) override {
        *r = -1;
        return kvcom::E_Fail;
    }
    // Starts at 1 for the factory's own hold, so after every wrapper has released what it took the
    // count must be back at 1.
    uint32_t refs = 1;
};

// Registered in place of the library's class object, so that creating a dShellLink yields the
// failing link; the fixed AddRef and Release counts suit an object on the stack.
class FailingFactory final : public kvcom::ClassFactory {
  public:
    kvcom::HResult QueryInterface(const kvcom::Guid &, void **object) override {
        *object = this;
        return kvcom::S_Ok;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    kvcom::HResult CreateInstance(kvcom::Unknown *, const kvcom::Guid &iid, void **object) override {
        // One reference is added for each object the wrappers create, and each wrapper must
        // release it.
        return link.QueryInterface(iid, object);
    }
    kvcom::HResult LockServer(int32_t) override { return kvcom::S_Ok; }
    FailingLink link;
};

} // namespace

TEST_F(LinkWrappers, WriteAndReadTheStartupShortcut) {
    // Folder number 7 is the one the program uses as its startup folder.
    const QString startup = Korvane2::GetSpecialFolderPath(7);
    EXPECT_EQ(startup, home.config() + QStringLiteral("/autostart"));
    const QString lnk = startup + QStringLiteral("/Korvane.lnk");
    EXPECT_EQ(
        Korvane2::CreateShortcut(lnk, QStringLiteral("/opt/My Apps/korvane"), QStringLiteral("/opt/My Apps")),
        kv::True);

    QString target = QStringLiteral("old");
    // The link's name is padded with spaces that the wrapper trims; the working folder comes back
    // with a trailing slash, and the target goes into the out-argument.
    EXPECT_EQ(Korvane2::GetShortcutTarget(QStringLiteral("  ") + lnk + QStringLiteral(" "), target),
              QStringLiteral("/opt/My Apps/"));
    EXPECT_EQ(target, QStringLiteral("/opt/My Apps/korvane"));
    // A normal window: the show command the program asks for.
    EXPECT_TRUE(
        home.read(QStringLiteral(".config/autostart/Korvane.lnk")).contains("X-KVShell-ShowCommand=1\n"));
}

TEST_F(LinkWrappers, ReadTargetsWithoutAFolderAndLinksThatAreNone) {
    const QString lnk = home.path(QStringLiteral("bare.lnk"));
    // A shortcut made with no working folder gives an empty folder when read back.
    ASSERT_EQ(Korvane2::CreateShortcut(lnk, QStringLiteral("korvane"), QString()), kv::True);
    QString target;
    EXPECT_EQ(Korvane2::GetShortcutTarget(lnk, target), QString());
    EXPECT_EQ(target, QStringLiteral("korvane"));

    target = QStringLiteral("old");
    // Reading a link that does not exist clears the out-argument instead of leaving "old" in it.
    EXPECT_EQ(Korvane2::GetShortcutTarget(home.path(QStringLiteral("missing.lnk")), target), QString());
    EXPECT_EQ(target, QString());

    // An empty target is refused, and no file is written.
    EXPECT_EQ(Korvane2::CreateShortcut(home.path(QStringLiteral("empty.lnk")), QString(), QString()),
              kv::False);
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("empty.lnk"))));
}

TEST_F(LinkWrappers, LinkVirtualFoldersAndKnowTheyHaveNoPath) {
    const QString lnk = home.path(QStringLiteral("Computer.lnk"));
    EXPECT_EQ(Korvane2::CreateObjectShortcut(lnk, QStringLiteral("computer:///")), kv::True);
    EXPECT_TRUE(home.read(QStringLiteral("Computer.lnk")).contains("\nURL=computer:///\n"));
    // An object shortcut with no object is refused.
    EXPECT_EQ(Korvane2::CreateObjectShortcut(lnk + QStringLiteral("2"), QString()), kv::False);

    EXPECT_EQ(Korvane2::GetSpecialFolderPath(4), QString()); // Printers
    EXPECT_EQ(Korvane2::GetSpecialFolderPath(26), home.config());
    // GetSystemFolderPath takes an int16_t, so 40000 cannot be passed on; the test expects a
    // KvError numbered 6 instead.
    try {
        Korvane2::GetSpecialFolderPath(40000);
        ADD_FAILURE() << "a number beyond 16 bits was accepted";
    } catch (const platform::KvError &e) {
        EXPECT_EQ(e.Number, 6);
    }
}

TEST_F(LinkWrappers, FailAsTheProgramExpectsWhenTheLibraryCannotBeReached) {
    const QString copy = home.path(QStringLiteral("lib/libKVSHELL1.so"));
    QDir().mkpath(home.path(QStringLiteral("lib")));
    ASSERT_TRUE(QFile::copy(LibraryPath, copy));

    // The situations build on each other in order: the first unregisters the built library, and
    // the second registers the copy and then deletes it, so the registration leads to a file that
    // is gone.
    const std::pair<const char *, std::function<void()>> situations[] = {
        {"not registered", [] { ASSERT_EQ(platform::com::DLLSelfUnregister(LibraryPath), kvcom::S_Ok); }},
        {"library missing",
         [&] {
             ASSERT_EQ(platform::com::DLLSelfRegister(copy), kvcom::S_Ok);
             ASSERT_TRUE(QFile::remove(copy));
         }},
    };
    // In each situation every wrapper must fail the way the program expects: empty results, False,
    // no file written, and GetSpecialFolderPath throwing CannotCreateObject.
    for (const auto &[what, arrange] : situations) {
        SCOPED_TRACE(what);
        arrange();
        QString target = QStringLiteral("old");
        EXPECT_EQ(Korvane2::GetShortcutTarget(home.path(QStringLiteral("any.lnk")), target), QString());
        EXPECT_EQ(target, QString());
        EXPECT_EQ(
            Korvane2::CreateShortcut(home.path(QStringLiteral("a.lnk")), QStringLiteral("/bin/true"), {}),
            kv::False);
        EXPECT_EQ(
            Korvane2::CreateObjectShortcut(home.path(QStringLiteral("b.lnk")), QStringLiteral("trash:///")),
            kv::False);
        EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("a.lnk"))));
        try {
            Korvane2::GetSpecialFolderPath(0);
            ADD_FAILURE() << "no error reached the caller";
        } catch (const platform::KvError &e) {
            EXPECT_EQ(e.Number, platform::err::CannotCreateObject);
            EXPECT_EQ(e.Description, QStringLiteral("ActiveX component can't create object"));
        }
    }
}

TEST_F(LinkWrappers, TrustNothingFromACallThatFailed) {
    FailingFactory factory;
    // The registered factory takes precedence over the library, so every wrapper call reaches the
    // failing link, which fills its outputs before it fails.
    ASSERT_EQ(platform::com::registerClassObject(KVShell::CLSID_dShellLink, &factory), kvcom::S_Ok);
    QString target = QStringLiteral("old");
    // The target must come back empty, not the "/bogus/target" the failed call wrote.
    EXPECT_EQ(Korvane2::GetShortcutTarget(QStringLiteral("/x.lnk"), target), QString());
    EXPECT_EQ(target, QString());
    EXPECT_EQ(Korvane2::CreateShortcut(QStringLiteral("/x.lnk"), QStringLiteral("/bin/true"), {}), kv::False);
    EXPECT_EQ(Korvane2::CreateObjectShortcut(QStringLiteral("/x.lnk"), QStringLiteral("trash:///")),
              kv::False);
    // The "/bogus" path the failed call filled in must not be returned; an error is thrown
    // instead.
    EXPECT_THROW(Korvane2::GetSpecialFolderPath(0), platform::KvError);
    // The class object is revoked before refs is checked, so any release still pending at that
    // point would show.
    platform::com::revokeClassObject(KVShell::CLSID_dShellLink);
    // Every object the wrappers made was released again.
    EXPECT_EQ(factory.link.refs, 1u);
}
