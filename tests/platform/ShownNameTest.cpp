// A report shows a name from outside in a bounded form, with the
// characters that could break or reorder its lines escaped.
#include "platform/ShownName.h"
#include "platform/KvError.h"

#include <gtest/gtest.h>

using platform::shownName;

namespace {

TEST(ShownName, EscapesWhatCouldBreakTheLinesAndCutsWhatIsTooLong) {
    const QString ellipsis(QChar(0x2026));
    const QString longName = QString(3000000, u'A') + QStringLiteral("tail.MNU");
    const QString exact = QString(platform::ShownNameLength, u'B');
    const struct {
        const char *what;
        QString name;
        QString shown;
    } cases[] = {
        {"a plain name", QStringLiteral("BMENU001.MNU"), QStringLiteral("BMENU001.MNU")},
        {"line breaks and a tab", QStringLiteral("a\nb\r\tc.MNU"), QStringLiteral("a\\x0Ab\\x0D\\x09c.MNU")},
        {"a right-to-left override and a line separator", QString::fromUtf16(u"\u202Eunm.exe\u2028.MNU"),
         QStringLiteral("\\u202Eunm.exe\\u2028.MNU")},
        {"letters beyond ASCII stay", QString::fromUtf16(u"Men\u00fc.MNU"),
         QString::fromUtf16(u"Men\u00fc.MNU")},
        {"as long as may be shown", exact, exact},
        {"three million characters", longName,
         QString(79, u'A') + ellipsis + QString(72, u'A') + QStringLiteral("tail.MNU")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownName(c.name), c.shown);
    }
}

TEST(ShownName, NeverCutsACharacterInTwo) {
    // A character outside the basic plane is two UTF-16 units; a cut on
    // either side of the ellipsis falls before or after it, never inside.
    const QString face = QString::fromUtf16(u"\U0001F600");
    const QString name = QString(78, u'a') + face + QString(300, u'b') + face + QString(79, u'c');
    const QString shown = shownName(name);
    EXPECT_TRUE(shown.isValidUtf16());
    EXPECT_EQ(shown, QString(78, u'a') + QChar(0x2026) + QString(79, u'c'));
}

TEST(ShownName, AFailureReportShowsItsFileBounded) {
    platform::KvError e(platform::err::PathFileAccessError, QStringLiteral("Path/File access error"));
    e.File = QStringLiteral("/menus/") + QString(5000, u'x') + QStringLiteral("\nBMENU001.MNU");
    e.Reason = QStringLiteral("No space left on device");
    const QString text = platform::withFileAndReason(QStringLiteral("Fixed."), e);
    EXPECT_EQ(text, QStringLiteral("Fixed.\r\nFile \"") + shownName(e.File) +
                        QStringLiteral("\": No space left on device."));
    EXPECT_EQ(text.count(u'\n'), 1);
    EXPECT_LT(text.size(), 300);
}

} // namespace
