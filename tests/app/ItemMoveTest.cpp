// A Ctrl-drag move as one write of its source and target: which side it
// finds changed when it refuses.
#include "app/ItemMove.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "tests/support/MenuFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QuietEditHost.h"

#include <gtest/gtest.h>

using kv::MenuRecord;

namespace {

const MenuRecord Title{QStringLiteral("Menu"), QString(), QString()};
const MenuRecord A{QStringLiteral("a"), QStringLiteral("a.png"), QStringLiteral("/bin/a")};
const MenuRecord B{QStringLiteral("b"), QStringLiteral("b.png"), QStringLiteral("/bin/b")};
const MenuRecord Docs{QStringLiteral("Docs"), QString(), QStringLiteral("/data/*.*")};
const MenuRecord Other{QStringLiteral("Other"), QString(), QStringLiteral("/other/*.*")};

} // namespace

TEST(ItemMove, ASourceOrAListedTargetThatChangedIsToldApartAndNothingIsWritten) {
    // Item a of menu 1 moved in front of an item that the entry Docs,
    // record 3 of menu 2, listed; before the move, another copy of the
    // program changed one side.
    kvtest::ProgramFolder folder;
    kvtest::QuietEditHost host;
    const QString menu1 = folder.path(QStringLiteral("Menus/BMENU001.MNU"));
    const QString menu2 = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
    const kv::ContextItem source{A.FileTitle, A.FileName, A.FileExe, QStringLiteral("F2"), menu1, 2};
    const Korvane2::MoveTarget target{Korvane2::MoveTarget::Kind::MenuItem, menu2, kv::ListedItemBase + 3,
                                      Docs};
    struct Case {
        const char *name;
        QVector<MenuRecord> menu1, menu2; // as the other copy left them
        Korvane2::MoveOutcome outcome;
    };
    const Case cases[] = {
        {"the source changed", {Title, B}, {Title, B, Docs}, Korvane2::MoveOutcome::NotHere},
        {"another entry at the target's number",
         {Title, A},
         {Title, B, Other},
         Korvane2::MoveOutcome::TargetChanged},
        {"the target's number past the menu's end",
         {Title, A},
         {Title, B},
         Korvane2::MoveOutcome::TargetChanged},
        {"both as the drag found them", {Title, A}, {Title, B, Docs}, Korvane2::MoveOutcome::Moved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kv::writeRecords(menu1, c.menu1));
        ASSERT_TRUE(kv::writeRecords(menu2, c.menu2));
        const QByteArray before1 = folder.read(QStringLiteral("Menus/BMENU001.MNU"));
        const QByteArray before2 = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
        EXPECT_EQ(Korvane2::MoveItem(source, A, target), c.outcome);
        if (c.outcome != Korvane2::MoveOutcome::Moved) {
            EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), before1);
            EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before2);
        } else {
            EXPECT_EQ(kvtest::titlesOf(menu1), QStringList{"Menu"});
            EXPECT_EQ(kvtest::titlesOf(menu2), (QStringList{"Menu", "b", "a", "Docs"}));
        }
    }
}
