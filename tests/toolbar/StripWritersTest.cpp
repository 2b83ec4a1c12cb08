// Two copies of the program on one program folder: a write of the single
// buttons made from a strip built before the other copy changed them would
// undo that change. It is refused, told once, and the strip then shows the
// files as they are; the same command works on it, again and again.
#include "tests/toolbar/MenuModeFixture.h"

#include "app/Korvane2_edit.h"
#include "app/Korvane2_main.h"
#include "app/SingleButtonSet.h"
#include "tests/support/SecondCopy.h"
#include "toolbar/frmMinimize_host.h"

#include <QMap>
#include <functional>

using kv::MenuRecord;

namespace {

// Three buttons for the strip, with fields title, icon, command. Marker's icon makes it a
// separator, and it has no command.
const MenuRecord RunButton{QStringLiteral("Run"), QStringLiteral("run.png"), QStringLiteral("/bin/run")};
const MenuRecord MarkerButton{QStringLiteral("Marker"), QStringLiteral("MenuLineSeparator"), QString()};
const MenuRecord ThirdButton{QStringLiteral("Third"), QStringLiteral("third.png"),
                             QStringLiteral("/bin/third")};
// The menu file's records: a title record, then one item.
const MenuRecord ToolsTitle{QStringLiteral("Tools"), QString(), QString()};
const MenuRecord EditorItem{QStringLiteral("Editor"), QStringLiteral("ed.png"), QStringLiteral("/bin/ed")};

// Inserts added, in order, at target's place. For example, {Marker, Third, Run} with target Marker
// and {one, two} gives {one, two, Marker, Third, Run}. The target must be in the list.
QStringList inFrontOf(QStringList titles, const QString &target, const QStringList &added) {
    const qsizetype at = titles.indexOf(target);
    for (qsizetype i = 0; i < added.size(); ++i)
        titles.insert(at + i, added[i]);
    return titles;
}

} // namespace

class StripWriters : public kvtest::MenuModeFixture {
  protected:
    // Each test gets the program host. The destructor clears the edit and start hosts so no later
    // test uses them.
    StripWriters() { kvtoolbar::installProgramHost(); }
    ~StripWriters() override {
        Korvane2::setEditHost(nullptr);
        Korvane2::setStartHost(nullptr);
    }

