#include "platform/PointerEdge.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(PointerEdge, ADragOfAnotherProgramCountsAsThePointerEnteringAndIsRefused) {
    const XdndAtoms atoms{101, 102, 103, 104, 105, 106};
    const uint32_t strip = 0x400001, source = 0x600002;
    const std::array<uint32_t, 5> fromSource{source, 5u << 24, (10u << 16) | 1u, 4242, 777};
    const struct {
        const char *message;
        uint32_t type;
        bool ours, entered;
        uint32_t replyType;
    } cases[] = {
        {"enter", atoms.enter, true, true, 0},
        {"position", atoms.position, true, true, atoms.status},
        {"leave", atoms.leave, true, false, 0},
        {"drop", atoms.drop, true, false, atoms.finished},
        {"another program's message", 999, false, false, 0},
        // Without the protocol's atoms (no X server) nothing is taken.
        {"no type", 0, false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const XdndAnswer answer = xdndAnswer(atoms, strip, c.type, fromSource);
        EXPECT_EQ(answer.ours, c.ours);
        EXPECT_EQ(answer.entered, c.entered);
        EXPECT_EQ(answer.replyType, c.replyType);
        if (c.replyType == 0)
            continue;
        // Back to the source: from the strip, nothing accepted, an empty
        // rectangle (a position at every move) and no action; a drop is
        // finished as not taken.
        EXPECT_EQ(answer.replyTo, source);
        EXPECT_EQ(answer.replyData, (std::array<uint32_t, 5>{strip, 0, 0, 0, 0}));
    }
}
