// The staged protocol's marker and recovery: only menu-file names are
// trusted, an undo puts the old set back, and the start removes only the
// temporaries no write holds.
#include "app/StagedSet.h"

#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = platform::fs;
namespace staged = kv::staged;

namespace {

class StagedSet : public testing::Test {
  protected:
    kvtest::ProgramFolder folder;
    QString menus() const { return kv::G().MenusDir; }
    QStringList files(const QString &relative) const {
        return QDir(folder.path(relative)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_F(StagedSet, OnlyMenuFileNamesAreTrusted) {
    const struct {
        const char *name;
        bool accepted;
    } cases[] = {
        {"BMENU001.MNU", true},
        {"bmenu003.mnu", true},
        {"My menu.btn", true},
        {"../outside/BMENU001.MNU", false},
        {"/etc/BMENU001.MNU", false},
        {"Temp/BMENU001.MNU", false},
        {".menu-set-swap", false},
        {".hidden.mnu", false},
        {"BMENU001.MNU.new", false},
        {"kvane300.dat", false},
        {"a\tb.mnu", false},
        {".mnu", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(staged::isMenuFileName(name), c.accepted);
        const auto marker = staged::parseMarker("staged-set 1\nnew " + QByteArray(c.name) + "\nold " +
                                                QByteArray(c.name) + "\n");
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->news, c.accepted ? QStringList{name} : QStringList{});
        EXPECT_EQ(marker->olds, c.accepted ? QStringList{name} : QStringList{});
    }
    EXPECT_FALSE(staged::parseMarker("new BMENU001.MNU\n")); // not this protocol's marker
}

TEST_F(StagedSet, AHostileMarkerTouchesNothingOutsideTheMenuFolder) {
    // Markers of this protocol and of the earlier ones, naming files
    // outside Menus/ and files that are not menu files.
    const QByteArray outside = "keep me";
    const struct {
        const char *marker;
        QByteArray text;
    } cases[] = {
        {".menu-set-swap", "staged-set 1\nnew ../outside/BMENU001.MNU\nold ../outside/BMENU002.MNU\nold "
                           "../kvane300.dat\n"},
        {".menu-set-swap", "new ../outside/BMENU001.MNU\nkeep ../outside/BMENU002.MNU\n"},
        {".btn-rewrite", "../outside/BMENU001.BTN\n/etc/passwd\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        folder.write(QStringLiteral("outside/BMENU001.MNU.new"), outside);
        folder.write(QStringLiteral("outside/BMENU002.MNU"), outside);
        folder.write(QStringLiteral("outside/BMENU001.BTN.new"), outside);
        folder.write(QStringLiteral("kvane300.dat"), outside);
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), "menu");
        folder.write(QStringLiteral("Menus/") + QString::fromLatin1(c.marker), c.text);
        EXPECT_TRUE(staged::recover(menus()));
        EXPECT_EQ(files(QStringLiteral("outside")),
                  (QStringList{"BMENU001.BTN.new", "BMENU001.MNU.new", "BMENU002.MNU"}));
        EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), outside);
        EXPECT_EQ(files(QStringLiteral("Menus")), QStringList{"BMENU001.MNU"});
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), QByteArray("menu"));
    }
}

