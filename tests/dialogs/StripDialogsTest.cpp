// Two copies of the program on one program folder: a web link dropped on a
// strip built before the other copy changed its buttons, and an edit of a
// button opened from it, write nothing, are told once, and leave the strip
// showing the files as they are; the same command then works on it, twice
// in a row.
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/Korvane2_main.h"
#include "app/SingleButtonSet.h"
#include "app/WebLinkRequest.h"
#include "dialogs/InstallDialogs.h"
#include "dialogs/frmProperties.h"
#include "dialogs/frmURL.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SecondCopy.h"
#include "toolbar/frmMinimize_host.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMap>
#include <QScopeGuard>
#include <functional>
#include <gtest/gtest.h>

using kv::MenuRecord;
namespace fs = platform::fs;

namespace {

QStringList titlesInFront(QStringList titles, const QString &target, const QString &added) {
    titles.insert(titles.indexOf(target), added);
    return titles;
}

class StripDialogs : public ::testing::Test {
  protected:
    StripDialogs() {
        kvtest::plainIconSource();
        frmToolbar::sampleEntriesWriter() = [] {};
        kvtoolbar::installProgramHost();
        kvdialogs::installDialogs();
    }
    ~StripDialogs() override {
        platform::unloadAllForms();
        Korvane2::setEditHost(nullptr);
        Korvane2::setStartHost(nullptr);
        frmToolbar::sampleEntriesWriter() = nullptr;
        kvtoolbar::resetIconSource();
    }

    /// Run, Marker and Third on a toolbar built from them; links are stored
    /// without the dialog.
    frmToolbar &start() {
        platform::unloadAllForms();
        for (const QString &name : fs::list(kv::G().MenusDir, QStringLiteral("*")))
            fs::remove(fs::join(kv::G().MenusDir, name));
        int n = 0;
        for (const char *title : {"Run", "Marker", "Third"})
            folder.write(
                QStringLiteral("Menus/") + kv::menuFileName(++n, kv::BtnExt),
                kv::encodeRecord({QString::fromLatin1(title), QString(), QStringLiteral("/bin/true")}));
        kv::G().OptionString = QString(32, u'0');
        kv::G().OptionString[1] = u'1';  // not a first start
        kv::G().OptionString[17] = u'1'; // a dropped link is stored at once
        return platform::form<frmToolbar>();
    }
    QStringList fileTitles() const {
        QStringList out;
        for (const QString &name : fs::list(kv::G().MenusDir, QStringLiteral("*.btn")))
            out << kv::readRecord(fs::join(kv::G().MenusDir, name), 1).value_or(MenuRecord{}).FileTitle;
        return out;
    }
    static QStringList stripTitles(const frmToolbar &tb) {
        return tb.SingleButtonTitle.mid(1, kv::G().SingleButtonCount);
    }
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> out;
        for (const QString &name : fs::list(kv::G().MenusDir, QStringLiteral("*")))
            out[name] = folder.read(QStringLiteral("Menus/") + name);
        return out;
    }
    static QString fileOf(const frmToolbar &tb, const QString &title) {
        const qsizetype n = stripTitles(tb).indexOf(title) + 1;
        return n > 0 ? tb.SingleButtonFile[n] : QString();
    }
    /// A link dropped on the strip's button titled `target` ("" for after
    /// the last one), finished as the zone timer's tick finishes it.
    static void dropLink(const frmToolbar &tb, const QString &target) {
        kv::WebLinkRequest r;
        r.address = QStringLiteral("https://example.org/");
        r.title = QStringLiteral("Link");
        if (target.isEmpty()) {
            r.target = kv::WebLinkRequest::Target::NewSingleButton;
            r.file = kv::G().MenusDir;
        } else {
            r.target = kv::WebLinkRequest::Target::SingleButton;
            r.contextKey = QStringLiteral("SingleButtons");
            r.file = fileOf(tb, target);
            r.record = 1;
        }
        kv::setPendingWebLink(r);
        kvdialogs::finishWebLink();
        QCoreApplication::sendPostedEvents();
    }
    /// The Properties dialog opened on the strip's button titled `target`,
    /// its title changed to `to` and applied; closed again.
    static bool retitle(const frmToolbar &tb, const QString &target, const QString &to) {
        if (fileOf(tb, target).isEmpty()) {
            ADD_FAILURE() << "no button " << target.toStdString();
            return false;
        }
        frmProperties &p = kvtest::openPropertiesOn(fileOf(tb, target), 1, QStringLiteral("SingleButtons"));
        p.txtTitle->setText(to);
        const bool applied = p.cmdApply_Click();
        platform::unload<frmProperties>();
        return applied;
    }

