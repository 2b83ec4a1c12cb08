#pragma once
// A scripted stand-in for the UI services. A test says which boxes it
// expects, in order, and what the user answers; a box nobody expected, or
// an expected box that never came, fails the test.

#include "platform/UiServices.h"

#include <QList>
#include <deque>
#include <functional>

namespace kvtest {

class ScriptedUi : public platform::UiServices {
  public:
    ScriptedUi();           // installs itself
    ~ScriptedUi() override; // uninstalls itself and checks the script was used up

    struct Box {
        QString prompt;
        int style = 0;
        QString title;
    };

    /// The next message box must show exactly `prompt`; it is answered `answer`.
    ScriptedUi &expectMsgBox(const QString &prompt, int answer = platform::mb::OK);
    /// The next input box is answered with `text` ("" = cancelled).
    ScriptedUi &expectInputBox(const QString &text);
    /// The next pop-up menu is answered with the item of this caption
    /// (or -1, none, when the caption is empty). Choosing an item a user
    /// could not reach (disabled, a sub-menu, or inside a disabled one)
    /// fails the test.
    ScriptedUi &expectPopup(const QString &chosenCaption);
    ScriptedUi &expectOpenFiles(const QStringList &paths);
    ScriptedUi &expectBrowseFolder(const QString &folder);
    /// Runs `events` while the box or picker expected last stands, before
    /// it is answered: what a user or a timer does meanwhile in its event
    /// loop (a timer started there fires at the caller's next yield).
    ScriptedUi &whileShown(std::function<void()> events);

    QList<Box> shownBoxes; // every message box, in order
    QList<platform::OpenFileRequest> openFileRequests;
    QList<platform::BrowseFolderRequest> browseRequests;
    QList<QList<platform::PopupItem>> shownPopups;
    int beeps = 0;

    int msgBox(const QString &prompt, int style, const QString &title) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    void beep() override { ++beeps; }
    int popupMenu(const QList<platform::PopupItem> &items, const QPoint &screenPos) override;
    QStringList openFiles(const platform::OpenFileRequest &request) override;
    QString browseFolder(const platform::BrowseFolderRequest &request) override;

  private:
    enum class Kind { MsgBox, Input, Popup, OpenFiles, Browse };
    struct Step {
        Kind kind;
        QString text;
        int answer = 0;
        QStringList paths;
        std::function<void()> whileShown;
    };
    bool take(Kind kind, const QString &what, Step &step);
    std::deque<Step> m_script;
};

} // namespace kvtest
