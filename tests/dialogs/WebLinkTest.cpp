#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "app/SingleButtonSet.h"
#include "app/WebLinkRequest.h"
#include "dialogs/InstallDialogs.h"
#include "dialogs/frmURL.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/MenuFiles.h"
#include "tests/support/MenusLockWatch.h"
#include "tests/support/ScriptedUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

using kv::MenuRecord;
using kv::WebLinkRequest;
using kvtest::ProgramFolder;
using kvtest::RecordingHost;
using Target = kv::WebLinkRequest::Target;
namespace fs = platform::fs;

namespace {

// Runs each step in turn, from the event loop of the dialog's modal run,
// once the dialog is shown (again). Steps left over mean that it was not.
class DialogScript {
  public:
    using Step = std::function<void(frmURL &)>;
    explicit DialogScript(std::deque<Step> steps) : m_steps(std::move(steps)) { post(); }
    bool done() const { return m_steps.empty(); }

  private:
    void post() {
        QTimer::singleShot(0, [this] { poll(); });
    }
    void poll() {
        auto *dialog = qobject_cast<frmURL *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            // A bound on the turns of the event loop, not a time: the
            // dialog comes back within the same pass, or never.
            if (++m_turns < 1000)
                post();
            return;
        }
        m_turns = 0;
        const Step step = m_steps.front();
        m_steps.pop_front();
        step(*dialog);
        if (!m_steps.empty())
            post();
    }
    std::deque<Step> m_steps;
    int m_turns = 0;
};

// What the drop path shows for a file that could not be written; the
// test hook's failure reads as an input/output error.
QString cannotWrite(const QString &file) {
    return QStringLiteral("Error: Path/File access error - 75\r\nFile \"%1\": Input/output error.").arg(file);
}

const MenuRecord Item{QStringLiteral("Item"), QString(), QStringLiteral("/bin/item")};

TEST(WebLinkAddress, OnlyTheFirstLineOfAnHttpOrHttpsAddressIsKept) {
    const struct {
        const char *text, *address;
    } cases[] = {
        {"http://example.org/a", "http://example.org/a"},
        {"  HTTPS://example.org  ", "HTTPS://example.org"},
        {"http://example.org/a\r\nrm -rf ~", "http://example.org/a"},
        {"ftp://example.org", ""},
        {"http://", ""},
        {"javascript:alert(1)", ""},
        {"example.org", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frmURL::validAddress(QString::fromLatin1(c.text)), QString::fromLatin1(c.address))
            << c.text;
}

class WebLink : public ::testing::Test {
  protected:
    WebLinkRequest request(Target target) const {
        WebLinkRequest r;
        r.target = target;
        r.title = QStringLiteral("  Example  ");
        r.address = QStringLiteral("https://example.org/");
        return r;
    }
    ProgramFolder folder;
    RecordingHost host;
};

TEST_F(WebLink, AMenuButtonsLinkIsAppendedAfterItsLastWholeRecord) {
    // A damaged file: two records and part of a third.
    folder.write(QStringLiteral("Menus/BMENU003.MNU"), kvtest::records({Item, Item}) + QByteArray(100, 'x'));
    WebLinkRequest r = request(Target::MenuButton);
    r.file = folder.path(QStringLiteral("Menus/bmenu003.mnu")); // found ignoring case
    r.buttonNumber = 3;
    frmURL dialog(r);
    EXPECT_TRUE(dialog.UpdateToolbar());
    const QVector<MenuRecord> stored = kv::readRecords(folder.path(QStringLiteral("Menus/BMENU003.MNU")));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[2].FileTitle, QStringLiteral("Example"));
    EXPECT_EQ(stored[2].FileName, QStringLiteral("http"));
    EXPECT_EQ(stored[2].FileExe, QStringLiteral("https://example.org/"));
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("ShowToolbar"), QStringLiteral("RefreshMenu F3")}));
}

