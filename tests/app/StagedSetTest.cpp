// The staged protocol's marker and recovery: only menu-file names are
// trusted, a marker is acted on only when the folder agrees with it, an
// undo puts the old set back, a writer's basis refuses a change made
// meanwhile, and the start removes only the temporaries no write holds.
#include "app/StagedSet.h"

#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    kvtest::ScriptedUi ui;
    QString menus() const { return kv::G().MenusDir; }
    QStringList files(const QString &relative) const {
        return QDir(folder.path(relative)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    /// Every file under Menus/ (Temp/ too) with its bytes: "NAME=bytes".
    QStringList menuFolder() const {
        QStringList seen;
        for (const QString &sub : {QStringLiteral("Menus"), QStringLiteral("Menus/Temp")})
            for (const QString &name : files(sub))
                seen << sub + u'/' + name + u'=' + QString::fromUtf8(folder.read(sub + u'/' + name));
        return seen;
    }
    /// The one message a marker set aside gives.
    QString untrustedText(const QString &marker, const QString &why) const {
        const QString path = folder.path(QStringLiteral("Menus/")) + marker;
        return QStringLiteral("The record of an interrupted change of the menu files, \"%1\", was not "
                              "trusted: %2. Nothing was changed; the record is kept as \"%1.untrusted\".")
            .arg(path, why);
    }
    static QString disagreesOn(const QString &name) {
        return QStringLiteral("it does not agree with \"%1\" in the menu folder").arg(name);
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
    // outside Menus/ and files that are not menu files. This protocol's
    // marker keeps only menu-file names (here none: nothing to do); an
    // earlier one naming anything else is not trusted at all.
    const QByteArray outside = "keep me";
    const struct {
        const char *marker;
        QByteArray text;
        bool setAside;
    } cases[] = {
        {".menu-set-swap",
         "staged-set 1\nnew ../outside/BMENU001.MNU\nold ../outside/BMENU002.MNU\nold ../kvane300.dat\n", false},
        {".menu-set-swap", "new ../outside/BMENU001.MNU\nkeep ../outside/BMENU002.MNU\n", true},
        {".btn-rewrite", "../outside/BMENU001.BTN\n/etc/passwd\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        folder.write(QStringLiteral("outside/BMENU001.MNU.new"), outside);
        folder.write(QStringLiteral("outside/BMENU002.MNU"), outside);
        folder.write(QStringLiteral("outside/BMENU001.BTN.new"), outside);
        folder.write(QStringLiteral("kvane300.dat"), outside);
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), "menu");
        const QString marker = QString::fromLatin1(c.marker);
        folder.write(QStringLiteral("Menus/") + marker, c.text);
        if (c.setAside)
            ui.expectMsgBox(untrustedText(marker, QStringLiteral("it is not a record Korvane writes")));
        EXPECT_TRUE(staged::recover(menus()));
        EXPECT_EQ(files(QStringLiteral("outside")),
                  (QStringList{"BMENU001.BTN.new", "BMENU001.MNU.new", "BMENU002.MNU"}));
        EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), outside);
        const QStringList left = c.setAside ? QStringList{marker + QStringLiteral(".untrusted"), "BMENU001.MNU"}
                                            : QStringList{"BMENU001.MNU"};
        EXPECT_EQ(files(QStringLiteral("Menus")), left);
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), QByteArray("menu"));
    }
}

