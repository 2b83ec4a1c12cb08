// Rewriting the single-button files after a delete or an insert: numbered
// from 001 in the new order, and the old set kept whole until the new one
// is complete.
#include "tests/toolbar/ToolbarFixture.h"

#include "app/ItemMove.h"
#include "app/Korvane2_edit.h"
#include "platform/KvError.h"
#include "tests/support/KillSwitch.h"
#include "tests/support/PathTooLong.h"
#include "tests/support/StartUpSequence.h"

#include <cerrno>
#include <cstring>
#include <functional>

using kvtest::ToolbarFixture;
namespace fs = platform::fs;

namespace {
// The report of a file of the new set that could not be put in place.
QString accessError(const QString &file) {
    return QStringLiteral("Error: Path/File access error - 75\r\nFile \"%1\": %2.")
        .arg(file, QString::fromLocal8Bit(std::strerror(EIO)));
}
} // namespace

class SingleButtonRewrite : public ToolbarFixture {
  protected:
    // Buttons A, B, C stored under 001, 005 and 007, and one menu button.
    frmToolbar &build(const QStringList &names = {"BMENU001.BTN", "BMENU005.BTN", "BMENU007.BTN"}) {
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("M"), QString());
        for (int i = 0; i < names.size(); ++i) {
            const QString title(QChar(u'A' + i));
            single(names[i], title, i == 1 ? QStringLiteral("MenuLineSeparator") : QStringLiteral("icon"),
                   QStringLiteral("/bin/") + title);
        }
        return toolbar();
    }
    QString path(const QString &name) const { return fs::join(kv::G().MenusDir, name); }
    QStringList titles() const {
        QStringList result;
        for (const QString &name : files(QStringLiteral("*.btn")))
            result << record1(name).FileTitle;
        return result;
    }
    QByteArray snapshot() const {
        QByteArray all;
        for (const QString &name : files(QStringLiteral("*")))
            all += name.toUtf8() + ':' + folder.read(QStringLiteral("Menus/") + name);
        return all;
    }
};

TEST_F(SingleButtonRewrite, DeleteAndInsertRenumberFromOne) {
    struct Case {
        QString target; // the button's file, as the context item names it
        int16_t op;
        QStringList titles;  // of BMENU001.BTN, BMENU002.BTN, ...
        bool changed = true; // what the rewrite answers
    };
    const Case cases[] = {
        {"BMENU005.BTN", 0, {"A", "C"}},
        {"bmenu001.btn", 1, {"X", "A", "B", "C"}}, // names compared ignoring case
        {"BMENU007.BTN", 1, {"A", "B", "X", "C"}},
        {"BMENU009.BTN", 0, {"A", "B", "C"}, false}, // matches none: all written back
        {"BMENU009.BTN", 1, {"A", "B", "C"}, false}, // nothing to put the item in front of
    };
    for (const Case &c : cases) {
        clearMenus();
        frmToolbar &tb = build();
        kv::G().ClipTitle = QStringLiteral("X");
        kv::G().ClipFileName = QStringLiteral("x.png");
        kv::G().ClipFileExe = QStringLiteral("/bin/x");
        EXPECT_EQ(tb.DeletePasteSB(path(c.target), c.op), c.changed);
        QStringList expected{"BMENU001.MNU"};
        for (int n = 1; n <= c.titles.size(); ++n)
            expected << kv::menuFileName(n, kv::BtnExt);
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(files(QStringLiteral("*")).join(u',').toStdString(), expected.join(u',').toStdString())
            << c.target.toStdString() << " op " << c.op;
        EXPECT_EQ(titles(), c.titles) << c.target.toStdString();
        platform::unloadAllForms();
    }
    // What the strip showed is written back field for field, separators too.
    EXPECT_EQ(record1(QStringLiteral("BMENU002.BTN")).FileName, "MenuLineSeparator");
    EXPECT_EQ(record1(QStringLiteral("BMENU003.BTN")).FileExe, "/bin/C");
}

TEST_F(SingleButtonRewrite, DeletingTheOnlyButtonLeavesNoFileAndLowerCaseComesBackUpper) {
    frmToolbar &tb = build({"bmenu001.btn"});
    tb.DeletePasteSB(path(QStringLiteral("bmenu001.btn")), 0);
    EXPECT_EQ(files(QStringLiteral("*")), QStringList{"BMENU001.MNU"});
    platform::unloadAllForms();

    clearMenus();
    frmToolbar &again = build({"bmenu001.btn", "bmenu002.btn"});
    again.DeletePasteSB(path(QStringLiteral("bmenu001.btn")), 0);
    EXPECT_EQ(files(QStringLiteral("*")), (QStringList{"BMENU001.BTN", "BMENU001.MNU"}));
    EXPECT_EQ(titles(), QStringList{"B"});
}