    struct Command {
        const char *name;
        std::function<void(const frmToolbar &, const QString &target)> run;
        std::function<QStringList(const QStringList &, const QString &target)> after;
    };

    kvtest::ProgramFolder folder;
    kvtest::ScriptedUi ui;
};

} // namespace

TEST_F(StripDialogs, AStripBuiltBeforeTheOtherCopyMovedAButtonWritesNothingThenWorksOnTheFiles) {
    const Command commands[] = {
        {"a web link dropped in front", [](const frmToolbar &tb, const QString &t) { dropLink(tb, t); },
         [](const QStringList &titles, const QString &t) { return titlesInFront(titles, t, "Link"); }},
        {"a web link dropped after the last", [](const frmToolbar &tb, const QString &) { dropLink(tb, {}); },
         [](const QStringList &titles, const QString &) { return titles + QStringList{"Link"}; }},
        {"a button's title edited",
         [](const frmToolbar &tb, const QString &t) { retitle(tb, t, t + QStringLiteral(" edited")); },
         [](QStringList titles, const QString &t) {
             titles[titles.indexOf(t)] = t + QStringLiteral(" edited");
             return titles;
         }},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.name);
        frmToolbar &tb = start();
        ASSERT_EQ(stripTitles(tb), (QStringList{"Run", "Marker", "Third"}));
        ASSERT_TRUE(kvtest::SecondCopy::movesToTheEnd(QStringLiteral("Run")));
        const QStringList theirs{"Marker", "Third", "Run"};
        const auto written = snapshot();
        // Told once, with the strip already showing the files as they are.
        ui.expectMsgBox(Korvane2::SingleButtonsChangedMessage).whileShown([&] {
            EXPECT_EQ(stripTitles(tb), theirs);
        });
        c.run(tb, QStringLiteral("Marker"));
        EXPECT_EQ(ui.shownBoxes.size(), 1);
        EXPECT_EQ(snapshot(), written);
        EXPECT_EQ(stripTitles(tb), theirs);

        // The same command on the strip as it is now, twice in a row.
        QStringList expected = theirs;
        for (const QString &target : {QStringLiteral("Marker"), QStringLiteral("Run")}) {
            expected = c.after(expected, target);
            c.run(tb, target);
            EXPECT_EQ(fileTitles(), expected) << target.toStdString();
            EXPECT_EQ(stripTitles(tb), expected) << target.toStdString();
        }
        EXPECT_EQ(ui.shownBoxes.size(), 1);
        ui.shownBoxes.clear();
    }
}

TEST_F(StripDialogs, TheWebLinkDialogDoesNotComeBackForAButtonOfAStripThatChanged) {
    // The button the link was dropped on may be another one on the strip
    // as it is now: the link is not stored there when OK is pressed again.
    frmToolbar &tb = start();
    kv::G().OptionString[17] = u'0';
    ASSERT_TRUE(kvtest::SecondCopy::movesToTheEnd(QStringLiteral("Run")));
    const auto written = snapshot();
    kv::WebLinkRequest r;
    r.target = kv::WebLinkRequest::Target::SingleButton;
    r.address = QStringLiteral("https://example.org/");
    r.contextKey = QStringLiteral("SingleButtons");
    r.file = fileOf(tb, QStringLiteral("Marker"));
    r.record = 1;
    frmURL dialog(r);
    ui.expectMsgBox(Korvane2::SingleButtonsChangedMessage);
    dialog.cmdOK_Click();
    EXPECT_FALSE(dialog.takeComesBack());
    EXPECT_EQ(snapshot(), written);
}
