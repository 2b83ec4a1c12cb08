#pragma once
// A fresh program folder, fixed caption metrics (labels 195 twips high,
// 100 twips per character) and an icon source whose answers are known:
// documents of a type share one image-list number, every other file gets
// its own, a missing file none; each number draws one solid colour.

#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "menus/frmQMenu.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/Twips.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QHash>
#include <QImage>
#include <gtest/gtest.h>

namespace kvtest {

class MenuFixture : public testing::Test {
  protected:
    MenuFixture() {
        frmQMenu::labelHeightForTest() = 195.0;
        frmQMenu::captionWidthForTest() = [](const QString &c) { return 100.0 * c.size(); };
        kvmenus::MenuIconSource source;
        source.indexForPath = [this](const QString &path) {
            askedPaths << path;
            if (!platform::fs::exists(path))
                return -1;
            if (path.endsWith(QLatin1String(".ICO"), Qt::CaseInsensitive))
                return 50;
            const QString ext = path.mid(path.lastIndexOf(u'.') + 1).toLower();
            if (ext == QLatin1String("txt"))
                return 1;
            if (ext == QLatin1String("doc"))
                return 2;
            if (!perFile.contains(path))
                perFile.insert(path, 10 + int(perFile.size()));
            return perFile.value(path);
        };
        source.image = [this](int index) {
            askedImages << index;
            QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
            img.fill(colorOf(index));
            return img;
        };
        source.specialFolderIndex = [](const QString &) { return 7; };
        kvmenus::setMenuIconSource(source);
        folder.write(QStringLiteral("Icons/W95MBX02.ICO"), "ico");
    }
    ~MenuFixture() override {
        platform::unloadAllForms();
        kvmenus::resetMenuIconSource();
        frmQMenu::labelHeightForTest().reset();
        frmQMenu::captionWidthForTest() = nullptr;
    }

    static QColor colorOf(int index) { return QColor::fromHsv((index * 37) % 360, 255, 200); }

    /// A menu file of a button titled "Button" and the given items.
    QString menu(const QString &name, const QVector<kv::MenuRecord> &items) {
        QVector<kv::MenuRecord> records{{QStringLiteral("Button"), {}, {}}};
        records += items;
        const QString path = folder.path(QStringLiteral("Menus/") + name);
        EXPECT_TRUE(writeRaw(path, records));
        return path;
    }
    /// The records as they stand, also more than the program itself writes.
    static bool writeRaw(const QString &path, const QVector<kv::MenuRecord> &records) {
        QByteArray bytes;
        for (const kv::MenuRecord &r : records)
            bytes += kv::encodeRecord(r);
        return platform::fs::writeSafely(path, bytes);
    }
    static QVector<kv::MenuRecord> numbered(int n, const QString &icon = {}) {
        QVector<kv::MenuRecord> r;
        for (int i = 1; i <= n; ++i)
            r << kv::MenuRecord{QStringLiteral("Item %1").arg(i), icon, {}};
        return r;
    }
    frmQMenu &qmenu() { return platform::form<frmQMenu>(); }
    /// Opens a menu as the toolbar does: placed under the toolbar, shown.
    frmQMenu &open(const QString &key, const QString &file, double top = 420) {
        frmQMenu &m = qmenu();
        m.ResetQMenu();
        m.Move(1500, top);
        m.ShowMenu(key, file);
        m.ShowNoActivate();
        return m;
    }
    /// The window as painted.
    QImage shot() { return qmenu().grab().toImage(); }
    /// The colour in the middle of item i's icon cell.
    QColor iconPixel(int i) {
        const int top = platform::twipsToPxY(qmenu().Lbl[i].Top) - 1;
        return shot().pixelColor(frmQMenu::FramePx + 2 + 8, frmQMenu::FramePx + top + 8);
    }
    QColor face() { return qmenu().color(QPalette::Button); }

    ProgramFolder folder;
    ScriptedUi ui;
    QStringList askedPaths;
    QList<int> askedImages;
    QHash<QString, int> perFile;
};

} // namespace kvtest
