#include "platform/DragDelivery.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

const XdndAtoms atoms{101, 102, 103, 104, 105, 106};
constexpr uint32_t source = 0x600002, toolbar = 0x400001, menu = 0x400007;
constexpr uint32_t copyAction = 777;

uint32_t at(int x, int y) { return (uint32_t(x) << 16) | uint32_t(y); }

XdndMessage enter(uint32_t window) { return {window, atoms.enter, {source, 5u << 24, 31, 32, 33}}; }
XdndMessage position(uint32_t window, uint32_t point, uint32_t time) {
    return {window, atoms.position, {source, 0, point, time, copyAction}};
}
XdndMessage leave(uint32_t window) { return {window, atoms.leave, {source, 0, 0, 0, 0}}; }
XdndMessage drop(uint32_t window, uint32_t time) { return {window, atoms.drop, {source, 0, time, 0, 0}}; }

// Sends back what is due, one message at a time, each taken by the
// toolkit as it comes back; returns them in order.
std::vector<XdndMessage> roundTrips(XdndDelivery &delivery) {
    std::vector<XdndMessage> sent;
    while (const std::optional<XdndMessage> next = delivery.nextToSend()) {
        // The next waits until this one is back.
        EXPECT_FALSE(delivery.nextToSend());
        EXPECT_TRUE(delivery.take(*next));
        sent.push_back(*next);
    }
    return sent;
}

// The program lagged while the drag crossed from the toolbar into the
// menu: the toolkit took the position sent over the toolbar at `taken`
// and answered it at `answered`, over the menu; the toolbar's leave and the
// menu's entry followed.
void crossedIntoTheMenu(XdndDelivery &delivery, uint32_t taken, uint32_t answered, uint32_t time) {
    const XdndMessage overToolbar = position(toolbar, taken, time);
    EXPECT_TRUE(delivery.take(overToolbar));
    delivery.answeredElsewhere(overToolbar, answered, menu);
    EXPECT_TRUE(delivery.take(leave(toolbar)));
    EXPECT_TRUE(delivery.take(enter(menu)));
}

} // namespace

TEST(DragDelivery, APositionAnsweredInTheNameOfTheWindowLeftGoesBackToTheWindowEnteredRightAfterItsEntry) {
    XdndDelivery delivery(atoms);
    // Into the menu and back onto the toolbar: each time the toolkit, taking
    // the last position over the window left, answered the one sent after
    // the crossing in that window's name.
    const struct {
        uint32_t left, entered, takenPoint, answeredPoint;
    } crossings[] = {{toolbar, menu, at(790, 8), at(790, 40)}, {menu, toolbar, at(790, 40), at(790, 6)}};
    uint32_t time = 1000;
    for (const auto &c : crossings) {
        const XdndMessage taken = position(c.left, c.takenPoint, ++time);
        EXPECT_TRUE(delivery.take(taken));
        delivery.answeredElsewhere(taken, c.answeredPoint, c.entered);
        // Nothing goes back before the leave and the entry that came first.
        EXPECT_FALSE(delivery.nextToSend());
        EXPECT_TRUE(delivery.take(leave(c.left)));
        EXPECT_TRUE(delivery.take(enter(c.entered)));
        EXPECT_EQ(roundTrips(delivery), std::vector<XdndMessage>{position(c.entered, c.answeredPoint, time)});
    }
}

TEST(DragDelivery, ADropThatCameAfterTheEntryWaitsBehindThePositionHandedBack) {
    XdndDelivery delivery(atoms);
    for (uint32_t time : {2000u, 3000u}) {
        crossedIntoTheMenu(delivery, at(790, 8), at(790, 40), time);
        // The button let go right after the crossing: the drop waits.
        EXPECT_FALSE(delivery.take(drop(menu, time + 5)));
        EXPECT_EQ(roundTrips(delivery),
                  (std::vector<XdndMessage>{position(menu, at(790, 40), time), drop(menu, time + 5)}));
    }
}

