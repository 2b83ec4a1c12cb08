// Context menus of files, folders and special-folder items, and the
// desktop actions behind them: what an item names starts through the
// program's own shell (platform/ShellExecute.h), never through a shell of
// the system; Open With lists GIO's applications for the file's type.
#include "kvshell2/Shell2.h"

#include "platform/FileSeam.h"
#include "platform/GioApps.h"
#include "platform/KvError.h"
#include "platform/MessageBox.h"
#include "platform/OpenWithDialog.h"
#include "platform/ProgramFile.h"
#include "platform/ShellExecute.h"
#include "platform/ShownName.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMimeDatabase>

#include <cerrno>
#include <cstring>
#include <gio/gio.h>
#include <optional>

namespace kvshell2 {

namespace {

enum Command { Open = 1, OpenContainingFolder, CopyPath, Properties, OpenWithFirst = 100 };

class QtPresenter final : public MenuPresenter {
  public:
    int choose(const QList<MenuEntry> &menu, const QPoint &screenPos) override {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return 0; // no widgets in this process: nothing to show
        QMenu top;
        fill(top, menu);
        QAction *chosen = top.exec(screenPos);
        return chosen ? chosen->data().toInt() : 0;
    }

    // A Korvane box like the program's reports of a failed start: its
    // caption, error icon and OK button.
    void tell(const QString &text) override {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return; // no widgets in this process: nothing to show
        platform::showMessageBox(text, platform::mb::OKOnly | platform::mb::Critical, platform::BoxTitle);
    }

  private:
    static void fill(QMenu &m, const QList<MenuEntry> &entries) {
        for (const MenuEntry &e : entries) {
            if (e.caption == QLatin1String("-")) {
                m.addSeparator();
            } else if (!e.children.isEmpty()) {
                fill(*m.addMenu(e.caption), e.children);
            } else {
                m.addAction(e.caption)->setData(e.id);
            }
        }
    }
};

class GioActions final : public DesktopActions {
  public:
    // Every Open that starts nothing is told here, once, whichever way the
    // item was to start. A document, folder or address whose application
    // may not start is then offered to another, as the program offers it;
    // a file that nothing opens is offered at once, as the program's own
    // routes offer it.
    bool open(const Item &item, const QString &withFile) override {
        platform::DesktopShell shell;
        // A refusal heard after the start returned is told and offered as
        // one heard at once.
        const platform::gio::LateRoute route({}, [](const platform::gio::Refusal &refusal) {
            tellFailure({platform::refusalReport(refusal), refusal.application ? refusal.file : QString()});
        });
        const std::optional<Failure> failure = start(shell, item, withFile);
        if (!failure)
            return true;
        tellFailure(*failure);
        return false;
    }

    QList<AppChoice> appsFor(const QString &path) override {
        QList<AppChoice> out;
        static const QMimeDatabase db;
        const QMimeType type = QFileInfo(path).isDir() ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                                                       : db.mimeTypeForFile(path);
        GList *apps = g_app_info_get_all_for_type(type.name().toUtf8().constData());
        for (GList *l = apps; l; l = l->next) {
            GAppInfo *app = G_APP_INFO(l->data);
            const char *id = g_app_info_get_id(app);
            if (!id || !g_app_info_should_show(app))
                continue;
            out.append({QString::fromUtf8(id), QString::fromUtf8(g_app_info_get_name(app))});
        }
        g_list_free_full(apps, g_object_unref);
        return out;
    }

    // A program chosen under Open With that starts nothing (it failed, or
    // is no longer installed) is told in the program's words: the file,
    // and the program by the name the menu showed.
    bool openWith(const AppChoice &choice, const QString &path) override {
        QString why;
        const platform::gio::LateRoute route({}, [path, name = choice.name](const platform::gio::Refusal &refusal) {
            presenter().tell(platform::notOpenedWithReport(path, name, refusal.reason));
        });
        const bool ok = platform::gio::launch(choice.id, {path}, QFileInfo(path).absolutePath(), &why);
        if (!ok)
            presenter().tell(platform::notOpenedWithReport(path, choice.name, why));
        return ok;
    }

    void copyText(const QString &text) override {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        if (QGuiApplication::clipboard()->supportsSelection())
            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    }

    void showProperties(const Item &item) override {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        QStringList lines;
        lines << QStringLiteral("Name: %1").arg(item.name);
        if (item.kind == Item::Kind::Uri) {
            lines << QStringLiteral("Address: %1").arg(item.target);
        } else {
            const QFileInfo fi(item.target);
            static const QMimeDatabase db;
            const QMimeType type =
                fi.isDir() ? db.mimeTypeForName(QStringLiteral("inode/directory")) : db.mimeTypeForFile(fi);
            lines << QStringLiteral("Type: %1").arg(type.comment())
                  << QStringLiteral("Location: %1").arg(fi.absolutePath());
            if (fi.isFile())
                lines << QStringLiteral("Size: %1").arg(QLocale().formattedDataSize(fi.size()));
            lines << QStringLiteral("Modified: %1")
                         .arg(QLocale().toString(fi.lastModified(), QLocale::LongFormat));
        }
        platform::showMessageBox(lines.join(u'\n'), platform::mb::OKOnly | platform::mb::Information,
                                 QStringLiteral("%1 Properties").arg(item.name));
    }

