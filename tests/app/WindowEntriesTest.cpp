/*
 * Checks the window-entry table: opening a name with no entry returns false, an installed callback
 * runs once for each successful open, and installing an empty function makes the name missing
 * again, so the count stays at 1.
 */
#include "app/WindowEntries.h"

#include <gtest/gtest.h>

TEST(WindowEntries, OpensTheInstalledEntryAndReportsAMissingOne) {
    kv::clearWindowEntries();
    int opened = 0;
    EXPECT_FALSE(kv::openWindow(QStringLiteral("frmCust")));
    kv::setWindowEntry(QStringLiteral("frmCust"), [&] { ++opened; });
    EXPECT_TRUE(kv::hasWindowEntry(QStringLiteral("frmCust")));
    EXPECT_TRUE(kv::openWindow(QStringLiteral("frmCust")));
    EXPECT_EQ(opened, 1);
    kv::setWindowEntry(QStringLiteral("frmCust"), {});
    EXPECT_FALSE(kv::openWindow(QStringLiteral("frmCust")));
    EXPECT_EQ(opened, 1);
}
