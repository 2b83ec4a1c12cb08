#pragma once
// Shared pieces of the dialogs' tests: a host that records the toolbar
// refreshes asked of it, icon files of one colour, menu files, and the
// Properties dialog opened as the item pop-up opens it.

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "app/WindowEntries.h"
#include "dialogs/InstallDialogs.h"
#include "dialogs/frmProperties.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "tests/support/FocusTakingToolbar.h"
#include "tests/support/ProgramFolder.h"
#include "toolbar/frmToolbar.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace kvtest {

class RecordingHost : public Korvane2::EditHost {
  public:
    RecordingHost() { Korvane2::setEditHost(this); }
    ~RecordingHost() override { Korvane2::setEditHost(nullptr); }
    QStringList calls;
    void FocusToolbar() override { calls << QStringLiteral("FocusToolbar"); }
    void RestoreFromTaskbar() override { calls << QStringLiteral("RestoreFromTaskbar"); }
    /// The toolbar's rewrite of the single buttons; by default one that
    /// went through.
    std::function<bool(const QString &, int16_t)> onDeletePasteSB;
    bool DeletePasteSB(const QString &file, int16_t op) override {
        calls << QStringLiteral("DeletePasteSB");
        return onDeletePasteSB ? onDeletePasteSB(file, op) : true;
    }
    void SetPicture1() override { calls << QStringLiteral("SetPicture1"); }
    void DoSingleButtons() override { calls << QStringLiteral("DoSingleButtons"); }
    void AdjustSingleButtons() override { calls << QStringLiteral("AdjustSingleButtons"); }
    void AdjustToolbarPosition() override { calls << QStringLiteral("AdjustToolbarPosition"); }
    void ShowToolbar() override { calls << QStringLiteral("ShowToolbar"); }
    void ResetPicture1() override { calls << QStringLiteral("ResetPicture1"); }
    /// Run at every full rebuild: a test's stand-in for what the toolbar
    /// does there (it takes the focus, as the real one does).
    std::function<void()> onRebuild;
    void InitNewButtons() override {
        calls << QStringLiteral("InitNewButtons");
        if (onRebuild)
            onRebuild();
    }
    void RefreshMenu(const QString &key) override { calls << QStringLiteral("RefreshMenu ") + key; }
    void RemoveQMenu(const QString &key) override { calls << QStringLiteral("RemoveQMenu ") + key; }
    int count(const QString &call) const { return int(calls.count(call)); }
};

/// The Properties dialog opened as the item pop-up opens it: on record
/// `record` of the menu file `file`, the menu `key`.
inline frmProperties &openPropertiesOn(const QString &file, int record, const QString &key) {
    const kv::MenuRecord r = *kv::readRecord(file, record);
    kv::Globals &g = kv::G();
    g.ContextKey = key;
    g.ContextFile = file;
    g.ContextRecord = int16_t(record);
    g.ContextTitle = r.FileTitle;
    g.ContextFileName = r.FileName;
    g.ContextFileExe = r.FileExe;
    kvdialogs::installDialogs();
    kv::openWindow(QStringLiteral("frmProperties"));
    return platform::form<frmProperties>();
}

/// A 16 x 16 icon file of one colour.
inline QByteArray iconBytes(QColor colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "ICO");
    return bytes;
}

inline QByteArray records(const QVector<kv::MenuRecord> &list) {
    QByteArray bytes;
    for (const kv::MenuRecord &r : list)
        bytes += kv::encodeRecord(r);
    return bytes;
}

/// Icons drawn from image files as they stand, numbers as nothing, so a
/// test sees exactly which file was drawn.
inline void plainIconSource() {
    kvtoolbar::IconSource source;
    source.forPath = [](const QString &path, int) { return QImage(path); };
    source.forIndex = [](int, int) { return QImage(); };
    source.specialFolderIndex = [](const QString &) { return 0; };
    kvtoolbar::setIconSource(source);
}

} // namespace kvtest
