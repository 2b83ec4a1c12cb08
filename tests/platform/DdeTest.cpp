/*
 * Tests DDE emulation, where a DdeRegistry maps service names to service objects. open() gives a
 * link only when the service is registered and answers the topic, and otherwise throws KvError
 * NoDdeAnswer. The desktop's own registry has no browser service. FileSearchService answers
 * AppProperties by launching the installed search tool, observed through the XdgSandbox.
 */
#include "platform/Dde.h"

#include "platform/KvError.h"
#include "tests/support/XdgSandbox.h"

#include <QDir>
#include <gtest/gtest.h>

using platform::DdeRegistry;

namespace {

// Returns the number open() threw, or 0 if it opened, so an unexpected success fails the
// comparison with NoDdeAnswer; every failure must carry the fixed description.
int openError(const DdeRegistry &r, const QString &service, const QString &topic) {
    try {
        r.open(service, topic);
    } catch (const platform::KvError &e) {
        EXPECT_EQ(e.Description, QStringLiteral("No foreign application responded to a DDE initiate"));
        return e.Number;
    }
    return 0;
}

TEST(Dde, OnlyARegisteredServiceThatAnswersTheTopicOpens) {
    DdeRegistry r;
    auto browser = std::make_shared<platform::DdeServiceDouble>();
    r.add(QStringLiteral("IExplore"), browser);

    // Registered as "IExplore", opened as "iexplore" and later removed as "IEXPLORE": service
    // names match whatever their case.
    auto link = r.open(QStringLiteral("iexplore"), QStringLiteral("WWW_OpenURL"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->execute(QStringLiteral("\"http://a/\",,-1,0,,,,")));
    EXPECT_EQ(browser->commands, QStringList{QStringLiteral("\"http://a/\",,-1,0,,,,")});

    EXPECT_EQ(openError(r, QStringLiteral("NSShell"), QStringLiteral("WWW_OpenURL")), platform::NoDdeAnswer);
    browser->available = false;
    EXPECT_EQ(openError(r, QStringLiteral("IExplore"), QStringLiteral("WWW_OpenURL")), platform::NoDdeAnswer);
    r.remove(QStringLiteral("IEXPLORE"));
    browser->available = true;
    // Available again but removed, the service still gives no answer, so registration is needed as
    // well as availability.
    EXPECT_EQ(openError(r, QStringLiteral("IExplore"), QStringLiteral("WWW_OpenURL")), platform::NoDdeAnswer);
}

TEST(Dde, NoBrowserIsRegisteredOnTheDesktop) {
    EXPECT_EQ(openError(platform::dde(), QStringLiteral("IExplore"), QStringLiteral("WWW_OpenURL")),
              platform::NoDdeAnswer);
    EXPECT_EQ(openError(platform::dde(), QStringLiteral("NSShell"), QStringLiteral("WWW_OpenURL")),
              platform::NoDdeAnswer);
}

TEST(Dde, FindFolderStartsTheInstalledSearchToolInTheFolder) {
    auto &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    platform::FileSearchService search; // the sandbox installs "catfish.desktop"
    ASSERT_TRUE(search.answers(QStringLiteral("AppProperties")));
    EXPECT_FALSE(search.answers(QStringLiteral("Other")));

    // An empty folder in FindFolder starts the tool with the home folder as its argument.
    EXPECT_TRUE(search.execute(QStringLiteral("AppProperties"), QStringLiteral("[FindFolder(\"\",0)]")));
    auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvsearch"));
    EXPECT_EQ(launch->arguments, QStringList{QDir::homePath()});

    const QString folder = box.root();
    EXPECT_TRUE(search.execute(QStringLiteral("AppProperties"),
                               QStringLiteral("[FindFolder(\"") + folder + QStringLiteral("\",0)]")));
    launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->arguments, QStringList{folder});
    // A named folder is both the tool's argument and the folder it starts in.
    EXPECT_EQ(launch->folder, folder);

    // A command other than FindFolder is not executed.
    EXPECT_FALSE(search.execute(QStringLiteral("AppProperties"), QStringLiteral("[Open(\"/\")]")));
}

TEST(Dde, FoldersDoesNotAnswerWithoutASearchTool) {
    platform::FileSearchService search({QStringLiteral("no-such-search-tool.desktop")});
    EXPECT_FALSE(search.answers(QStringLiteral("AppProperties")));
    DdeRegistry r;
    r.add(QStringLiteral("Folders"), std::make_shared<platform::FileSearchService>(
                                         QStringList{QStringLiteral("no-such-search-tool.desktop")}));
    // Registered but without its tool, the service refuses the topic, so open fails as for an
    // unknown name.
    EXPECT_EQ(openError(r, QStringLiteral("Folders"), QStringLiteral("AppProperties")),
              platform::NoDdeAnswer);
}

} // namespace