TEST_F(WebLink, ALinkIsStoredUnderTheFoldersLockFromWhatItReadsToItsWrite) {
    struct Case {
        const char *name;
        Target target;
        QString file;
        QString written;
    };
    const Case cases[] = {
        {"appended to a menu", Target::MenuButton, folder.path(QStringLiteral("Menus/BMENU003.MNU")),
         QStringLiteral("BMENU003.MNU")},
        {"a new single button", Target::NewSingleButton, kv::G().MenusDir, QStringLiteral("BMENU002.BTN")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(QStringLiteral("Menus/BMENU003.MNU"), kvtest::records({Item}));
        folder.write(QStringLiteral("Menus/BMENU001.BTN"), kvtest::records({Item}));
        WebLinkRequest r = request(c.target);
        r.file = c.file;
        r.buttonNumber = 3;
        frmURL dialog(r);
        kvtest::MenusLockWatch watch(kv::G().MenusDir, {c.written});
        EXPECT_TRUE(dialog.UpdateToolbar());
        EXPECT_TRUE(watch.lockedFromReadToWrite());
    }
}

TEST_F(WebLink, AFullMenuIsRefusedNamingItAndNothingIsWritten) {
    // Dropped on its menu button or into the open menu. A menu as full as a menu can number: its title record
    // and 4999 items.
    QVector<MenuRecord> full(kv::MaxRecords, Item);
    full[0] = MenuRecord{QStringLiteral("Big"), QString(), QString()};
    QByteArray bytes;
    for (const MenuRecord &r : full)
        bytes += kv::encodeRecord(r);
    for (const Target target : {Target::MenuButton, Target::MenuItem}) {
        SCOPED_TRACE(int(target));
        folder.write(QStringLiteral("Menus/BMENU002.MNU"), bytes);
        host.calls.clear();
        WebLinkRequest r = request(target);
        r.file = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
        r.buttonNumber = 2;
        r.contextKey = QStringLiteral("F2");
        r.record = 3;
        frmURL dialog(r);
        {
            kvtest::ScriptedUi ui;
            ui.expectMsgBox(QStringLiteral("The menu \"Big\" is full: a menu holds at most 4999 items, so "
                                           "nothing more can be added to it."));
            dialog.UpdateToolbar();
        }
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), bytes);
        EXPECT_FALSE(host.calls.contains(QStringLiteral("RefreshMenu F2")));
    }
}

TEST_F(WebLink, ANewSingleButtonTakesAFreeNumberAndOverwritesNothing) {
    folder.write(QStringLiteral("Menus/BMENU001.BTN"), kvtest::records({Item}));
    folder.write(QStringLiteral("Menus/bmenu003.btn"), kvtest::records({Item}));
    kv::G().SingleButtonCount = 1; // out of step with the files
    WebLinkRequest r = request(Target::NewSingleButton);
    r.file = kv::G().MenusDir;
    kv::setPendingWebLink(r);
    // The toolbar's drop work, storing without the dialog.
    kvdialogs::installDialogs();
    EXPECT_EQ(frmToolbar::webLinkDialog()(false), QStringLiteral("SingleButtons"));
    EXPECT_EQ(kv::readRecords(folder.path(QStringLiteral("Menus/bmenu003.btn"))).value(0).FileTitle,
              Item.FileTitle);
    const QVector<MenuRecord> added = kv::readRecords(folder.path(QStringLiteral("Menus/BMENU004.BTN")));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].FileExe, QStringLiteral("https://example.org/"));
    EXPECT_EQ(frmToolbar::webLinkDialog()(false), QString()); // nothing waits any more
}

TEST_F(WebLink, ANewSingleButtonPastTheLastNumberWritesTheSetAnewWithItAtTheEnd) {
    // The last name is taken: a thousandth name would sort among the first
    // ones, so the set is written anew from BMENU001.BTN with the link at
    // its end; the next link takes the free number after it.
    folder.write(QStringLiteral("Menus/BMENU999.BTN"), kvtest::records({Item}));
    kvdialogs::installDialogs();
    kvtest::ScriptedUi ui; // no box
    for (int drop = 1; drop <= 2; ++drop) {
        WebLinkRequest r = request(Target::NewSingleButton);
        r.file = kv::G().MenusDir;
        kv::setPendingWebLink(r);
        EXPECT_EQ(frmToolbar::webLinkDialog()(false), QStringLiteral("SingleButtons"));
    }
    const QStringList names = fs::list(kv::G().MenusDir, QStringLiteral("*.btn"));
    ASSERT_EQ(names, (QStringList{"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"}));
    EXPECT_EQ(kv::readRecords(folder.path(QStringLiteral("Menus/BMENU001.BTN"))).value(0).FileTitle,
              Item.FileTitle);
    for (const QString &name : names.mid(1))
        EXPECT_EQ(kv::readRecords(fs::join(kv::G().MenusDir, name)).value(0).FileExe,
                  QStringLiteral("https://example.org/"));
}

