/*
 * Tests that a FileRegistry loaded from registry-style text finds string values by root, key path
 * and value name, ignoring case, and that a store whose file is missing holds no keys or values.
 */
#include "platform/Registry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(Registry, ReadsStringValuesOfKeysIgnoringCase) {
    FileRegistry r(QStringLiteral("/nonexistent/registry"));
    // "@" marks the value read with an empty name, and the spaces around "=" and around a value
    // are trimmed away.
    r.load("; browser keys\n"
           "[HKEY_CLASSES_ROOT\\http\\shell\\open\\ddeexec\\Application]\n"
           "@=IExplore\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Netscape Navigator\\Users]\n"
           "CurrentUser = Some One \n"
           "Empty=\n"
           "[HKEY_LOCAL_MACHINE\\Bare]\n");
    struct Case {
        uint32_t root;
        QString key, name;
        // nullopt means there is no such value, while an empty QString means the value exists but
        // is empty.
        std::optional<QString> value;
    } cases[] = {
        {hkey::ClassesRoot,
         QStringLiteral("HTTP\\Shell\\Open\\DdeExec\\Application"),
         {},
         QStringLiteral("IExplore")},
        {hkey::LocalMachine, QStringLiteral("SOFTWARE\\Netscape\\Netscape Navigator\\Users"),
         QStringLiteral("currentuser"), QStringLiteral("Some One")},
        {hkey::LocalMachine, QStringLiteral("SOFTWARE\\Netscape\\Netscape Navigator\\Users"),
         QStringLiteral("Empty"), QString()},
        {hkey::LocalMachine, QStringLiteral("SOFTWARE\\Netscape\\Netscape Navigator\\Users"),
         QStringLiteral("Nope"), std::nullopt},
        {hkey::LocalMachine, QStringLiteral("http\\shell\\open\\ddeexec\\Application"), {}, std::nullopt},
        {hkey::ClassesRoot, QStringLiteral("htmlfile\\shell\\open\\ddeexec\\Application"), {}, std::nullopt},
        {0x12345u, QStringLiteral("http\\shell\\open\\ddeexec\\Application"), {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.value(c.root, c.key, c.name), c.value)
            << c.key.toStdString() << " " << c.name.toStdString();
    // A section with no values still counts as a key.
    EXPECT_TRUE(r.hasKey(hkey::LocalMachine, QStringLiteral("bare")));
    EXPECT_FALSE(r.hasKey(hkey::ClassesRoot, QStringLiteral("bare")));
}

TEST(Registry, MissingFileIsAnEmptyStore) {
    QTemporaryDir dir;
    FileRegistry r(dir.filePath(QStringLiteral("registry")));
    EXPECT_FALSE(r.hasKey(hkey::ClassesRoot, QStringLiteral("http\\shell\\open\\ddeexec\\Application")));
    // value() returns an optional, so EXPECT_FALSE checks that it holds nothing.
    EXPECT_FALSE(r.value(hkey::ClassesRoot, QStringLiteral("http\\shell\\open\\ddeexec\\Application"), {}));
}

} // namespace
