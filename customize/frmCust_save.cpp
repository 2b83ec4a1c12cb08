// Update Toolbar: the tree written back as the whole set of menu files,
// then the toolbar rebuilt from them.
#include "customize/frmCust.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "customize/MenuSetWriter.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

#include <QApplication>

using platform::skipOnError;

namespace {

const QString FailureText =
    QStringLiteral("A critical error has been encountered while Korvane is saving your changes.");
const QString RestoreText = QStringLiteral("Now Korvane will try to resortre your previous data.");
const QString FilesChangedText =
    QStringLiteral("The menu files have changed since the Customize window read them (an item may have "
                   "been moved on the toolbar, or by Korvane on another display). Update Toolbar would "
                   "undo those changes, so nothing was written.");
const QString ReadAgainQuestion =
    QStringLiteral("Read the menu files again? The changes made in this window will be lost.");
const QString CloseQuestion =
    QStringLiteral("Close the window without saving? The changes made in this window will be lost.");

// A menu holds no more items than the menus can number: past the limit,
// its items would read as items listed from a folder.
QString overfullText(const QString &title, qsizetype items) {
    return QStringLiteral("The menu \"%1\" holds %2 items, but a menu holds at most %3. Update Toolbar "
                          "wrote nothing: take items out of this menu first.")
        .arg(title)
        .arg(items)
        .arg(kv::MaxMenuItems);
}

} // namespace

void frmCust::restoreMadeShortcuts() {
    for (auto it = MadeShortcuts.constBegin(); it != MadeShortcuts.constEnd(); ++it)
        if (!platform::fs::exists(it.key()))
            platform::fs::writeSafely(it.key(), it.value());
}

void frmCust::cmdSave_Click() {
    // The rebuild of the toolbar ends by giving the toolbar the focus; the
    // keys typed next belong to the tree, as after any command of this
    // window.
    const platform::FocusKeeper keepFocus(this);
    if (SaveTree() != SaveOutcome::FilesChanged || !AskToDropChanges(false))
        return;
    // The window opens again on the files as they are now.
    Dirty = 0;
    if (platform::unload<frmCust>())
        ShowCustomizeWindow();
}

bool frmCust::AskToDropChanges(bool closing) {
    // Yes throws the window's work away, so No, which keeps it, is the
    // default answer.
    return platform::ui().msgBox(
               FilesChangedText + QStringLiteral("\r\n\r\n") + (closing ? CloseQuestion : ReadAgainQuestion),
               platform::mb::YesNo | platform::mb::Exclamation | platform::mb::DefaultButton2) ==
           platform::mb::Yes;
}

frmCust::SaveOutcome frmCust::SaveTree() {
    kv::Globals &g = kv::G();
    try {
        skipOnError([] { Korvane2::editHost().RestoreFromTaskbar(); });
        platform::DoEvents();
        platform::DoEvents();
        SaveStarted = 1;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cmdOK_Click();
        SaveStarted = 0;
        if (Node *qm = Tree.Find(QStringLiteral("QM")))
            for (const auto &button : qm->Children)
                if (qsizetype(button->Children.size()) > kv::MaxMenuItems) {
                    QApplication::restoreOverrideCursor();
                    platform::ui().msgBox(overfullText(button->Text.trimmed(), button->Children.size()),
                                          platform::mb::OKOnly | platform::mb::Exclamation);
                    return SaveOutcome::Refused;
                }
        const auto dirtyBefore = Dirty;
        Dirty = 0;

        kvcust::MenuSet set;
        // The unreadable files of the entries still in the tree stay as
        // they are; a deleted one's file is not kept, so it goes with the
        // old set.
        for (auto it = UnreadableFiles.cbegin(); it != UnreadableFiles.cend(); ++it)
            if (Tree.Find(it.key()))
                set.KeptFiles << it.value();
        set.KeptFiles.sort();
        set.Basis = MenuFilesRead;
        auto record = [&](const Node *node) {
            if (node->Key.isEmpty()) // an item list never loaded
                throw platform::KvError(platform::err::ObjectRequired,
                                        platform::errorDescription(platform::err::ObjectRequired));
            const kvcust::clsFile file = nodeFile(node->Key);
            return kv::MenuRecord{node->Text, file.FileName, file.FileExe};
        };
        if (Node *qm = Tree.Find(QStringLiteral("QM")))
            for (const auto &button : qm->Children) {
                if (button->Unreadable)
                    continue;
                kvcust::MenuButtonFile file{record(button.get()), {}};
                for (const auto &item : button->Children)
                    file.Items << record(item.get());
                set.MenuButtons << file;
            }
        if (Node *qm2 = Tree.Find(QStringLiteral("QM2")))
            for (const auto &single : qm2->Children)
                if (!single->Unreadable)
                    set.SingleButtons << record(single.get());

        // A toolbar holds no more buttons of a kind than their files' names
        // can number: past the limit the files would sort out of the tree's
        // order.
        if (const QString refusal = kvcust::nameLimitMessage(set); !refusal.isEmpty()) {
            Dirty = dirtyBefore; // nothing was written: the tree keeps its changes
            QApplication::restoreOverrideCursor();
            platform::ui().msgBox(refusal, platform::mb::OKOnly | platform::mb::Exclamation);
            return SaveOutcome::Refused;
        }
        // Shortcuts made for this tree that a clean-up removed meanwhile.
        restoreMadeShortcuts();
        const std::optional<kv::staged::ReadSet> written = kvcust::writeMenuSet(g.MenusDir, set);
        if (!written) {
            // Nothing was written: the tree keeps its changes.
            Dirty = 1;
            QApplication::restoreOverrideCursor();
            return SaveOutcome::FilesChanged;
        }
        MenuFilesRead = *written;
        Korvane2::editHost().InitNewButtons();
        QApplication::restoreOverrideCursor();
        return SaveOutcome::Written;
    } catch (const platform::KvError &e) {
        SaveStarted = 0;
        QApplication::restoreOverrideCursor();
        platform::ui().msgBox(platform::withFileAndReason(FailureText + QStringLiteral("\r\n") +
                                                              platform::formatError(e) +
                                                              QStringLiteral("\r\n") + RestoreText,
                                                          e),
                              platform::mb::OKOnly | platform::mb::Critical);
        // The writer has already put the old set back (or never touched it).
        Dirty = 0;
        skipOnError([] { Korvane2::editHost().InitNewButtons(); });
        skipOnError([] {
            if (platform::isLoaded<frmCust>())
                platform::unload<frmCust>();
        });
    }
    return SaveOutcome::Failed;
}
