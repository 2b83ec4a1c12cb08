#pragma once
// A fresh program folder with menu files written by the test, a recording
// icon source, and the toolbar built from them on demand.

#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "menus/frmQMenu.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/Twips.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"
#include "toolbar/frmToolbar.h"

#include <QCursor>
#include <QImage>
#include <gtest/gtest.h>

namespace kvtest {

class ToolbarFixture : public testing::Test {
  protected:
    ToolbarFixture() {
        // Not the first start; movable; the other position rules on.
        kv::G().OptionString = QString(32, u'0');
        option(2, true);
        option(4, true);
        kvtoolbar::IconSource source;
        source.forPath = [this](const QString &path, int size) {
            askedPaths << path;
            return platform::fs::exists(path) ? solid(size) : QImage();
        };
        source.forIndex = [this](int index, int size) {
            askedIndexes << index;
            return index >= 0 && index < 10 ? solid(size) : QImage();
        };
        source.specialFolderIndex = [](const QString &) { return 7; };
        kvtoolbar::setIconSource(source);
        frmToolbar::sampleEntriesWriter() = [this] { ++samplesWritten; };
    }
    ~ToolbarFixture() override {
        platform::unloadAllForms();
        kvtoolbar::resetIconSource();
        frmToolbar::sampleEntriesWriter() = nullptr;
        // A test that carries the pointer (an item drag puts it on the
        // target button) leaves it where the next test found it.
        QCursor::setPos(pointerAtStart);
    }

    static void option(int pos, bool on) { kv::G().OptionString[pos - 1] = on ? u'1' : u'0'; }
    static QImage solid(int size) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    }

    void menu(const QString &name, const QString &title, const QString &icon, const QString &exe = {}) {
        ASSERT_TRUE(
            kv::writeRecords(folder.path(QStringLiteral("Menus/") + name),
                             {{title, icon, exe}, {QStringLiteral("Item"), QStringLiteral("New"), {}}}));
    }
    void single(const QString &name, const QString &title, const QString &icon, const QString &exe = {}) {
        ASSERT_TRUE(kv::writeRecords(folder.path(QStringLiteral("Menus/") + name), {{title, icon, exe}}));
    }
    QStringList files(const QString &pattern) const { return platform::fs::list(kv::G().MenusDir, pattern); }
    /// Empties Menus/ between the cases of a table.
    void clearMenus() const {
        for (const QString &name : platform::fs::list(kv::G().MenusDir, QStringLiteral("*")))
            platform::fs::remove(platform::fs::join(kv::G().MenusDir, name));
    }
    kv::MenuRecord record1(const QString &name) const {
        return kv::readRecord(folder.path(QStringLiteral("Menus/") + name), 1).value_or(kv::MenuRecord{});
    }

    /// Loads the toolbar: its load builds it from the menu files.
    frmToolbar &toolbar() { return platform::form<frmToolbar>(); }
    frmQMenu &qmenu() { return platform::form<frmQMenu>(); }
    static double screenWidth() { return platform::pxToTwipsX(platform::screenMetrics().screenWidthPx); }

    ProgramFolder folder;
    ScriptedUi ui;
    QStringList askedPaths;
    QList<int> askedIndexes;
    int samplesWritten = 0;
    const QPoint pointerAtStart = QCursor::pos();
};

} // namespace kvtest
