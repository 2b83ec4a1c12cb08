#include "platform/GioApps.h"

#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

bool gioLoaded() {
    void *handle = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// GIO is no library the program needs to start: it is loaded by the first
// question asked of it, and answers as before. Run in a fresh copy of this
// test program, where no earlier test has asked GIO yet.
TEST(GioAppsDeathTest, GioIsLoadedAtItsFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The folder goes before the copy ends: nothing is unwound
            // after _Exit.
            const int code = [] {
                if (gioLoaded())
                    return 2;
                QTemporaryDir dir;
                const QString path = dir.filePath(QStringLiteral("notes.txt"));
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write("plain text\n") < 0)
                    return 3;
                file.close();
                if (platform::gio::contentType(path) != QStringLiteral("text/plain"))
                    return 4;
                return gioLoaded() ? 0 : 5;
            }();
            std::_Exit(code);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