    /// Run, Marker and Third on the strip, and a menu holding Editor.
    frmToolbar &start() {
        // Forms and files are reset so every command starts from the same three files.
        platform::unloadAllForms();
        clearMenus();
        int n = 0;
        for (const MenuRecord &r : {RunButton, MarkerButton, ThirdButton})
            single(kv::menuFileName(++n, kv::BtnExt), r.FileTitle, r.FileName, r.FileExe);
        frmToolbar &tb = build(1);
        // Written after the build, with the title record first and Editor as record 2.
        EXPECT_TRUE(kv::writeRecords(menuFile(), {ToolsTitle, EditorItem}));
        return tb;
    }
    QString menuFile() const { return folder.path(QStringLiteral("Menus/BMENU001.MNU")); }
    /// The buttons' titles as their files hold them, in the strip's order.
    QStringList fileTitles() const {
        QStringList out;
        // The title comes from each file's first record.
        for (const QString &name : files(QStringLiteral("*.btn")))
            out << record1(name).FileTitle;
        return out;
    }
    static QStringList stripTitles(const frmToolbar &tb) {
        // Slot 0 is unused: the strip's buttons occupy slots 1..SingleButtonCount.
        return tb.SingleButtonTitle.mid(1, kv::G().SingleButtonCount);
    }
    QMap<QString, QByteArray> snapshot() const {
        // Every file under Menus, name to bytes. Two snapshots are equal only if no file was
        // added, removed, renamed or changed.
        QMap<QString, QByteArray> out;
        for (const QString &name : files(QStringLiteral("*")))
            out[name] = folder.read(QStringLiteral("Menus/") + name);
        return out;
    }
    static int numberOf(const frmToolbar &tb, const QString &title) {
        // Searches only up to the current count, so the index equals the button number. Titles
        // left in slots past the count are not found, and an absent title gives -1.
        return int(tb.SingleButtonTitle.mid(0, kv::G().SingleButtonCount + 1).indexOf(title));
    }
    /// The context item: the strip's button titled `title`.
    static void pointAtButton(const frmToolbar &tb, const QString &title) {
        const int n = numberOf(tb, title);
        // On failure this ASSERT leaves only this helper; the caller goes on.
        ASSERT_GT(n, 0) << title.toStdString();
        // The button's title, icon and command, the single buttons' key, its file, and record 1.
        kv::setContextItem({tb.SingleButtonTitle[n], tb.SingleButtonIcon[n], tb.SingleButtonExe[n],
                            QStringLiteral("SingleButtons"), tb.SingleButtonFile[n], 1});
    }
    /// An item drag of the context item carrying `item`, released over the
    /// strip's button titled `onto` ("" for right of the last one).
    static void dragOnto(frmToolbar &tb, const MenuRecord &item, const QString &onto, int16_t shift) {
        kv::Globals &g = kv::G();
        g.ClipTitle = item.FileTitle;
        g.ClipFileName = item.FileName;
        g.ClipFileExe = item.FileExe;
        g.ItemDragActive = kv::True;
        // An empty onto means the drop lands right of the last button; n stays 0 for that.
        const int n = onto.isEmpty() ? 0 : numberOf(tb, onto);
        if (n < 0) {
            ADD_FAILURE() << "no button " << onto.toStdString();
            return;
        }
        // The middle of the target cell, or 40 twips past the last button's right edge.
        const double x = n > 0 ? (tb.SingleButtonLeft[n] + tb.SingleButtonRight[n]) / 2.0
                               : tb.SingleButtonRight[g.SingleButtonCount] + 40.0;
        // The drop point in screen pixels: the toolbar's left plus the strip's left plus x, at the
        // toolbar's vertical middle.
        tb.CursorPoint = {platform::twipsToPxX(tb.Left() + tb.picSingleButton->Left() + x),
                          platform::twipsToPxY(tb.Top() + tb.Height() / 2)};
        tb.DoItemDrag(shift);
    }
    /// Two documents dropped from another program.
    QStringList dropped() const {
        QStringList paths;
        // Each call rewrites the same two files and returns their full paths; their buttons are
        // expected to be titled "one" and "two".
        for (const QString &name : {QStringLiteral("docs/one.txt"), QStringLiteral("docs/two.txt")}) {
            folder.write(name, "text");
            paths << folder.path(name);
        }
        return paths;
    }

