#pragma once
// A program folder with menu files, the scripted UI, a toolbar host that
// records its rebuilds, and the Customize window opened on them.
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "customize/frmCust.h"
#include "platform/FormRegistry.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QLineEdit>
#include <QTreeView>
#include <gtest/gtest.h>

namespace kvtest {

class RecordingToolbar : public Korvane2::EditHost {
  public:
    RecordingToolbar() { Korvane2::setEditHost(this); }
    ~RecordingToolbar() override { Korvane2::setEditHost(nullptr); }
    int rebuilds = 0;
    std::function<void()> onRebuild;
    void FocusToolbar() override {}
    void RestoreFromTaskbar() override {}
    bool DeletePasteSB(const QString &, int16_t) override { return true; }
    void SetPicture1() override {}
    void DoSingleButtons() override {}
    void AdjustSingleButtons() override {}
    int adjusts = 0;
    void AdjustToolbarPosition() override { ++adjusts; }
    void ShowToolbar() override {}
    void ResetPicture1() override {}
    void InitNewButtons() override {
        ++rebuilds;
        if (onRebuild)
            onRebuild();
    }
    void RefreshMenu(const QString &) override {}
    void RemoveQMenu(const QString &) override {}
};

/// The separator marker a menu record carries in its icon field.
inline const QString Sep = QStringLiteral("MenuLineSeparator");

inline kv::MenuRecord rec(const QString &title, const QString &icon = {}, const QString &exe = {}) {
    return {title, icon, exe};
}

/// A menu button file: the button, then its items titled "<title> 1", ...
inline QVector<kv::MenuRecord> menu(const QString &title, int items, const QString &exe = {}) {
    QVector<kv::MenuRecord> records{rec(title, QString(), exe)};
    for (int i = 1; i <= items; ++i)
        records << rec(QStringLiteral("%1 %2").arg(title).arg(i), QStringLiteral("New"),
                       QStringLiteral("/bin/item%1").arg(i));
    return records;
}

/// The bytes of a menu file holding `records`.
inline QByteArray fileBytes(const QVector<kv::MenuRecord> &records) {
    QByteArray bytes;
    for (const kv::MenuRecord &r : records)
        bytes += kv::encodeRecord(r);
    return bytes;
}

class CustFixture : public testing::Test {
  protected:
    ProgramFolder folder;
    ScriptedUi ui;
    RecordingToolbar toolbar;

    void writeMenu(const QString &name, const QVector<kv::MenuRecord> &records) {
        ASSERT_TRUE(kv::writeRecords(folder.path(QStringLiteral("Menus/") + name), records));
    }
    QByteArray menuBytes(const QString &name) { return folder.read(QStringLiteral("Menus/") + name); }
    /// Opens the window; its one-second guard is ended at once.
    frmCust &open() {
        frmCust &w = platform::form<frmCust>();
        w.Timer1.fire();
        return w;
    }
    static frmCust::Node *node(frmCust &w, const QString &key) { return w.Tree.Find(key); }
    static void select(frmCust &w, const QString &key) {
        w.SelectNode(w.Tree.Find(key));
        w.SelIndex = w.Tree.IndexOf(w.Tree.Find(key));
    }
    /// The texts of a node's children, in order.
    static QStringList childTexts(frmCust &w, const QString &key) {
        QStringList texts;
        for (const auto &child : w.Tree.Find(key)->Children)
            texts << child->Text;
        return texts;
    }
    static QStringList childKeys(frmCust &w, const QString &key) {
        QStringList keys;
        for (const auto &child : w.Tree.Find(key)->Children)
            keys << child->Key;
        return keys;
    }
};

} // namespace kvtest