TEST_F(WebLink, AMenuItemLinkGoesWhereTheDropWasNotWhereTheContextPointsLater) {
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), kvtest::records({Item, Item, Item}));
    folder.write(QStringLiteral("Menus/BMENU005.MNU"), kvtest::records({Item, Item}));
    WebLinkRequest r = request(Target::MenuItem);
    r.contextKey = QStringLiteral("F2");
    r.file = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
    r.record = 3;
    kv::setPendingWebLink(r);
    // A pop-up command on another menu between the drop and the tick.
    kv::Globals &g = kv::G();
    g.ContextKey = QStringLiteral("F5");
    g.ContextFile = folder.path(QStringLiteral("Menus/BMENU005.MNU"));
    g.ContextRecord = 2;
    g.OptionString[17] = u'1'; // stored without the dialog
    kvdialogs::finishWebLink();
    QCoreApplication::sendPostedEvents(); // finished from the event loop, after the tick
    EXPECT_FALSE(kv::hasPendingWebLink());
    EXPECT_EQ(kv::readRecords(folder.path(QStringLiteral("Menus/BMENU005.MNU"))).size(), 2);
    const QVector<MenuRecord> target = kv::readRecords(folder.path(QStringLiteral("Menus/BMENU002.MNU")));
    ASSERT_EQ(target.size(), 4);
    EXPECT_EQ(target[2].FileExe, QStringLiteral("https://example.org/"));
}

TEST_F(WebLink, ALinkOnAListedItemGoesInFrontOfTheEntryThatListedIt) {
    // Dropped on /data/f.txt, listed by the entry "Txt" at record 3; before
    // the link is stored, record 3 may have become another entry: another
    // folder's, or one of the same folder that lists f.txt too.
    const MenuRecord txt{QStringLiteral("Txt"), QString(), QStringLiteral("/data/*.txt")},
        other{QStringLiteral("Other"), QString(), QStringLiteral("/other/*.*")},
        all{QStringLiteral("All"), QString(), QStringLiteral("/data/*.*")};
    kv::G().OptionString[17] = u'1'; // stored without the dialog
    for (const MenuRecord &entry : {txt, other, all}) {
        SCOPED_TRACE(entry.FileTitle.toStdString());
        folder.write(QStringLiteral("Menus/BMENU002.MNU"), kvtest::records({Item, Item, entry}));
        const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
        WebLinkRequest r = request(Target::MenuItem);
        r.contextKey = QStringLiteral("F2");
        r.file = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
        r.record = int16_t(kv::ListedItemBase + 3);
        r.entry = txt;
        kv::setPendingWebLink(r);
        kvtest::ScriptedUi ui;
        const bool same = entry.FileTitle == txt.FileTitle;
        if (!same)
            ui.expectMsgBox(Korvane2::ModifyMismatchMessage);
        kvdialogs::finishWebLink();
        QCoreApplication::sendPostedEvents();
        const QVector<MenuRecord> stored = kv::readRecords(folder.path(QStringLiteral("Menus/BMENU002.MNU")));
        if (!same) {
            EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
        } else {
            ASSERT_EQ(stored.size(), 4);
            EXPECT_EQ(stored[2].FileExe, QStringLiteral("https://example.org/"));
            EXPECT_EQ(stored[3].FileExe, QStringLiteral("/data/*.txt"));
        }
    }
}

