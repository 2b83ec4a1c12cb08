/*
 * Checks that pressing Control, left Windows and F together on DesktopKeyboard asks the shell to
 * open the network location, and that nothing else does. Each test sends down events (flag 0) and
 * up events (KeyUpFlag) through keyEvent, then reads the calls recorded in ShellDouble's
 * `executed`.
 */
#include "platform/FindComputer.h"

#include "platform/ShellExecute.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(FindComputer, TheChordOpensNetworkPlacesOnceReleased) {
    ShellDouble shell;
    DesktopKeyboard keys;
    keys.keyEvent(vk::Control, 0);
    keys.keyEvent(vk::LeftWindows, 0);
    keys.keyEvent(vk::F, 0);
    keys.keyEvent(vk::Control, KeyUpFlag);
    keys.keyEvent(vk::LeftWindows, KeyUpFlag);
    // With Control and Windows released but F still down, nothing has opened yet, because the
    // chord fires only once its last key comes up.
    EXPECT_TRUE(shell.executed.isEmpty()) << "opened before every key was released";
    keys.keyEvent(vk::F, KeyUpFlag);
    ASSERT_EQ(shell.executed.size(), 1);
    EXPECT_EQ(shell.executed[0].file, QStringLiteral("network:///"));
    EXPECT_TRUE(shell.executed[0].arguments.isEmpty());
}

TEST(FindComputer, OtherKeysOpenNothing) {
    ShellDouble shell;
    DesktopKeyboard keys;
    // Control and F are pressed without Windows, and Windows is pressed alone after they come up,
    // so neither sequence holds all three keys at once.
    for (const int key : {vk::Control, vk::F})
        keys.keyEvent(key, 0);
    for (const int key : {vk::Control, vk::F})
        keys.keyEvent(key, KeyUpFlag);
    keys.keyEvent(vk::LeftWindows, 0);
    keys.keyEvent(vk::LeftWindows, KeyUpFlag);
    EXPECT_TRUE(shell.executed.isEmpty());
}

} // namespace
