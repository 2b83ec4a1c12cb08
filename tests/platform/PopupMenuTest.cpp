// The real pop-up menu service: sub-menus built from the flat list, and
// the choice told by its place in that list.
#include "platform/UiServices.h"
#include "tests/support/ScriptedUi.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using platform::PopupItem;

void press(QWidget *w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
}

QList<PopupItem> sampleMenu() {
    return {
        {QStringLiteral("Modules"), true, false, true, 0},
        {QStringLiteral("Net Search"), false, false, false, 1},
        {QStringLiteral("Find Files"), true, false, false, 1},
        {QStringLiteral("-"), true, false, false, 0},
        {QStringLiteral("Cut"), true, false, false, 0},
        {QStringLiteral("Locked"), false, false, true, 0},
        {QStringLiteral("Inside"), true, false, false, 1},
    };
}

// The scripted user chooses `caption` from the sample menu.
int scriptedChoice(const char *caption) {
    kvtest::ScriptedUi ui;
    ui.expectPopup(QString::fromLatin1(caption));
    return platform::ui().popupMenu(sampleMenu(), {});
}

TEST(PopupMenu, SubMenusHoldTheDeeperEntriesAndTheirChoiceCounts) {
    const QList<PopupItem> items = sampleMenu();
    QStringList top, sub;
    bool lockedEnabled = true;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction *a : menu->actions())
            top << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QMenu *modules = menu->actions().value(0)->menu();
        ASSERT_TRUE(modules);
        for (QAction *a : modules->actions())
            sub << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
        lockedEnabled = menu->actions().value(3)->isEnabled();
        // Into the sub-menu and onto "Find Files" from the keyboard.
        menu->setActiveAction(menu->actions().value(0));
        press(menu, Qt::Key_Right);
        QTimer::singleShot(0, [modules] {
            modules->setActiveAction(modules->actions().value(1));
            press(modules, Qt::Key_Return);
        });
    });
    EXPECT_EQ(platform::ui().popupMenu(items, QPoint(10, 10)), 2);
    EXPECT_EQ(top, (QStringList{"Modules", "-", "Cut", "Locked"}));
    EXPECT_EQ(sub, (QStringList{"Net Search (off)", "Find Files"}));
    EXPECT_FALSE(lockedEnabled);
}

TEST(PopupMenu, TheScriptChoosesOnlyWhatAUserCanReach) {
    EXPECT_EQ(scriptedChoice("Find Files"), 2);
    EXPECT_EQ(scriptedChoice("Cut"), 4);
    EXPECT_NONFATAL_FAILURE(scriptedChoice("Net Search"), "cannot be chosen"); // disabled
    EXPECT_NONFATAL_FAILURE(scriptedChoice("Modules"), "cannot be chosen");    // a sub-menu
    EXPECT_NONFATAL_FAILURE(scriptedChoice("Inside"), "cannot be chosen");     // in a disabled one
}

} // namespace