TEST_F(StagedSet, AMarkerTheFolderDisagreesWithChangesNothingAndIsToldOnce) {
    // The folder: two menu buttons, a single button and the backup of an
    // earlier Update Toolbar. Each marker below, acted on, would move or
    // delete files that no staged file replaces.
    const QStringList present{"BMENU001.MNU=one", "BMENU002.MNU=two", "BMENU001.BTN=single",
                              "Temp/BMENU002.MNU=older"};
    const QByteArray garbage = QByteArray(16 * 1024, '\x9c');
    const struct {
        const char *what;
        const char *marker;
        QByteArray text;
        QStringList extra; // more files as "NAME=bytes"
        QString why;
    } cases[] = {
        // The earlier menu-set swap's form, or something taken for it.
        {"a new file that is nowhere", ".menu-set-swap", "new BMENU009.MNU\n", {}, disagreesOn("BMENU009.MNU")},
        {"garbage", ".menu-set-swap", garbage, {}, "it is not a record Korvane writes"},
        {"an empty marker", ".menu-set-swap", "", {}, "it is not a record Korvane writes"},
        {"kept files only", ".menu-set-swap", "keep BMENU001.MNU\n", {}, "it is not a record Korvane writes"},
        {"a placed file after a staged one", ".menu-set-swap", "new BMENU003.MNU\nnew BMENU001.MNU\n",
         {"BMENU003.MNU.new=three"}, disagreesOn("BMENU001.MNU")},
        {"a staged file it does not name", ".menu-set-swap", "new BMENU003.MNU\n",
         {"BMENU003.MNU.new=three", "BMENU004.MNU.new=four"}, disagreesOn("BMENU004.MNU.new")},
        // The earlier single-button rewrite's.
        {"a new single button that is nowhere", ".btn-rewrite", "BMENU009.BTN\n", {},
         disagreesOn("BMENU009.BTN")},
        {"a menu file among single buttons", ".btn-rewrite", "BMENU001.MNU\n", {},
         "it is not a record Korvane writes"},
        // This protocol's.
        {"old files only", ".menu-set-swap", "staged-set 1\nold BMENU001.MNU\nold BMENU001.BTN\n", {},
         disagreesOn("BMENU001.MNU")},
        {"old files only, backing up", ".menu-set-swap", "staged-set 1\nbackup\nold BMENU001.MNU\n", {},
         disagreesOn("BMENU001.MNU")},
        {"an undo of a file that is no new one", ".menu-set-swap", "staged-set 1\nundo\nnew BMENU001.BTN\n", {},
         disagreesOn("BMENU001.BTN")},
        {"an undo of a placed file before every old one is aside", ".menu-set-swap",
         "staged-set 1\nundo\nnew BMENU001.BTN\nnew BMENU001.MNU\nold BMENU001.MNU\nold BMENU002.MNU\n",
         {"BMENU001.MNU.new=new one", "BMENU001.MNU.old=one"}, disagreesOn("BMENU002.MNU")},
        {"a new file that is nowhere, current form", ".menu-set-swap",
         "staged-set 1\nnew BMENU009.MNU\nold BMENU001.MNU\n", {}, disagreesOn("BMENU009.MNU")},
        {"a new file in place while an old one still waits", ".menu-set-swap",
         "staged-set 1\nnew BMENU001.MNU\nold BMENU001.MNU\nold BMENU001.BTN\n", {},
         disagreesOn("BMENU001.BTN")},
        {"a staged file over a file it did not plan for", ".menu-set-swap", "staged-set 1\nnew BMENU001.BTN\n",
         {"BMENU001.BTN.new=other"}, disagreesOn("BMENU001.BTN")},
        {"an old file both present and in the backup", ".menu-set-swap",
         "staged-set 1\nbackup\nnew BMENU003.MNU\nold BMENU002.MNU\n", {"BMENU003.MNU.new=three"},
         disagreesOn("BMENU002.MNU")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        for (const QString &file : present + c.extra)
            folder.write(QStringLiteral("Menus/") + file.section(u'=', 0, 0), file.section(u'=', 1).toUtf8());
        const QStringList before = menuFolder();
        const QString marker = QString::fromLatin1(c.marker);
        folder.write(QStringLiteral("Menus/") + marker, c.text);
        ui.expectMsgBox(untrustedText(marker, c.why));
        EXPECT_TRUE(staged::recover(menus()));
        // Everything as it was, the marker kept under another name.
        QStringList after = menuFolder();
        EXPECT_TRUE(after.removeOne(QStringLiteral("Menus/") + marker + QStringLiteral(".untrusted=") +
                                    QString::fromUtf8(c.text)));
        EXPECT_EQ(after, before);
        // Told once: the next start finds no marker (and drops the staged
        // files no marker names).
        EXPECT_TRUE(staged::recover(menus()));
        EXPECT_EQ(ui.shownBoxes.size(), qsizetype(&c - cases) + 1);
    }
}

TEST_F(StagedSet, RecoveryFinishesASwapOrItsUndoFromAnyPoint) {
    // The old set {1: old1, 2: old2}; the new set {3: new3, 1: new1}, 2
    // removed; the swap places 3 before 1.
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
         {"BMENU001.MNU=old1", "BMENU001.MNU.old=old1", "BMENU002.MNU.old=old2", "BMENU001.MNU.new=new1",
          "BMENU003.MNU=new3"},
         newSet},
        {"all in, aside files left",
         false,
         {"BMENU001.MNU=new1", "BMENU002.MNU.old=old2", "BMENU003.MNU=new3"},
         newSet},
        {"all in, aside files gone", false, {"BMENU001.MNU=new1", "BMENU003.MNU=new3"}, newSet},
        {"undo begun: placing 1 failed",
         true,
         {"BMENU001.MNU=old1", "BMENU001.MNU.old=old1", "BMENU002.MNU.old=old2", "BMENU001.MNU.new=new1",
          "BMENU003.MNU=new3"},
         oldSet},
        {"undo: the new file removed",
         true,
         {"BMENU001.MNU=old1", "BMENU001.MNU.old=old1", "BMENU002.MNU.old=old2", "BMENU001.MNU.new=new1"},
         oldSet},
        {"undo: an old file back", true, {"BMENU001.MNU=old1", "BMENU002.MNU.old=old2", "BMENU001.MNU.new=new1"},
         oldSet},
        {"undo: staged files going", true, {"BMENU001.MNU=old1", "BMENU002.MNU=old2"}, oldSet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        QDir().mkpath(folder.path(QStringLiteral("Menus")));
        for (const QString &file : c.present)
            folder.write(QStringLiteral("Menus/") + file.section(u'=', 0, 0), file.section(u'=', 1).toUtf8());
        staged::Marker m;
        m.news = {"BMENU003.MNU", "BMENU001.MNU"};
        m.olds = {"BMENU001.MNU", "BMENU002.MNU"};
        m.undo = c.undo;
        EXPECT_EQ(staged::disagreement(menus(), m), std::nullopt);
        folder.write(QStringLiteral("Menus/.menu-set-swap"), staged::markerText(m));
        EXPECT_TRUE(staged::recover(menus()));
        QStringList after;
        for (const QString &name : files(QStringLiteral("Menus")))
            after << name + u'=' + QString::fromUtf8(folder.read(QStringLiteral("Menus/") + name));
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(StagedSet, AnUndoStoppedAtAnyStepIsFinishedByTheNextStart) {
    // The old set {1: old1, 2: old2}; the new set {3: new3, 1: new1}, 2
    // removed. Placing 1 fails after 3 is in, so the commit undoes the
    // swap; the undo is stopped at its j-th change of the disk, as a kill
    // would stop it, and a start follows.
    const QStringList oldSet{"BMENU001.MNU=old1", "BMENU002.MNU=old2"};
    const QStringList newSet{"BMENU001.MNU=new1", "BMENU003.MNU=new3"};
    const QString failing = menus() + QStringLiteral("BMENU001.MNU.new");
    for (int j = 0; j < 100; ++j) {
        SCOPED_TRACE(j);
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), "old1");
        folder.write(QStringLiteral("Menus/BMENU002.MNU"), "old2");
        staged::Plan plan;
        plan.files << staged::NewFile{"BMENU003.MNU", "new3"} << staged::NewFile{"BMENU001.MNU", "new1"};
        plan.removed << "BMENU002.MNU";
        bool failed = false, stopped = false;
        int changes = 0;
        fs::setFailureHook([&](fs::Op op, const QString &path) {
            if (op == fs::Op::Read || op == fs::Op::List)
                return false;
            if (!failed) // the staged file's rename into place, after the marker
                return failed = op == fs::Op::Rename && path == failing &&
                                QFileInfo::exists(menus() + staged::MarkerName);
            return stopped = stopped || ++changes > j;
        });
        EXPECT_FALSE(staged::commit(menus(), plan));
        fs::clearFailureHook();
        ASSERT_TRUE(failed);
        EXPECT_TRUE(staged::recover(menus()));
        QStringList seen;
        for (const QString &name : files(QStringLiteral("Menus")))
            seen << name + u'=' + QString::fromUtf8(folder.read(QStringLiteral("Menus/") + name));
        EXPECT_TRUE(seen == oldSet || seen == newSet) << seen.join(u' ').toStdString();
        if (!stopped) {
            EXPECT_EQ(seen, oldSet);
            break;
        }
    }
    EXPECT_TRUE(ui.shownBoxes.isEmpty()); // every state was one the undo can leave
}

