#include "platform/UiServices.h"

#include "platform/GioApps.h"
#include "platform/ShellExecute.h"
#include "platform/OpenWithDialog.h"
#include "platform/TerminationSignals.h"
#include "platform/X11Windows.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace platform {
namespace {

QString g_appTitle = BoxTitle;

// Splits "Programs|*.exe|All Files|*.*" into Qt's "Programs (*.exe);;All Files (*)".
QString qtFilter(const QString &filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return out.join(QStringLiteral(";;"));
}

class QtUiServices final : public UiServices {
public:
    int msgBox(const QString &prompt, int style, const QString &title) override {
        // A window of ours that takes the focus after the box (the menu a
        // build shows once its box is answered) keeps it: the window
        // manager's hand-on from the closed box cannot come later and take
        // it away.
        return showMessageBox(prompt, style, title.isEmpty() ? appTitle() : title,
                              [] { waitForFocusFallback(); });
    }

    QString inputBox(const QString &prompt, const QString &title, const QString &defaultText) override {
        bool ok = false;
        const QString text = QInputDialog::getText(nullptr, title.isEmpty() ? appTitle() : title, prompt,
                                                   QLineEdit::Normal, defaultText, &ok);
        return ok ? text : QString();
    }

    void beep() override { QApplication::beep(); }

    int popupMenu(const QList<PopupItem> &items, const QPoint &screenPos) override {
        QMenu menu;
        // The menu each depth adds to: the top menu, then the open sub-menus.
        QList<QMenu *> open{&menu};
        QList<QAction *> actions;
        for (const PopupItem &item : items) {
            const int depth = std::clamp(item.depth, 0, int(open.size()) - 1);
            open.resize(depth + 1);
            QMenu *into = open.back();
            if (item.caption == QLatin1String("-")) {
                actions << into->addSeparator();
                continue;
            }
            if (item.subMenu) {
                QMenu *sub = into->addMenu(item.caption);
                sub->setEnabled(item.enabled);
                open << sub;
                actions << sub->menuAction();
                continue;
            }
            QAction *a = into->addAction(item.caption);
            a->setEnabled(item.enabled);
            a->setCheckable(item.checked);
            a->setChecked(item.checked);
            actions << a;
        }
        return actions.indexOf(menu.exec(screenPos));
    }

    QStringList openFiles(const OpenFileRequest &request) override {
        QFileDialog dialog(nullptr, request.title, request.startFolder, qtFilter(request.filter));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::DontResolveSymlinks);
        dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        // The filter's own caption names its patterns already ("All Files (*.*)").
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        fitFileDialog(dialog);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    }

    QString browseFolder(const BrowseFolderRequest &request) override {
        QFileDialog dialog(nullptr, request.title, request.startFolder);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        fitFileDialog(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
};

// While a termination signal's exit waits, nobody is asked anything: every
// box, picker and pop-up menu gets its cancel answer without showing.
class CancelledUiServices final : public UiServices {
  public:
    int msgBox(const QString &, int style, const QString &) override { return mb::closedAnswer(style); }
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    void beep() override {}
    int popupMenu(const QList<PopupItem> &, const QPoint &) override { return -1; }
    QStringList openFiles(const OpenFileRequest &) override { return {}; }
    QString browseFolder(const BrowseFolderRequest &) override { return {}; }
};

UiServices *g_override = nullptr;

// The Open With dialog picks and tells through these services in the
// program (the shell library, which has none, keeps the dialog's own), and
// so is a start's refusal told that comes after the start returned.
const bool g_openWithHosted = [] {
    gio::setLateRefusalTell(
        [](const gio::Refusal &refusal) { ui().msgBox(refusalReport(refusal), mb::Critical); });
    setOpenWithHost({[](const QString &title, const QString &startFolder) {
                         OpenFileRequest request;
                         request.title = title;
                         request.startFolder = startFolder;
                         request.filter = QStringLiteral("All Files|*");
                         const QStringList picked = ui().openFiles(request);
                         return picked.isEmpty() ? QString() : picked.front();
                     },
                     [](const QString &text) { ui().msgBox(text, mb::OKOnly | mb::Critical); }});
    return true;
}();

} // namespace

UiServices &ui() {
    static QtUiServices real;
    static CancelledUiServices cancelled;
    if (terminationRequested())
        return cancelled;
    return g_override ? *g_override : real;
}

void setUiServices(UiServices *services) { g_override = services; }

QString appTitle() { return g_appTitle; }
void setAppTitle(const QString &title) { g_appTitle = title; }

void fitFileDialog(QFileDialog &dialog) {
    constexpr int MinWidth = 760, MinHeight = 460;
    QSize size = dialog.sizeHint().expandedTo(QSize(MinWidth, MinHeight));
    if (const QScreen *screen = dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size);
    auto *view = dialog.findChild<QTreeView *>();
    auto *model = dialog.findChild<QFileSystemModel *>();
    if (!view || !model)
        return;
    // The folder is read in the background: the columns are sized once its
    // entries are known, so that no size, type or date is cut.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
        int others = 0;
        for (int column = 1; column < view->header()->count(); ++column) {
            view->resizeColumnToContents(column);
            others += view->columnWidth(column);
        }
        view->setColumnWidth(0, std::max(view->columnWidth(0), view->viewport()->width() - others));
    });
}

} // namespace platform
