// The menu folder's one lock: shared by the takers in this program, so that
// none waits for another, held against every other copy, and held by each
// writer of a menu file from the read its change is made from to the write.
#include "app/MenusLock.h"

#include "app/DropData.h"
#include "app/Globals.h"
#include "app/ItemMove.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "app/StagedSet.h"
#include "tests/support/MenusLockWatch.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QuietEditHost.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using kv::MenuRecord;
using kvtest::lockedForOthers;
using kvtest::ProgramFolder;

namespace {

// Fixed records for the lock tests: a menu title record, two items and two single buttons.
const MenuRecord LockTitle{QStringLiteral("Menu"), QString(), QString()};
const MenuRecord LockA{QStringLiteral("a"), QStringLiteral("a.png"), QStringLiteral("/bin/a")};
const MenuRecord LockB{QStringLiteral("b"), QStringLiteral("b.png"), QStringLiteral("/bin/b")};
const MenuRecord LockS1{QStringLiteral("s1"), QStringLiteral("s1.png"), QStringLiteral("/bin/s1")};
const MenuRecord LockS2{QStringLiteral("s2"), QStringLiteral("s2.png"), QStringLiteral("/bin/s2")};

// The concatenated encodings are the bytes of a whole file holding these records.
QByteArray lockBytes(const QVector<MenuRecord> &records) {
    QByteArray out;
    for (const MenuRecord &r : records)
        out += kv::encodeRecord(r);
    return out;
}

// Fills the Context* globals that the edit commands read for the item at this record, and copies
// the item into the Clip* fields too. The record number is stored as int16_t.
void setContext(const QString &key, const QString &file, int record, const MenuRecord &item) {
    kv::Globals &g = kv::G();
    g.ContextKey = key;
    g.ContextFile = file;
    g.ContextRecord = int16_t(record);
    g.ContextTitle = g.ClipTitle = item.FileTitle;
    g.ContextFileName = g.ClipFileName = item.FileName;
    g.ContextFileExe = g.ClipFileExe = item.FileExe;
}

} // namespace

TEST(MenusLock, SharedByTheTakersOfTheProgramAndLeftWithTheLast) {
    ProgramFolder folder;
    const QString menus = kv::G().MenusDir;
    // lockedForOthers looks from outside this program's takers, as another copy would.
    ASSERT_FALSE(lockedForOthers(menus));
    {
        kv::MenusLock outer(menus);
        ASSERT_TRUE(outer.held());
        EXPECT_TRUE(lockedForOthers(menus));
        {
            // The same folder named another way, without waiting: a second
            // taker in the program shares the lock rather than waiting for
            // the first.
            kv::MenusLock inner(folder.path(QStringLiteral("Menus/./")), kv::MenusLock::Wait::No);
            EXPECT_TRUE(inner.held());
            EXPECT_FALSE(inner.busy());
        }
        // Leaving the inner taker keeps the lock while the outer one still holds it. Only unlock
        // releases it, and the outer destructor afterwards releases nothing further.
        EXPECT_TRUE(lockedForOthers(menus));
        outer.unlock();
        EXPECT_FALSE(lockedForOthers(menus));
    }
    EXPECT_FALSE(lockedForOthers(menus));
}

TEST(MenusLock, ATryGivesUpWhileAnotherCopyHoldsIt) {
    ProgramFolder folder;
    const QString menus = kv::G().MenusDir;
    // Another copy's lock: a descriptor of its own.
    const int other = ::open(QFile::encodeName(menus).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    {
        kv::MenusLock attempt(menus, kv::MenusLock::Wait::No);
        // With Wait::No, a lock held elsewhere gives back held() false and busy() true instead of
        // blocking.
        EXPECT_FALSE(attempt.held());
        EXPECT_TRUE(attempt.busy());
    }
    ::close(other);
    kv::MenusLock attempt(menus, kv::MenusLock::Wait::No);
    EXPECT_TRUE(attempt.held());
    EXPECT_FALSE(attempt.busy());
}

TEST(MenusLock, AWriterHoldingItCommitsASetWithoutWaitingForItself) {
    ProgramFolder folder;
    const QString menus = kv::G().MenusDir;
    kv::MenusLock writer(menus);
    // The commit takes the lock too; were it a second lock of its own, it
    // would wait here for ever.
    ASSERT_TRUE(kv::MenusLock(menus, kv::MenusLock::Wait::No).held());
    kv::staged::Plan plan;
    plan.files << kv::staged::NewFile{QStringLiteral("BMENU001.MNU"), lockBytes({LockTitle, LockA})};
    // The commit writes the planned file while the writer already holds the folder.
    EXPECT_TRUE(kv::staged::commit(menus, plan));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), lockBytes({LockTitle, LockA}));
    // The commit left its share only: the writer still holds the folder.
    EXPECT_TRUE(lockedForOthers(menus));
}