TEST_F(StagedSet, ACommitWhoseBasisChangedWritesNothing) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
    folder.write(QStringLiteral("Menus/BMENU001.BTN"), "single");
    const struct {
        const char *what;
        void (*change)(const kvtest::ProgramFolder &);
        const char *named;
    } cases[] = {
        {"unchanged", [](const kvtest::ProgramFolder &) {}, nullptr},
        {"a file rewritten",
         [](const kvtest::ProgramFolder &f) { f.write(QStringLiteral("Menus/BMENU001.MNU"), "moved in"); },
         "BMENU001.MNU"},
        {"a file added",
         [](const kvtest::ProgramFolder &f) { f.write(QStringLiteral("Menus/BMENU002.BTN"), "dropped"); },
         "BMENU002.BTN"},
        {"a file removed",
         [](const kvtest::ProgramFolder &f) { QFile::remove(f.path(QStringLiteral("Menus/BMENU001.BTN"))); },
         "BMENU001.BTN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        staged::Plan plan;
        plan.basis = staged::ReadSet{{"*.mnu", "*.btn"}, {{"BMENU001.MNU", "one"}, {"BMENU001.BTN", "single"}}};
        plan.files << staged::NewFile{"BMENU001.MNU", "written"};
        c.change(folder);
        const QStringList before = menuFolder();
        staged::Failure failure;
        const bool done = staged::commit(menus(), plan, &failure);
        EXPECT_EQ(done, c.named == nullptr);
        if (c.named) {
            EXPECT_TRUE(failure.changed);
            EXPECT_EQ(failure.file, folder.path(QStringLiteral("Menus/")) + QString::fromLatin1(c.named));
            EXPECT_EQ(menuFolder(), before);
        } else {
            EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), QByteArray("written"));
        }
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
        folder.write(QStringLiteral("Menus/BMENU001.BTN"), "single");
        QFile::remove(folder.path(QStringLiteral("Menus/BMENU002.BTN")));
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