TEST_F(WebLink, TheDialogShowsAfterTheTickAndOkStoresWhatTheBoxesHold) {
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), kvtest::records({Item}));
    WebLinkRequest r = request(Target::MenuButton);
    r.file = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
    r.buttonNumber = 2;
    kv::setPendingWebLink(r);
    kvdialogs::finishWebLink(); // the tick: nothing modal inside it
    EXPECT_EQ(kv::readRecords(r.file).size(), 1);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<frmURL *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->txtTitle->text(), QStringLiteral("Example"));
        dialog->txtAddress->setText(QStringLiteral("not an address"));
        {
            kvtest::ScriptedUi ui;
            ui.expectMsgBox(QStringLiteral(
                "This is not a web address. Enter an address that begins with http:// or https://."));
            dialog->cmdOK_Click(); // refused: the dialog stays
        }
        EXPECT_TRUE(dialog->isVisible());
        dialog->txtTitle->clear();
        dialog->txtAddress->setText(QStringLiteral("http://example.org/b"));
        dialog->cmdOK_Click();
    });
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    ASSERT_TRUE(shown);
    const QVector<MenuRecord> stored = kv::readRecords(r.file);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].FileTitle, QString());
    EXPECT_EQ(stored[1].FileExe, QStringLiteral("http://example.org/b"));
}

TEST_F(WebLink, CancelStoresNothingAndTheTickBoxStillSetsTheOption) {
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), kvtest::records({Item}));
    WebLinkRequest r = request(Target::MenuButton);
    r.file = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
    kv::G().ClipTitle = QStringLiteral("waiting");
    frmURL dialog(r);
    dialog.Check1->setChecked(true);
    dialog.Check1_Click();
    dialog.cmdCancel_Click();
    EXPECT_EQ(kv::G().OptionString.at(17), u'1');
    EXPECT_TRUE(kv::G().ClipTitle.isEmpty());
    EXPECT_EQ(kv::readRecords(r.file).size(), 1);
}

