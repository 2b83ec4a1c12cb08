// The item pop-up over an item a menu listed from a folder entry, from the
// right click on the real menu window: the command acts on the entry that
// listed the item, as the menu's build read it, and on nothing else that
// another copy of the program has since put at its number.
#include "tests/menus/MenuFixture.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MinimizePort.h"
#include "app/WindowEntries.h"
#include "platform/InputCodes.h"
#include "tests/support/MenuFiles.h"
#include "tests/support/QuietEditHost.h"
#include "toolbar/frmMinimize_popup.h"

using kv::MenuRecord;
using kvtoolbar::ItemPopup;

namespace {

class ListedItemPopup : public kvtest::MenuFixture {
  protected:
    ListedItemPopup() {
        ItemPopup::Hooks &h = ItemPopup::hooks();
        h.ResetMenu = [] {};
        h.StopFocusTimer = [] {};
        // The toolbar builds the menu again at its next opening.
        h.RefreshMenu = [this](const QString &key) {
            refreshed << key;
            qmenu().Caches.clear();
        };
        kv::setMinimizePort(&popup);
        kv::setWindowEntry(QStringLiteral("frmProperties"),
                           [this] { opened << kv::G().ContextTitle + u'|' + kv::G().ContextFileExe; });
    }
    ~ListedItemPopup() override {
        kv::setMinimizePort(nullptr);
        ItemPopup::resetHooks();
        kv::clearWindowEntries();
    }

    /// The menu F2 as built from its file now.
    frmQMenu &build() {
        qmenu().Caches.clear();
        return open(QStringLiteral("F2"), file);
    }
    /// The item f.txt as the entry titled `entry` listed it; 0 when none.
    static int listedBy(frmQMenu &m, const QString &entry) {
        for (int i = 1; i <= m.ItemCount; ++i) {
            const int record = m.GetRecordNum(i);
            if (record > kv::ListedItemBase && m.GetExeName(i).endsWith(QLatin1String("/f.txt")) &&
                m.ListingEntry(record - kv::ListedItemBase).FileTitle == entry)
                return i;
        }
        return 0;
    }
    /// A right click with Ctrl on item i (the program's pop-up), choosing
    /// `caption` there; then the box `box` when one is expected.
    void choose(frmQMenu &m, int i, const QString &caption, const QString &box = {}) {
        ASSERT_GT(i, 0);
        const float y = float(m.Lbl[i].Top + m.Lbl[i].Height / 2);
        m.Form_MouseMove(0, 0, 50, y);
        ASSERT_EQ(m.HighlightedItem, i);
        ui.expectPopup(caption);
        if (!box.isEmpty())
            ui.expectMsgBox(box);
        m.Form_MouseUp(platform::button::Right, platform::shift::Ctrl, 50, y);
    }
    QStringList exes() const {
        QStringList out;
        for (const MenuRecord &r : kv::readRecords(file))
            out << r.FileExe;
        return out;
    }

    kvtest::QuietEditHost host;
    ItemPopup popup;
    QStringList refreshed, opened;
    QString docs;
    QString file;
    MenuRecord txt, all;
    const MenuRecord button{QStringLiteral("Button"), {}, {}};
    const MenuRecord a{QStringLiteral("A"), {}, QStringLiteral("/bin/a")};

    void SetUp() override {
        folder.write(QStringLiteral("docs/f.txt"), "f");
        folder.write(QStringLiteral("docs/g.doc"), "g");
        docs = folder.path(QStringLiteral("docs"));
        // Txt lists the folder's text files, All every file of it: f.txt
        // is shown twice, once by each.
        txt = {QStringLiteral("Txt"), {}, docs + QStringLiteral("/*.txt")};
        all = {QStringLiteral("All"), {}, docs + QStringLiteral("/*.*")};
        file = menu(QStringLiteral("BMENU002.MNU"), {a, txt, all});
    }
};

} // namespace

TEST_F(ListedItemPopup, ACommandOnAnItemWhoseEntryWasRemovedChangesNothing) {
    // Built once and left open; another copy of the program then removes
    // Txt, so the number f.txt carries from Txt names All, which lists
    // f.txt too.
    frmQMenu &m = build();
    const int i = listedBy(m, txt.FileTitle);
    ASSERT_GT(i, 0);
    ASSERT_EQ(m.GetRecordNum(i), kv::ListedItemBase + 3);
    ASSERT_TRUE(writeRaw(file, {button, a, all}));
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    kv::Globals &g = kv::G();
    for (const char *caption :
         {"Close Folder", "Folder Properties", "Paste Item", "Insert Menu Item", "Insert Separator"}) {
        SCOPED_TRACE(caption);
        g.ClipTitle = QStringLiteral("held");
        g.ClipFileName = QStringLiteral("held.png");
        g.ClipFileExe = QStringLiteral("/bin/held");
        choose(m, i, QString::fromLatin1(caption), Korvane2::ModifyMismatchMessage);
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
    }
    EXPECT_TRUE(refreshed.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ListedItemPopup, TheEntryThatListedTheItemIsTheOneActedOn) {
    // Close Folder switches off Txt's listing, never All's.
    frmQMenu &m = build();
    choose(m, listedBy(m, txt.FileTitle), QStringLiteral("Close Folder"));
    EXPECT_EQ(exes(), QStringList({"", a.FileExe, txt.FileExe + QStringLiteral(" /X"), all.FileExe}));
    EXPECT_EQ(refreshed, QStringList{"F2"});

    // Paste twice in a row, each time from the menu built after the paste
    // before: in front of Txt both times.
    ASSERT_TRUE(writeRaw(file, {button, a, txt, all}));
    kv::Globals &g = kv::G();
    g.ClipTitle = QStringLiteral("held");
    g.ClipFileName = QStringLiteral("held.png");
    g.ClipFileExe = QStringLiteral("/bin/held");
    for (int n = 1; n <= 2; ++n) {
        frmQMenu &again = build();
        const int i = listedBy(again, txt.FileTitle);
        ASSERT_GT(i, 0);
        EXPECT_EQ(again.GetRecordNum(i), kv::ListedItemBase + 2 + n);
        choose(again, i, QStringLiteral("Paste Item"));
    }
    EXPECT_EQ(kvtest::titlesOf(file), QStringList({"Button", "A", "held", "held", "Txt", "All"}));

    // Folder Properties shows the entry that listed the item.
    frmQMenu &last = build();
    choose(last, listedBy(last, all.FileTitle), QStringLiteral("Folder Properties"));
    EXPECT_EQ(opened, QStringList{all.FileTitle + u'|' + all.FileExe});
}