  private:
    // What an Open that started nothing says, and the file it then offers
    // to Open With ("" for none).
    struct Failure {
        QString report; // "" where Open With alone answers
        QString offered;
    };

    static void tellFailure(const Failure &failure) {
        if (!failure.report.isEmpty())
            presenter().tell(failure.report);
        if (!failure.offered.isEmpty())
            platform::openWith().openWith(failure.offered);
    }

    // Starts the item as the program starts what a menu item names, by the
    // program's own shell (the same code: kvlaunch): a desktop entry or a
    // shortcut by its target, start folder, arguments and hop limit, a
    // program file in its folder with a dropped file as its one argument,
    // a document, folder or address with the application that opens it.
    // The answer to its failure in the program's words; nothing once
    // started.
    static std::optional<Failure> start(platform::DesktopShell &shell, const Item &item,
                                        const QString &withFile) {
        const QString folder = item.kind == Item::Kind::Path && !QFileInfo(item.target).isDir()
                                   ? QFileInfo(item.target).absolutePath()
                                   : QString();
        const int result =
            shell.execute(item.target, withFile.isEmpty() ? QStringList() : QStringList{withFile}, folder,
                          platform::sw::ShowNormal);
        if (result > 32)
            return std::nullopt;
        if (const QString report = platform::refusalReport(shell); !report.isEmpty())
            return Failure{report, shell.refusedApplication() ? shell.refusedFile() : QString()};
        switch (result) {
        case platform::se::FileNotFound:
            return Failure{platform::unavailableReport(
                               platform::startRefused(item.target, platform::notThereReason(item.target))),
                           {}};
        case platform::se::NoAssociation:
            // The user chooses a program for a file nothing opens.
            if (item.kind == Item::Kind::Path && platform::fs::exists(item.target))
                return Failure{{}, item.target};
            return Failure{notStartedReport(item.target, QStringLiteral("Nothing opens a file of its type")),
                           {}};
        default:
            return Failure{notStartedReport(item.target, QStringLiteral("It could not be started")), {}};
        }
    }
};

MenuPresenter *g_presenter = nullptr;
DesktopActions *g_actions = nullptr;

} // namespace

MenuPresenter &presenter() {
    static QtPresenter real;
    return g_presenter ? *g_presenter : real;
}
DesktopActions &actions() {
    static GioActions real;
    return g_actions ? *g_actions : real;
}
void setPresenter(MenuPresenter *p) { g_presenter = p; }
void setActions(DesktopActions *a) { g_actions = a; }

QString notStartedReport(const QString &what, const QString &reason) {
    return platform::notOpenedReport(what, reason);
}

bool runContextMenu(const Item &item, const QPoint &screenPos) {
    QList<MenuEntry> menu;
    menu.append({QStringLiteral("Open"), Open, {}});
    QList<AppChoice> apps;
    const bool onDisk = item.kind != Item::Kind::Uri;
    if (item.kind == Item::Kind::Path) {
        apps = actions().appsFor(item.target);
        if (!apps.isEmpty()) {
            MenuEntry with{QStringLiteral("Open With"), 0, {}};
            for (int i = 0; i < apps.size(); ++i)
                with.children.append({apps[i].name, OpenWithFirst + i, {}});
            menu.append(with);
        }
        menu.append({QStringLiteral("Open Containing Folder"), OpenContainingFolder, {}});
    }
    menu.append({QStringLiteral("-"), 0, {}});
    menu.append({onDisk ? QStringLiteral("Copy Path") : QStringLiteral("Copy Address"), CopyPath, {}});
    menu.append({QStringLiteral("-"), 0, {}});
    menu.append({QStringLiteral("Properties"), Properties, {}});

    const int chosen = presenter().choose(menu, screenPos);
    switch (chosen) {
    case 0:
        return false;
    case Open:
        return actions().open(item, {});
    case OpenContainingFolder: {
        Item folder;
        folder.kind = Item::Kind::Path;
        folder.target = QFileInfo(item.target).absolutePath();
        return actions().open(folder, {});
    }
    case CopyPath:
        actions().copyText(item.target);
        return true;
    case Properties:
        actions().showProperties(item);
        return true;
    default:
        if (chosen >= OpenWithFirst && chosen - OpenWithFirst < apps.size())
            return actions().openWith(apps[chosen - OpenWithFirst], item.target);
        return false;
    }
}

} // namespace kvshell2