TEST_F(WebLink, ALinkThatCannotBeStoredIsToldOnceAndTheDialogComesBackWithWhatWasTyped) {
    // Appended to a menu button, in front of a menu item, or of a single
    // button on the real toolbar: the failure is told in one box a try; the
    // dialog comes back with what was typed; once the folder can be written,
    // OK stores it and closes the dialog.
    const QString menuFile = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
    const QString singleFile = folder.path(QStringLiteral("Menus/BMENU002.BTN"));
    const MenuRecord first{QStringLiteral("First"), QString(), QStringLiteral("/bin/first")},
        second{QStringLiteral("Second"), QString(), QStringLiteral("/bin/second")};
    folder.write(QStringLiteral("Menus/BMENU001.BTN"), kvtest::records({first}));
    folder.write(QStringLiteral("Menus/BMENU002.BTN"), kvtest::records({second}));
    kvtest::plainIconSource();
    const auto restore = qScopeGuard([samples = frmToolbar::sampleEntriesWriter()] {
        platform::unloadAllForms();
        frmToolbar::sampleEntriesWriter() = samples;
        fs::clearFailureHook();
    });
    frmToolbar::sampleEntriesWriter() = [] {};
    kv::G().OptionString = QString(32, u'0');
    kv::G().OptionString[1] = u'1'; // not a first start
    frmToolbar &toolbar = platform::form<frmToolbar>();
    ASSERT_EQ(toolbar.SingleButtonFile.value(2), singleFile);
    host.onDeletePasteSB = [&](const QString &file, int16_t op) { return toolbar.DeletePasteSB(file, op); };

    struct Case {
        const char *name;
        Target target;
        QString told;                        // the paste's box
        std::function<QStringList()> titles; // where the link goes, in order
        QStringList stored;                  // those titles once it is stored
        QString refresh;                     // asked once, after the link is stored
    };
    const auto singleTitles = [] {
        QStringList out;
        for (const QString &name : fs::list(kv::G().MenusDir, QStringLiteral("*.btn")))
            out << kv::readRecord(fs::join(kv::G().MenusDir, name), 1).value_or(MenuRecord{}).FileTitle;
        return out;
    };
    const Case cases[] = {
        {"appended to a menu button", Target::MenuButton, cannotWrite(menuFile),
         [&] { return kvtest::titlesOf(menuFile); }, QStringList{"Item", "Item", "Typed"},
         QStringLiteral("RefreshMenu F2")},
        {"in front of a menu item", Target::MenuItem,
         QStringLiteral("Path/File access error\r\nFile \"%1\": Input/output error.").arg(menuFile),
         [&] { return kvtest::titlesOf(menuFile); }, QStringList{"Item", "Typed", "Item"},
         QStringLiteral("RefreshMenu F2")},
        // The set is written anew from its first button on.
        {"in front of a single button", Target::SingleButton,
         cannotWrite(fs::join(kv::G().MenusDir, QStringLiteral("BMENU001.BTN"))), singleTitles,
         QStringList{"First", "Typed", "Second"}, QStringLiteral("DoSingleButtons")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(QStringLiteral("Menus/BMENU002.MNU"), kvtest::records({Item, Item}));
        host.calls.clear();
        const QStringList before = c.titles();
        WebLinkRequest r = request(c.target);
        r.contextKey = QStringLiteral("F2");
        r.file = c.target == Target::SingleButton ? singleFile : menuFile;
        r.record = c.target == Target::MenuItem ? 2 : 1;
        r.buttonNumber = 2;
        // A read-only menu folder.
        fs::setFailureHook([](fs::Op op, const QString &path) {
            return op == fs::Op::Write && path.startsWith(kv::G().MenusDir);
        });
        kvtest::ScriptedUi ui;
        const auto failingOk = [&](frmURL &dialog) {
            EXPECT_EQ(dialog.txtTitle->text(), QStringLiteral("Typed"));
            EXPECT_EQ(dialog.txtAddress->text(), QStringLiteral("https://example.org/typed"));
            ui.expectMsgBox(c.told);
            dialog.cmdOK_Click();
        };
        kv::setPendingWebLink(r);
        kvdialogs::finishWebLink();
        DialogScript script({
            [&](frmURL &dialog) {
                dialog.txtTitle->setText(QStringLiteral("Typed"));
                dialog.txtAddress->setText(QStringLiteral("https://example.org/typed"));
                failingOk(dialog);
            },
            failingOk, // told again at every try, once
            [&](frmURL &dialog) {
                EXPECT_EQ(ui.shownBoxes.size(), 2);
                EXPECT_EQ(c.titles(), before); // nothing written
                EXPECT_EQ(host.count(c.refresh), c.target == Target::SingleButton ? 2 : 0);
                EXPECT_EQ(dialog.txtTitle->text(), QStringLiteral("Typed"));
                fs::clearFailureHook(); // the folder can be written again
                dialog.cmdOK_Click();
            },
        });
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        fs::clearFailureHook();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // closed
        EXPECT_EQ(ui.shownBoxes.size(), 2);
        EXPECT_EQ(c.titles(), c.stored);
        if (c.target != Target::SingleButton) {
            EXPECT_EQ(host.count(c.refresh), 1);
        } else {
            // Redrawn after each paste, and once more after the stored link.
            EXPECT_EQ(host.count(c.refresh), 4);
            EXPECT_TRUE(kv::G().ClipFileExe.isEmpty());
        }
    }
}

TEST_F(WebLink, ALinkTheTargetHasNoRoomForIsToldOnceAndTheDialogDoesNotComeBack) {
    // A strip whose files take every name, or a menu as full as a menu can
    // number: no other try could store the link, so after its box the
    // dialog is gone. After the last button, in front of a button, on a
    // menu button and in front of a menu item; twice each.
    for (int n = 1; n <= kv::MaxMenuFileNumber; ++n)
        folder.write(QStringLiteral("Menus/") + kv::menuFileName(n, kv::BtnExt), kvtest::records({Item}));
    QVector<MenuRecord> full(kv::MaxRecords, Item);
    full[0] = MenuRecord{QStringLiteral("Big"), QString(), QString()};
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), kvtest::records(full));
    const QByteArray menuBefore = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    // The toolbar's rewrite of the strip with the link in front of button 2.
    host.onDeletePasteSB = [](const QString &, int16_t) {
        return Korvane2::WriteSingleButtons(QVector<MenuRecord>(kv::MaxMenuFileNumber + 1, Item));
    };
    const QString stripFull =
        QStringLiteral("The toolbar holds at most 999 single buttons: no more can be added.");
    const QString menuFull = QStringLiteral(
        "The menu \"Big\" is full: a menu holds at most 4999 items, so nothing more can be added to it.");
    const struct {
        const char *name;
        Target target;
        QString told;
    } cases[] = {
        {"after the last button", Target::NewSingleButton, stripFull},
        {"in front of a button", Target::SingleButton, stripFull},
        {"on a menu button", Target::MenuButton, menuFull},
        {"in front of a menu item", Target::MenuItem, menuFull},
    };
    for (const auto &c : cases) {
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(testing::Message() << c.name << ", drop " << round);
            WebLinkRequest r = request(c.target);
            r.file = c.target == Target::NewSingleButton ? kv::G().MenusDir
                     : c.target == Target::SingleButton  ? folder.path(QStringLiteral("Menus/BMENU002.BTN"))
                                                         : folder.path(QStringLiteral("Menus/BMENU002.MNU"));
            r.contextKey =
                c.target == Target::SingleButton ? QStringLiteral("SingleButtons") : QStringLiteral("F2");
            r.record = 2;
            r.buttonNumber = 2;
            kv::setPendingWebLink(r);
            kvtest::ScriptedUi ui;
            bool cameBack = false;
            kvdialogs::finishWebLink();
            DialogScript script({
                [&](frmURL &dialog) {
                    dialog.txtTitle->setText(QStringLiteral("Typed"));
                    ui.expectMsgBox(c.told);
                    dialog.cmdOK_Click();
                    // Shown again, it would be there at the next turn.
                    QTimer::singleShot(0, [&] {
                        if (auto *again = qobject_cast<frmURL *>(QApplication::activeModalWidget())) {
                            cameBack = true;
                            again->cmdCancel_Click();
                        }
                    });
                },
            });
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
            EXPECT_FALSE(cameBack);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_EQ(ui.shownBoxes.size(), 1);
            EXPECT_EQ(fs::list(kv::G().MenusDir, QStringLiteral("*.btn")).size(), kv::MaxMenuFileNumber);
            EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), menuBefore);
        }
    }
}

