/*
 * resetGlobals must put OptionString back to 32 '0' characters and ContextRecord back to 0 after
 * both were changed.
 */
#include "app/Globals.h"

#include <gtest/gtest.h>

TEST(Globals, ResetGivesAFreshStart) {
    kv::G().OptionString[0] = u'1';
    kv::G().ContextRecord = 5001;
    kv::resetGlobals();
    EXPECT_EQ(kv::G().OptionString, QString(32, u'0'));
    EXPECT_EQ(kv::G().ContextRecord, 0);
}