TEST_F(SingleButtonRewrite, AFileTheStripCouldNotReadIsLeftAsItIsAndKeepsItsName) {
    for (const int16_t op : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(op);
        clearMenus();
        // A and B around a file without read permission (as tests run as
        // root, an injected read failure).
        frmToolbar &tb = build({"BMENU001.BTN", "BMENU003.BTN"});
        const QByteArray locked = kv::encodeRecord({QStringLiteral("Locked"), {}, QStringLiteral("/bin/l")});
        folder.write(QStringLiteral("Menus/BMENU002.BTN"), locked);
        fs::setFailureHook([](fs::Op o, const QString &p) {
            return o == fs::Op::Read && p.endsWith(QLatin1String("BMENU002.BTN"));
        });
        tb.DoSingleButtons();
        ASSERT_EQ(kv::G().SingleButtonCount, 2);
        kv::G().ClipTitle = QStringLiteral("X");
        kv::G().ClipFileName = QStringLiteral("x.png");
        kv::G().ClipFileExe = QStringLiteral("/bin/x");
        tb.DeletePasteSB(path(QStringLiteral("BMENU003.BTN")), op);
        fs::clearFailureHook();
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.BTN")), locked);
        // The others are numbered from 001 around it.
        EXPECT_EQ(titles(), op == 0 ? QStringList({"A", "Locked"}) : QStringList({"A", "Locked", "X", "B"}));
        EXPECT_EQ(files(QStringLiteral("*.btn")).size(), op == 0 ? 2 : 4);
        platform::unloadAllForms();
    }
}

TEST_F(SingleButtonRewrite, AFailedWriteLeavesTheOldSetWhole) {
    frmToolbar &tb = build();
    const QByteArray before = snapshot();
    fs::setFailureHook([](fs::Op op, const QString &p) {
        return op == fs::Op::Write && p.contains(QLatin1String("BMENU002"));
    });
    ui.expectMsgBox(accessError(path(QStringLiteral("BMENU002.BTN"))));
    EXPECT_FALSE(tb.DeletePasteSB(path(QStringLiteral("BMENU001.BTN")), 0));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SingleButtonRewrite, AFailedSwapPutsTheOldSetBack) {
    frmToolbar &tb = build();
    const QByteArray before = snapshot();
    // Putting the new BMENU002.BTN in place fails after the whole new set
    // was staged and the first file was swapped in.
    fs::setFailureHook([](fs::Op op, const QString &p) {
        return op == fs::Op::Rename && p.endsWith(QLatin1String("/BMENU002.BTN"));
    });
    ui.expectMsgBox(accessError(path(QStringLiteral("BMENU002.BTN"))));
    tb.DeletePasteSB(path(QStringLiteral("BMENU001.BTN")), 0);
    fs::clearFailureHook();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SingleButtonRewrite, AKillAtAnyStepStartsWithTheOldSetOrTheNewOne) {
    // A delete and an insert, each stopped at its k-th change of the disk
    // for every k, then a start.
    for (const int16_t op : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(op);
        auto rewrite = [&](int k) {
            platform::unloadAllForms();
            clearMenus();
            frmToolbar &tb = build();
            kv::G().ClipTitle = QStringLiteral("X");
            kv::G().ClipFileName = QStringLiteral("x.png");
            kv::G().ClipFileExe = QStringLiteral("/bin/x");
            kvtest::KillSwitch kill(k, &ui);
            tb.DeletePasteSB(path(QStringLiteral("BMENU005.BTN")), op);
            return kill.fired();
        };
        platform::unloadAllForms();
        clearMenus();
        build();
        const kvtest::StartedSet oldSet = kvtest::startToolbar();
        ASSERT_FALSE(rewrite(1 << 30));
        const kvtest::StartedSet newSet = kvtest::startToolbar();
        ASSERT_EQ(newSet.singleButtons,
                  op == 0 ? QStringList({"A", "C"}) : QStringList({"A", "X", "B", "C"}));
        EXPECT_GT(kvtest::expectOldOrNewAfterEveryKill(rewrite, oldSet, newSet), 5);
    }
}

TEST_F(SingleButtonRewrite, StagedFilesWithoutTheMarkerAreDropped) {
    // A rewrite that stopped while staging: the old set beside it is whole.
    single(QStringLiteral("BMENU001.BTN.new"), QStringLiteral("stale"), QString());
    frmToolbar &tb = build();
    EXPECT_EQ(kv::G().SingleButtonCount, 3);
    EXPECT_TRUE(files(QStringLiteral("*.new")).isEmpty());
    EXPECT_EQ(tb.SingleButtonTitle.mid(1), (QStringList{"A", "B", "C"}));
}