TEST(MenusLock, EveryWriterOfAMenuFileHoldsItFromItsReadToItsWrite) {
    ProgramFolder folder;
    kvtest::ScriptedUi ui; // no box is expected
    kvtest::QuietEditHost host;
    const QString menus = kv::G().MenusDir;
    const QString menu1 = folder.path(QStringLiteral("Menus/BMENU001.MNU"));
    const QString menu2 = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
    const QString single1 = folder.path(QStringLiteral("Menus/BMENU001.BTN"));
    const QString single2 = folder.path(QStringLiteral("Menus/BMENU002.BTN"));
    folder.write(QStringLiteral("dropped.txt"), "text");
    const QString dropped = folder.path(QStringLiteral("dropped.txt"));
    const QStringList menuFiles{QStringLiteral("BMENU001.MNU"), QStringLiteral("BMENU002.MNU")};
    const QStringList singleFiles{QStringLiteral("BMENU001.BTN"), QStringLiteral("BMENU002.BTN")};

    struct Case {
        const char *name;
        QStringList watched;
        std::function<bool()> write; // true when it wrote
    };
    // Each write must change the files to return true, so a call that silently did nothing cannot
    // pass.
    const Case cases[] = {
        {"records written whole", menuFiles, [&] { return kv::writeRecords(menu1, {LockTitle}); }},
        {"a record written in place", menuFiles, [&] { return kv::writeRecord(menu1, 2, LockB); }},
        {"a record inserted", menuFiles, [&] { return kv::insertRecord(menu1, 2, LockB); }},
        {"a record removed", menuFiles, [&] { return kv::removeRecord(menu1, 2); }},
        {"files dropped into a menu", menuFiles,
         [&] { return kv::insertDroppedFiles(menu1, 2, {dropped}).isEmpty(); }},
        {"an item pasted", menuFiles,
         [&] {
             setContext(QStringLiteral("F2"), menu1, 2, LockB);
             Korvane2::PasteItem();
             // Pasting into the two-record menu gives three records.
             return kv::recordCount(menu1) == 3;
         }},
        {"an item deleted", menuFiles,
         [&] {
             setContext(QStringLiteral("F2"), menu1, 2, LockA);
             Korvane2::DeleteItem(-1);
             return kv::recordCount(menu1) == 1;
         }},
        {"a menu button deleted", menuFiles,
         [&] {
             setContext(QStringLiteral("B3"), menu2, 1, LockTitle);
             Korvane2::DeleteItem(-1);
             return !folder.exists(QStringLiteral("Menus/BMENU002.MNU"));
         }},
        {"an item moved to another menu", menuFiles,
         [&] {
             const kv::ContextItem source{LockA.FileTitle,      LockA.FileName, LockA.FileExe,
                                          QStringLiteral("F2"), menu1,          2};
             return Korvane2::MoveItem(source, LockA, {Korvane2::MoveTarget::Kind::MenuEnd, menu2, 0}) ==
                    Korvane2::MoveOutcome::Moved;
         }},
        {"a single button moved", singleFiles,
         [&] {
             const kv::ContextItem source{LockS2.FileTitle, LockS2.FileName,
                                          LockS2.FileExe,   QStringLiteral("SingleButtons"),
                                          single2,          1};
             return Korvane2::MoveItem(source, LockS2,
                                       {Korvane2::MoveTarget::Kind::SingleButton, single1, 0}) ==
                    Korvane2::MoveOutcome::Moved;
         }},
    };
    // Every case starts from the same four files, so each writer's read and write can be watched
    // in the listed files.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), lockBytes({LockTitle, LockA}));
        folder.write(QStringLiteral("Menus/BMENU002.MNU"), lockBytes({LockTitle}));
        folder.write(QStringLiteral("Menus/BMENU001.BTN"), lockBytes({LockS1}));
        folder.write(QStringLiteral("Menus/BMENU002.BTN"), lockBytes({LockS2}));
        kvtest::MenusLockWatch watch(menus, c.watched);
        EXPECT_TRUE(c.write());
        EXPECT_TRUE(watch.lockedFromReadToWrite());
        EXPECT_FALSE(lockedForOthers(menus)); // and left afterwards
    }
}