    /// A command of this copy on the strip's button titled `target`, and
    /// the titles it leaves when it goes through.
    struct Command {
        // The label SCOPED_TRACE shows for this command.
        const char *name;
        // Performs the command against the strip's button titled target.
        std::function<void(StripWriters &, frmToolbar &, const QString &target)> run;
        // Maps the titles before the command to those the files and strip must hold after it.
        std::function<QStringList(const QStringList &, const QString &target)> after;
    };
    static QList<Command> commands() {
        // Copied into the paste lambda, which fills the clipboard fields from it.
        const MenuRecord pasted{QStringLiteral("Pasted"), QStringLiteral("p.png"), QStringLiteral("/bin/p")};
        return {
            {"delete",
             [](StripWriters &, frmToolbar &tb, const QString &t) {
                 pointAtButton(tb, t);
                 Korvane2::DeleteItem(-1);
             },
             [](QStringList titles, const QString &t) {
                 titles.removeOne(t);
                 return titles;
             }},
            {"paste in front",
             [pasted](StripWriters &, frmToolbar &tb, const QString &t) {
                 kv::Globals &g = kv::G();
                 g.ClipTitle = pasted.FileTitle;
                 g.ClipFileName = pasted.FileName;
                 g.ClipFileExe = pasted.FileExe;
                 pointAtButton(tb, t);
                 Korvane2::PasteItem();
             },
             [](const QStringList &titles, const QString &t) { return inFrontOf(titles, t, {"Pasted"}); }},
            {"two files dropped in front",
             [](StripWriters &self, frmToolbar &tb, const QString &t) {
                 // The target's file is the insertion point; value() gives an empty path if the
                 // title is not on the strip.
                 tb.insertDroppedButtons(tb.SingleButtonFile.value(numberOf(tb, t)), self.dropped());
             },
             [](const QStringList &titles, const QString &t) {
                 return inFrontOf(titles, t, {"one", "two"});
             }},
            {"two files dropped after the last",
             [](StripWriters &self, frmToolbar &tb, const QString &) {
                 // No file given: the dropped buttons go after the last one.
                 tb.insertDroppedButtons({}, self.dropped());
             },
             [](const QStringList &titles, const QString &) {
                 return titles + QStringList{"one", "two"};
             }},
            {"Third moved in front",
             [](StripWriters &, frmToolbar &tb, const QString &t) {
                 pointAtButton(tb, QStringLiteral("Third"));
                 // Shift 0 moves Third, so its old place is removed.
                 dragOnto(tb, ThirdButton, t, 0);
             },
             [](QStringList titles, const QString &t) {
                 titles.removeOne(QStringLiteral("Third"));
                 return inFrontOf(titles, t, {"Third"});
             }},
            {"Third copied in front",
             [](StripWriters &, frmToolbar &tb, const QString &t) {
                 pointAtButton(tb, QStringLiteral("Third"));
                 // Shift 2 copies Third, so the original stays.
                 dragOnto(tb, ThirdButton, t, 2);
             },
             [](const QStringList &titles, const QString &t) { return inFrontOf(titles, t, {"Third"}); }},
            {"a menu item copied after the last",
             [](StripWriters &self, frmToolbar &tb, const QString &) {
                 // The context item is Editor in the menu file under key "F2" as record 2, not a
                 // strip button.
                 kv::setContextItem({EditorItem.FileTitle, EditorItem.FileName, EditorItem.FileExe,
                                     QStringLiteral("F2"), self.menuFile(), 2});
                 dragOnto(tb, EditorItem, {}, 2);
             },
             [](const QStringList &titles, const QString &) { return titles + QStringList{"Editor"}; }},
            {"moved onto the menu's button",
             [](StripWriters &self, frmToolbar &tb, const QString &t) {
                 pointAtButton(tb, t);
                 const int n = numberOf(tb, t);
                 kv::Globals &g = kv::G();
                 // The carried item is the target button itself.
                 g.ClipTitle = tb.SingleButtonTitle[n];
                 g.ClipFileName = tb.SingleButtonIcon[n];
                 g.ClipFileExe = tb.SingleButtonExe[n];
                 g.ItemDragActive = kv::True;
                 // Menu button 2 must be the menu file written by start(), or the drop would land
                 // elsewhere.
                 ASSERT_EQ(tb.lblButton[2].Tag, self.menuFile());
                 tb.CurButton = 2;
                 int16_t shift = 0;
                 tb.DoButtonDrag(shift);
                 // Reset so no later command sees an item drag still active.
                 g.ItemDragActive = kv::False;
             },
             [](QStringList titles, const QString &t) {
                 titles.removeOne(t);
                 return titles;
             }},
        };
    }
};

TEST_F(StripWriters, AStripBuiltBeforeTheOtherCopyMovedAButtonWritesNothingThenWorksOnTheFiles) {
    for (const Command &c : commands()) {
        SCOPED_TRACE(c.name);
        frmToolbar &tb = start();
        ASSERT_EQ(stripTitles(tb), (QStringList{"Run", "Marker", "Third"}));
        // The other copy moves Run to its strip's end; this one still shows
        // Run, Marker, Third.
        ASSERT_TRUE(kvtest::SecondCopy::movesToTheEnd(QStringLiteral("Run")));
        const QStringList theirs{"Marker", "Third", "Run"};
        // The files now hold the other copy's order, while this strip still shows the old one.
        ASSERT_EQ(fileTitles(), theirs);
        const auto written = snapshot();

        // Told once, with the strip already showing the files as they are.
        ui.expectMsgBox(Korvane2::SingleButtonsChangedMessage).whileShown([&] {
            EXPECT_EQ(stripTitles(tb), theirs);
        });
        // The first run meets the stale strip: it must write nothing and only refresh.
        c.run(*this, tb, QStringLiteral("Marker"));
        EXPECT_EQ(ui.shownBoxes.size(), 1);
        EXPECT_EQ(snapshot(), written);
        EXPECT_EQ(stripTitles(tb), theirs);

        // The same command on the strip as it is now, twice in a row.
        QStringList expected = theirs;
        // Marker, then Run, each applied to the files as the previous run left them. For delete:
        // {Marker, Third, Run} becomes {Third, Run}, then {Third}.
        for (const QString &target : {QStringLiteral("Marker"), QStringLiteral("Run")}) {
            expected = c.after(expected, target);
            c.run(*this, tb, target);
            EXPECT_EQ(fileTitles(), expected) << target.toStdString();
            EXPECT_EQ(stripTitles(tb), expected) << target.toStdString();
        }
        // Still the single box from the stale run; later runs show none.
        EXPECT_EQ(ui.shownBoxes.size(), 1);
        // Cleared so the next command's single box is counted from zero.
        ui.shownBoxes.clear();
    }
}