TEST_F(SingleButtonRewrite, APastedPathTooLongForItsFieldIsRefused) {
    frmToolbar &tb = build();
    const QByteArray before = snapshot();
    kv::G().ClipTitle = QStringLiteral("X");
    kv::G().ClipFileName = QStringLiteral("icon");
    kv::G().ClipFileExe = QStringLiteral("/") + QString(kv::ExeWidth, u'a');
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        ui.expectMsgBox(kvtest::pathTooLongBox(kv::G().ClipFileExe));
        EXPECT_FALSE(tb.DeletePasteSB(path(QStringLiteral("BMENU005.BTN")), 1));
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(SingleButtonRewrite, ANewSingleButtonTakesTheNumberAboveTheHighest) {
    frmToolbar &tb = build();
    ASSERT_TRUE(
        tb.addSingleButtons({{QStringLiteral("X"), QStringLiteral("icon"), QStringLiteral("/bin/x")}}));
    EXPECT_EQ(files(QStringLiteral("*.btn")),
              (QStringList{"BMENU001.BTN", "BMENU005.BTN", "BMENU007.BTN", "BMENU008.BTN"}));
    EXPECT_EQ(record1(QStringLiteral("BMENU008.BTN")).FileTitle, QStringLiteral("X"));
}

TEST_F(SingleButtonRewrite, AHighNumberLeavesRoomAtTheEndOnlyTheNumberOfButtonsLimits) {
    // A set whose last button is BMENU999.BTN (a file left out keeps its
    // number; files copied in) still takes buttons after its last one: the
    // set is written anew with them at its end, as a drop in front of a
    // button writes it; the next one then takes the free number after it.
    const kv::MenuRecord x{QStringLiteral("X"), QStringLiteral("icon"), QStringLiteral("/bin/x")},
        y{QStringLiteral("Y"), QStringLiteral("icon"), QStringLiteral("/bin/y")};
    struct Case {
        const char *name;
        std::function<bool(frmToolbar &, const kv::MenuRecord &)> append;
    };
    const Case cases[] = {
        {"added after the last",
         [](frmToolbar &tb, const kv::MenuRecord &r) { return tb.addSingleButtons({r}); }},
        {"a menu item moved after the last",
         [this](frmToolbar &, const kv::MenuRecord &r) {
             const QString menu = path(QStringLiteral("BMENU001.MNU"));
             EXPECT_TRUE(kv::writeRecords(menu, {{QStringLiteral("M"), {}, {}}, r}));
             const kv::ContextItem item{r.FileTitle, r.FileName, r.FileExe, QStringLiteral("F2"), menu, 2};
             return Korvane2::MoveItem(item, r, {Korvane2::MoveTarget::Kind::SingleEnd, {}, 0}) ==
                    Korvane2::MoveOutcome::Moved;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::unloadAllForms();
        clearMenus();
        frmToolbar &tb = build({"BMENU001.BTN", "BMENU101.BTN", "BMENU999.BTN"});
        ASSERT_TRUE(c.append(tb, x));
        tb.DoSingleButtons();
        EXPECT_EQ(files(QStringLiteral("*.btn")),
                  (QStringList{"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN", "BMENU004.BTN"}));
        EXPECT_EQ(titles(), (QStringList{"A", "B", "C", "X"}));
        ASSERT_TRUE(c.append(tb, y));
        tb.DoSingleButtons();
        EXPECT_EQ(files(QStringLiteral("*.btn")).last(), QStringLiteral("BMENU005.BTN"));
        EXPECT_EQ(titles(), (QStringList{"A", "B", "C", "X", "Y"}));
    }
}

TEST_F(SingleButtonRewrite, MoreButtonsThanTheNamesHoldAreRefusedSayingTheRoomLeft) {
    // The names hold three digits, and the strip's order is theirs: a drop
    // of more files than there are names left is refused whole, in one box
    // that says how many more fit, the limit, and that none was added.
    QStringList names;
    for (int n = 1; n <= 6; ++n)
        names << kv::menuFileName(n, kv::BtnExt);
    QStringList thousand;
    for (int n = 0; n < 1000; ++n)
        thousand << folder.path(QStringLiteral("docs/file%1.txt").arg(n));
    for (const bool atTheEnd : {true, false}) {
        SCOPED_TRACE(atTheEnd ? "after the last" : "in front of the third");
        platform::unloadAllForms();
        clearMenus();
        frmToolbar &tb = build(names);
        const QByteArray before = snapshot();
        ui.expectMsgBox(
            QStringLiteral("The toolbar has room for only 993 more single buttons: it holds at most "
                           "999 single buttons, so none of them was added."));
        tb.insertDroppedButtons(atTheEnd ? QString() : path(QStringLiteral("BMENU003.BTN")), thousand);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(kv::G().SingleButtonCount, 6);
    }
    {
        SCOPED_TRACE("999 buttons, one put in front of another");
        platform::unloadAllForms();
        clearMenus();
        for (int n = 1; n <= kv::MaxMenuFileNumber; ++n)
            folder.write(QStringLiteral("Menus/") + kv::menuFileName(n, kv::BtnExt),
                         kv::encodeRecord({QString::number(n), {}, {}}));
        frmToolbar &tb = toolbar();
        ASSERT_EQ(kv::G().SingleButtonCount, 999);
        const QByteArray before = snapshot();
        kv::G().ClipTitle = QStringLiteral("X");
        kv::G().ClipFileName = QStringLiteral("icon");
        ui.expectMsgBox(
            QStringLiteral("The toolbar holds at most 999 single buttons: no more can be added."));
        EXPECT_FALSE(tb.DeletePasteSB(path(QStringLiteral("BMENU101.BTN")), 1));
        EXPECT_EQ(snapshot(), before);
    }
}