TEST(MenusLock, AWriterLeavesItBeforeItShowsABox) {
    ProgramFolder folder;
    kvtest::ScriptedUi ui;
    kvtest::QuietEditHost host;
    const QString menus = kv::G().MenusDir;
    const QString menu = folder.path(QStringLiteral("Menus/BMENU001.MNU"));
    // A menu with MaxRecords records takes no paste, so the full-menu box is shown.
    QVector<MenuRecord> full(kv::MaxRecords, LockA);
    full[0] = LockTitle;
    struct Case {
        const char *name;
        QByteArray bytes;
        QString box;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"the item changed since the menu showed it", lockBytes({LockTitle, LockB}),
         Korvane2::RecordMismatchMessage,
         [&] {
             setContext(QStringLiteral("F2"), menu, 2, LockA);
             Korvane2::DeleteItem(-1);
         }},
        {"a full menu", lockBytes(full), Korvane2::FullMenuText(LockTitle.FileTitle),
         [&] {
             setContext(QStringLiteral("F2"), menu, 2, LockB);
             Korvane2::PasteItem();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), c.bytes);
        // Starting at true makes the check fail if the box is never shown.
        bool lockedWhileShown = true;
        ui.expectMsgBox(c.box).whileShown([&] { lockedWhileShown = lockedForOthers(menus); });
        c.run();
        EXPECT_FALSE(lockedWhileShown);
        // After the box, neither command changed the file.
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), c.bytes);
    }
}

TEST(MenusLock, ATakerThatWaitedWhileTheFolderWasReplacedLocksTheOneStandingThere) {
    // The first start moves its sample set in by renaming a folder over
    // Menus/. A writer of another copy that waited meanwhile must hold the
    // folder standing there now: the lock of the one that went keeps out
    // nobody who takes the new one.
    ProgramFolder folder;
    const QString menus = kv::G().MenusDir;
    // The mover, another copy: a descriptor of its own on the folder of now.
    const int mover = ::open(QFile::encodeName(menus).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(mover, 0);
    ASSERT_EQ(::flock(mover, LOCK_EX), 0);
    std::promise<bool> taken;
    std::promise<void> leave;
    std::thread waiter([&] {
        kv::MenusLock lock(menus);
        taken.set_value(lock.held());
        leave.get_future().wait();
    });
    bool waiting = false;
    // Polls for up to about 30 seconds until this process is seen waiting on the lock, so the
    // rename below happens during the wait.
    for (int polls = 0; polls < 30000 && !waiting; ++polls) {
        waiting = kvtest::waitsForLock(::getpid());
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waiting) << "the writer never waited for the lock";
    const QString moved = folder.path(QStringLiteral("Menus.new"));
    ASSERT_TRUE(QDir().mkdir(moved));
    // The waiting writer has already named the old folder; it must still end up holding the new
    // one.
    ASSERT_EQ(
        ::rename(QFile::encodeName(moved).constData(), QFile::encodeName(folder.path("Menus")).constData()),
        0);
    ::close(mover);
    std::future<bool> held = taken.get_future();
    EXPECT_TRUE(held.get());
    // The path now names the new folder, so this shows the waiter holds that folder and not the
    // one renamed away.
    EXPECT_TRUE(lockedForOthers(menus)) << "the writer holds the folder that went";
    // Keeping the waiter's lock until now lets the check above see it held; after the join it is
    // gone.
    leave.set_value();
    waiter.join();
    EXPECT_FALSE(lockedForOthers(menus));
}