TEST_F(StripWriters, ADeleteFromAnOlderStripNeitherBringsBackADeletedButtonNorUndoesATitle) {
    struct Case {
        const char *name;
        std::function<bool()> theirs;
        QStringList files; // after their change
    };
    // One case deletes Third and one retitles it; neither change may be undone by this copy's
    // stale strip.
    const Case cases[] = {
        {"they deleted Third",
         [] { return kvtest::SecondCopy::deletes(QStringLiteral("Third")); },
         {"Run", "Marker"}},
        {"they retitled Third",
         [] { return kvtest::SecondCopy::retitles(QStringLiteral("Third"), "Fourth"); },
         {"Run", "Marker", "Fourth"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frmToolbar &tb = start();
        ASSERT_TRUE(c.theirs());
        ASSERT_EQ(fileTitles(), c.files);
        const auto written = snapshot();
        ui.expectMsgBox(Korvane2::SingleButtonsChangedMessage);
        pointAtButton(tb, QStringLiteral("Marker"));
        // Against the stale strip: no byte written, and the strip refreshed to the files.
        Korvane2::DeleteItem(-1);
        EXPECT_EQ(snapshot(), written);
        EXPECT_EQ(stripTitles(tb), c.files);
        // On the strip as it is now.
        pointAtButton(tb, QStringLiteral("Marker"));
        // Now on the refreshed strip: only Marker goes. Third does not return, and Fourth keeps
        // its title.
        Korvane2::DeleteItem(-1);
        QStringList rest = c.files;
        rest.removeOne(QStringLiteral("Marker"));
        EXPECT_EQ(fileTitles(), rest);
    }
}

TEST_F(StripWriters, AButtonTheStripCouldNotReadStaysWhenItCanBeReadLater) {
    // Marker could not be read when the strip was built, so the strip
    // shows no button for it; a rewrite after it can be read again leaves
    // it as it is and under its name.
    platform::unloadAllForms();
    clearMenus();
    int n = 0;
    for (const MenuRecord &r : {RunButton, MarkerButton, ThirdButton})
        single(kv::menuFileName(++n, kv::BtnExt), r.FileTitle, r.FileName, r.FileExe);
    // Reads of Marker's file fail during this build only; the hook is cleared right after.
    platform::fs::setFailureHook([](platform::fs::Op op, const QString &p) {
        return op == platform::fs::Op::Read && p.endsWith(QLatin1String("BMENU002.BTN"));
    });
    frmToolbar &tb = build(1);
    platform::fs::clearFailureHook();
    ASSERT_EQ(stripTitles(tb), (QStringList{"Run", "Third"}));
    // Marker's bytes before the rewrite, to prove the rewrite leaves that file untouched.
    const QByteArray marker = folder.read(QStringLiteral("Menus/BMENU002.BTN"));
    pointAtButton(tb, QStringLiteral("Run"));
    Korvane2::DeleteItem(-1);
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.BTN")), marker);
    // Run is gone; Third and Marker remain, with Third listed first.
    EXPECT_EQ(fileTitles(), (QStringList{"Third", "Marker"}));
}
