/*
 * Answers the UI calls from a queue of expected steps. The expect methods append steps in order,
 * and whileShown attaches events to the last one. Each override records what it was shown, takes
 * the front step if its kind matches, runs that step's events and then answers. A step of the
 * wrong kind, or one left over at destruction, fails the test through gtest.
 */
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>

namespace kvtest {

namespace {
// The names are indexed by Kind's order: MsgBox, Input, Popup, OpenFiles, Browse.
const char *kindName(int k) {
    static const char *names[] = {"message box", "input box", "pop-up menu", "open-file picker",
                                  "folder picker"};
    return names[k];
}
} // namespace

ScriptedUi::ScriptedUi() { platform::setUiServices(this); }

ScriptedUi::~ScriptedUi() {
    platform::setUiServices(nullptr);
    for (const Step &s : m_script)
        ADD_FAILURE() << "expected " << kindName(int(s.kind)) << " never came: " << s.text.toStdString();
}

ScriptedUi &ScriptedUi::expectMsgBox(const QString &prompt, int answer) {
    m_script.push_back({Kind::MsgBox, prompt, answer, {}, {}});
    return *this;
}
ScriptedUi &ScriptedUi::expectInputBox(const QString &text) {
    m_script.push_back({Kind::Input, text, 0, {}, {}});
    return *this;
}
ScriptedUi &ScriptedUi::expectPopup(const QString &chosenCaption) {
    m_script.push_back({Kind::Popup, chosenCaption, 0, {}, {}});
    return *this;
}
ScriptedUi &ScriptedUi::expectOpenFiles(const QStringList &paths) {
    m_script.push_back({Kind::OpenFiles, {}, 0, paths, {}});
    return *this;
}
ScriptedUi &ScriptedUi::expectBrowseFolder(const QString &folder) {
    m_script.push_back({Kind::Browse, folder, 0, {}, {}});
    return *this;
}
ScriptedUi &ScriptedUi::whileShown(std::function<void()> events) {
    if (m_script.empty())
        ADD_FAILURE() << "whileShown without an expected box";
    else
        m_script.back().whileShown = std::move(events);
    return *this;
}

// On a mismatch the front step stays queued, so a later call of its kind can still take it.
bool ScriptedUi::take(Kind kind, const QString &what, Step &step) {
    if (m_script.empty() || m_script.front().kind != kind) {
        ADD_FAILURE() << "unexpected " << kindName(int(kind)) << ": " << what.toStdString();
        return false;
    }
    step = m_script.front();
    m_script.pop_front();
    return true;
}

int ScriptedUi::msgBox(const QString &prompt, int style, const QString &title) {
    shownBoxes.append({prompt, style, title});
    Step step;
    // An unexpected box is still kept in shownBoxes, since it is appended first, and is answered
    // Cancel.
    if (!take(Kind::MsgBox, prompt, step))
        return platform::mb::Cancel;
    EXPECT_EQ(prompt.toStdString(), step.text.toStdString()) << "message box text";
    if (step.whileShown)
        step.whileShown();
    return step.answer;
}

QString ScriptedUi::inputBox(const QString &prompt, const QString &, const QString &) {
    Step step;
    // An expected text of "" comes back empty, which the caller sees as a cancelled box.
    return take(Kind::Input, prompt, step) ? step.text : QString();
}

int ScriptedUi::popupMenu(const QList<platform::PopupItem> &items, const QPoint &) {
    shownPopups.append(items);
    Step step;
    // An empty expected caption answers -1, as a menu closed without a choice.
    if (!take(Kind::Popup, QStringLiteral("pop-up menu"), step) || step.text.isEmpty())
        return -1;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].caption != step.text)
            continue;
        // A user reaches an entry only when it and every sub-menu on the
        // way to it are enabled; a sub-menu entry itself is not a choice.
        bool reachable = items[i].enabled && !items[i].subMenu;
        int depth = items[i].depth;
        // Walks back to each entry of smaller depth, which opens the sub-menu holding the chosen
        // one. For depths [0 "A" sub, 1 "B" sub, 2 "C"], choosing C checks B, then A. Entries of
        // equal or greater depth are siblings and are passed over.
        for (int j = i - 1; j >= 0 && depth > 0; --j)
            if (items[j].depth < depth) {
                // The entry that opens the sub-menu holding the ones after it.
                reachable = reachable && items[j].subMenu && items[j].enabled;
                depth = items[j].depth;
            }
        if (!reachable) {
            ADD_FAILURE() << "pop-up menu item cannot be chosen: " << step.text.toStdString();
            return -1;
        }
        return i;
    }
    // No entry carries the expected caption, so the test fails and nothing is chosen.
    ADD_FAILURE() << "pop-up menu has no item " << step.text.toStdString();
    return -1;
}

QStringList ScriptedUi::openFiles(const platform::OpenFileRequest &request) {
    openFileRequests.append(request);
    Step step;
    // An unexpected picker returns no paths, as if it were cancelled.
    if (!take(Kind::OpenFiles, request.title, step))
        return {};
    if (step.whileShown)
        step.whileShown();
    return step.paths;
}

QString ScriptedUi::browseFolder(const platform::BrowseFolderRequest &request) {
    browseRequests.append(request);
    Step step;
    // An unexpected folder picker returns an empty folder.
    if (!take(Kind::Browse, request.title, step))
        return {};
    if (step.whileShown)
        step.whileShown();
    return step.text;
}

} // namespace kvtest