TEST(DragDelivery, WhatComesWhileMessagesAreOnTheirWayBackKeepsItsOrder) {
    XdndDelivery delivery(atoms);
    crossedIntoTheMenu(delivery, at(790, 8), at(790, 40), 4000);
    const XdndMessage owed = *delivery.nextToSend();
    // Out of the menu and back onto the toolbar, twice, before the position
    // owed to the menu is back.
    const std::vector<XdndMessage> later{leave(menu),    enter(toolbar), position(toolbar, at(790, 7), 4010),
                                         leave(toolbar), enter(menu),    position(menu, at(790, 41), 4020)};
    for (const XdndMessage &m : later)
        EXPECT_FALSE(delivery.take(m));
    EXPECT_TRUE(delivery.take(owed));
    EXPECT_EQ(roundTrips(delivery), later);
    // Then the toolkit takes what comes as it comes.
    EXPECT_TRUE(delivery.take(position(menu, at(790, 42), 4030)));
}

TEST(DragDelivery, APositionAnsweredElsewhereGoesAfterThatWindowsEntryWhenTheEntryIsWaitingAlready) {
    XdndDelivery delivery(atoms);
    // The toolkit, taking the position handed back to the toolbar, answers
    // in its name the one sent to the menu after the leave and the entry
    // that wait behind it.
    const XdndMessage first = position(toolbar, at(790, 8), 5000);
    EXPECT_TRUE(delivery.take(first));
    delivery.answeredElsewhere(first, at(790, 6), toolbar);
    EXPECT_TRUE(delivery.take(leave(menu)));
    EXPECT_TRUE(delivery.take(enter(toolbar)));
    const XdndMessage back = *delivery.nextToSend();
    EXPECT_FALSE(delivery.take(leave(toolbar)));
    EXPECT_FALSE(delivery.take(enter(menu)));
    EXPECT_TRUE(delivery.take(back));
    delivery.answeredElsewhere(back, at(790, 40), menu);
    EXPECT_EQ(roundTrips(delivery),
              (std::vector<XdndMessage>{leave(toolbar), enter(menu), position(menu, at(790, 40), 5000)}));
}