TEST_F(WebLink, ALinkStoredWithoutTheDialogThatCannotBeWrittenIsTold) {
    struct Case {
        const char *what;
        Target target;
        QString file;    // the request's file
        QString written; // the file whose write fails and is named
    };
    const Case cases[] = {
        {"appended to a menu", Target::MenuButton, folder.path(QStringLiteral("Menus/BMENU003.MNU")),
         folder.path(QStringLiteral("Menus/BMENU003.MNU"))},
        {"a new single button", Target::NewSingleButton, kv::G().MenusDir,
         fs::join(kv::G().MenusDir, QStringLiteral("BMENU002.BTN"))},
    };
    folder.write(QStringLiteral("Menus/BMENU003.MNU"), kvtest::records({Item}));
    folder.write(QStringLiteral("Menus/BMENU001.BTN"), kvtest::records({Item}));
    fs::setFailureHook([](fs::Op op, const QString &) { return op == fs::Op::Write; });
    kvdialogs::installDialogs();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Dropped twice: each drop that is lost is told.
        for (int drop = 1; drop <= 2; ++drop) {
            WebLinkRequest r = request(c.target);
            r.file = c.file;
            r.buttonNumber = 3;
            kv::setPendingWebLink(r);
            kvtest::ScriptedUi ui;
            ui.expectMsgBox(cannotWrite(c.written));
            EXPECT_EQ(frmToolbar::webLinkDialog()(false), QString());
        }
    }
    fs::clearFailureHook();
    EXPECT_EQ(kv::readRecords(folder.path(QStringLiteral("Menus/BMENU003.MNU"))).size(), 1);
    EXPECT_FALSE(folder.exists(QStringLiteral("Menus/BMENU002.BTN")));
    EXPECT_FALSE(host.calls.contains(QStringLiteral("RefreshMenu F3")));
}

} // namespace