TEST_F(StagedSet, RecoveryFinishesASwapOrItsUndoFromAnyPoint) {
    // The old set {1: old1, 2: old2}; the new set {1: new1, 3: new3}, 2 removed.
    struct Case {
        const char *what;
        bool undo;
        QStringList present; // files as the kill left them: "NAME=bytes"
        QStringList after;
    };
    const QStringList oldSet{"BMENU001.MNU=old1", "BMENU002.MNU=old2"};
    const QStringList newSet{"BMENU001.MNU=new1", "BMENU003.MNU=new3"};
    const Case cases[] = {
        {"marker just written",
         false,
         {"BMENU001.MNU=old1", "BMENU002.MNU=old2", "BMENU001.MNU.new=new1", "BMENU003.MNU.new=new3"},
         newSet},
        {"old files aside",
         false,
         {"BMENU001.MNU=old1", "BMENU001.MNU.old=old1", "BMENU002.MNU.old=old2", "BMENU001.MNU.new=new1",
          "BMENU003.MNU.new=new3"},
         newSet},
        {"one file in",
         false,
         {"BMENU001.MNU=new1", "BMENU001.MNU.old=old1", "BMENU002.MNU.old=old2", "BMENU003.MNU.new=new3"},
         newSet},
        {"all in, aside files left",
         false,
         {"BMENU001.MNU=new1", "BMENU002.MNU.old=old2", "BMENU003.MNU=new3"},
         newSet},
        {"undo begun",
         true,
         {"BMENU001.MNU=new1", "BMENU001.MNU.old=old1", "BMENU002.MNU.old=old2", "BMENU003.MNU.new=new3"},
         oldSet},
        {"undo half done", true, {"BMENU001.MNU=old1", "BMENU002.MNU.old=old2", "BMENU003.MNU=new3"}, oldSet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        QDir().mkpath(folder.path(QStringLiteral("Menus")));
        for (const QString &file : c.present)
            folder.write(QStringLiteral("Menus/") + file.section(u'=', 0, 0), file.section(u'=', 1).toUtf8());
        staged::Marker m;
        m.news = {"BMENU001.MNU", "BMENU003.MNU"};
        m.olds = {"BMENU001.MNU", "BMENU002.MNU"};
        m.undo = c.undo;
        folder.write(QStringLiteral("Menus/.menu-set-swap"), staged::markerText(m));
        EXPECT_TRUE(staged::recover(menus()));
        QStringList after;
        for (const QString &name : files(QStringLiteral("Menus")))
            after << name + u'=' + QString::fromUtf8(folder.read(QStringLiteral("Menus/") + name));
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(StagedSet, TheStartRemovesOnlyTemporariesNoWriteHolds) {
    folder.write(QStringLiteral(".kvtmp-AbC123"), "killed");
    folder.write(QStringLiteral("Menus/.kvtmp-x1y2z3"), "killed");
    folder.write(QStringLiteral("Icons/.kvtmp-qqqqqq"), "killed");
    folder.write(QStringLiteral("Menus/.kvtmp-held00"), "in progress");
    folder.write(QStringLiteral("Menus/.kvtmp-toolong"), "not ours");
    folder.write(QStringLiteral("Menus/kvtmp-abcdef"), "not ours");
    QDir().mkpath(folder.path(QStringLiteral("Menus/.kvtmp-folder")));
    // Another copy's write in progress holds its temporary.
    const int held = ::open(QFile::encodeName(folder.path(QStringLiteral("Menus/.kvtmp-held00"))).constData(),
                            O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    staged::recoverAtStart(kv::G().AppDir, menus());
    ::close(held);
    EXPECT_FALSE(folder.exists(QStringLiteral(".kvtmp-AbC123")));
    EXPECT_FALSE(folder.exists(QStringLiteral("Menus/.kvtmp-x1y2z3")));
    EXPECT_FALSE(folder.exists(QStringLiteral("Icons/.kvtmp-qqqqqq")));
    EXPECT_TRUE(folder.exists(QStringLiteral("Menus/.kvtmp-held00")));
    EXPECT_TRUE(folder.exists(QStringLiteral("Menus/.kvtmp-toolong")));
    EXPECT_TRUE(folder.exists(QStringLiteral("Menus/kvtmp-abcdef")));
    EXPECT_TRUE(fs::isFolder(folder.path(QStringLiteral("Menus/.kvtmp-folder"))));
}

TEST_F(StagedSet, ASafeWriteLeavesNoTemporaryBehind) {
    ASSERT_TRUE(fs::writeSafely(folder.path(QStringLiteral("Menus/BMENU001.MNU")), "bytes"));
    EXPECT_EQ(files(QStringLiteral("Menus")), QStringList{"BMENU001.MNU"});
    // A write whose rename fails removes its temporary too.
    fs::setFailureHook([](fs::Op op, const QString &) { return op == fs::Op::Rename; });
    EXPECT_FALSE(fs::writeSafely(folder.path(QStringLiteral("Menus/BMENU001.MNU")), "other"));
    fs::clearFailureHook();
    EXPECT_EQ(files(QStringLiteral("Menus")), QStringList{"BMENU001.MNU"});
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), QByteArray("bytes"));
}

} // namespace