TEST(DragDelivery, NothingIsHandedBackWithoutAPositionOwed) {
    const struct {
        const char *what;
        uint32_t answeredPoint, windowAtPoint;
        std::vector<XdndMessage> before; // what comes between the answer and the menu's entry
    } cases[] = {
        {"answered where it was sent", at(790, 8), menu, {leave(toolbar)}},
        {"answered over none of the program's windows", at(300, 300), 0, {leave(toolbar)}},
        // A later position or the drop came before the entry: the entry is
        // a later crossing's, with a position of its own.
        {"a position before the entry",
         at(790, 40),
         menu,
         {position(toolbar, at(790, 9), 6010), leave(toolbar)}},
        {"a drop before the entry", at(790, 40), menu, {drop(toolbar, 6010)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        XdndDelivery delivery(atoms);
        for (int round = 0; round < 2; ++round) {
            const XdndMessage taken = position(toolbar, at(790, 8), 6000);
            EXPECT_TRUE(delivery.take(taken));
            delivery.answeredElsewhere(taken, c.answeredPoint, c.windowAtPoint);
            for (const XdndMessage &m : c.before)
                EXPECT_TRUE(delivery.take(m));
            EXPECT_TRUE(delivery.take(enter(menu)));
            EXPECT_FALSE(delivery.nextToSend());
            EXPECT_TRUE(delivery.take(leave(menu)));
        }
    }
}

TEST(DragDelivery, ADropComesAfterAPositionWhereThePointerWasLetGo) {
    // The program lagged while the pointer came down from the toolbar: the
    // source's one position in the menu was its edge; the pointer went on to
    // an item, stood still and was let go there. The toolkit's drag is
    // placed there before the drop, once for each drop.
    XdndDelivery delivery(atoms);
    for (uint32_t time : {7000u, 8000u}) {
        crossedIntoTheMenu(delivery, at(790, 10), at(790, 18), time);
        EXPECT_EQ(roundTrips(delivery), std::vector<XdndMessage>{position(menu, at(790, 18), time)});
        delivery.pointerLetGo(menu, at(790, 34));
        EXPECT_FALSE(delivery.take(drop(menu, time + 900)));
        EXPECT_EQ(roundTrips(delivery), (std::vector<XdndMessage>{position(menu, at(790, 34), time + 900),
                                                                  drop(menu, time + 900)}));
        EXPECT_TRUE(delivery.take(enter(toolbar)));
    }
}

TEST(DragDelivery, ADropWaitingForMessagesSentBackComesAfterAPositionWhereThePointerWasLetGo) {
    // Let go before the program caught up: the drop waits behind the
    // position owed to the menu, then the place of the release.
    XdndDelivery delivery(atoms);
    for (uint32_t time : {9000u, 9500u}) {
        crossedIntoTheMenu(delivery, at(790, 10), at(790, 18), time);
        const XdndMessage owed = *delivery.nextToSend();
        delivery.pointerLetGo(menu, at(790, 34));
        EXPECT_FALSE(delivery.take(drop(menu, time + 5)));
        EXPECT_TRUE(delivery.take(owed));
        EXPECT_EQ(roundTrips(delivery),
                  (std::vector<XdndMessage>{position(menu, at(790, 34), time + 5), drop(menu, time + 5)}));
    }
}

TEST(DragDelivery, ADropIsTakenAsItComesWhereThePointerWasLetGoNowhereElse) {
    const struct {
        const char *what;
        std::vector<XdndMessage> after; // after the position the toolkit takes in the menu
        bool letGo;
        uint32_t letGoWindow, letGoPoint;
    } cases[] = {
        {"let go where the toolkit's drag stands", {}, true, menu, at(790, 34)},
        {"let go over another window than the drop's", {}, true, toolbar, at(790, 6)},
        {"no pointer let go before the drop", {}, false, 0, 0},
        // The place of a release the source tells itself, or a drag ended
        // without a drop, says nothing of a later drop.
        {"a position after the pointer was let go",
         {position(menu, at(790, 50), 10010)},
         true,
         menu,
         at(790, 34)},
        {"a new drag after the pointer was let go",
         {leave(menu), enter(menu), position(menu, at(790, 50), 10010)},
         true,
         menu,
         at(790, 34)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        XdndDelivery delivery(atoms);
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(delivery.take(enter(menu)));
            EXPECT_TRUE(delivery.take(position(menu, at(790, 34), 10000)));
            if (c.letGo)
                delivery.pointerLetGo(c.letGoWindow, c.letGoPoint);
            for (const XdndMessage &m : c.after)
                EXPECT_TRUE(delivery.take(m));
            EXPECT_TRUE(delivery.take(drop(menu, 10020)));
            EXPECT_FALSE(delivery.nextToSend());
        }
    }
}

TEST(DragDelivery, AMessageSentBackComesBackWhateverBecameOfItsWindow) {
    // The window the position owed was for went away while the position was
    // on its way back: it still comes back, and what waits behind it goes on.
    XdndDelivery delivery(atoms);
    crossedIntoTheMenu(delivery, at(790, 8), at(790, 40), 11000);
    const XdndMessage owed = *delivery.nextToSend();
    EXPECT_FALSE(delivery.take(leave(menu)));
    EXPECT_TRUE(delivery.onItsWayBack(owed));
    EXPECT_FALSE(delivery.onItsWayBack(leave(menu)));
    EXPECT_TRUE(delivery.take(owed));
    EXPECT_FALSE(delivery.onItsWayBack(owed));
    EXPECT_EQ(roundTrips(delivery), std::vector<XdndMessage>{leave(menu)});
    EXPECT_TRUE(delivery.take(enter(toolbar)));
}
