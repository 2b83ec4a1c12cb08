#pragma once
// The one look of Korvane's message boxes: caption, icon, buttons, default
// and escape button, and the answer numbers. The program's UI services show
// every box through showMessageBox, and so does the shell library KVSHELL2,
// which links only the program's start of files (kvlaunch): header-only,
// so that a box the library shows is a Korvane box like all others.

#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace platform {

// Message box styles and answers, with the toolkit's numbers, because
// Korvane's code combines and compares them as numbers.
namespace mb {
constexpr int OKOnly = 0;
constexpr int OKCancel = 1;
constexpr int AbortRetryIgnore = 2;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int RetryCancel = 5;
constexpr int Critical = 16;
constexpr int Question = 32;
constexpr int Exclamation = 48;
constexpr int Information = 64;
constexpr int DefaultButton2 = 256;
constexpr int DefaultButton3 = 512;

constexpr int OK = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;

/// The answer of a box closed by no button of its own (Esc, its close box,
/// or the program closing it): OK where OK stands alone, No on a Yes/No
/// box, Cancel on every other.
constexpr int closedAnswer(int style) {
    switch (style & 0x7) {
    case YesNo:
        return No;
    case OKCancel:
    case AbortRetryIgnore:
    case YesNoCancel:
    case RetryCancel:
        return Cancel;
    default:
        return OK;
    }
}
} // namespace mb

/// The caption of a box whose caller names none: the program's title.
/// (The application's own name differs on purpose: a window titled so is
/// how a second start finds the running copy.)
inline const QString BoxTitle = QStringLiteral("Korvane");

/// Shows a modal message box captioned `title` and waits for its answer.
/// `style` combines the mb button, icon and default-button values. Returns
/// the mb answer of the button pressed (Esc presses Cancel where the box
/// has one, and OK where OK stands alone). `afterClose`, when given, runs
/// once the box is closed, before its answer is read.
inline int showMessageBox(const QString &prompt, int style, const QString &title,
                          void (*afterClose)() = nullptr) {
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(prompt);
    switch (style & 0x70) {
    case mb::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case mb::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case mb::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case mb::Information:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Button {
        const char *text;
        int answer;
    };
    QList<Button> buttons;
    switch (style & 0x7) {
    case mb::OKCancel:
        buttons = {{"OK", mb::OK}, {"Cancel", mb::Cancel}};
        break;
    case mb::AbortRetryIgnore:
        buttons = {{"&Abort", mb::Abort}, {"&Retry", mb::Retry}, {"&Ignore", mb::Ignore}};
        break;
    case mb::YesNoCancel:
        buttons = {{"&Yes", mb::Yes}, {"&No", mb::No}, {"Cancel", mb::Cancel}};
        break;
    case mb::YesNo:
        buttons = {{"&Yes", mb::Yes}, {"&No", mb::No}};
        break;
    case mb::RetryCancel:
        buttons = {{"&Retry", mb::Retry}, {"Cancel", mb::Cancel}};
        break;
    default:
        buttons = {{"OK", mb::OK}};
        break;
    }
    QList<QPushButton *> pushed;
    for (const Button &b : buttons)
        pushed << box.addButton(QString::fromLatin1(b.text), QMessageBox::ActionRole);
    const int defaultIndex = (style & mb::DefaultButton3) ? 2 : (style & mb::DefaultButton2) ? 1 : 0;
    if (defaultIndex < pushed.size())
        box.setDefaultButton(pushed[defaultIndex]);
    // Esc and the close box answer Cancel where the box has one, and OK
    // on a box with OK alone; a Yes/No or Abort/Retry/Ignore box must be
    // answered with one of its buttons.
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].answer == mb::Cancel || buttons.size() == 1)
            box.setEscapeButton(pushed[i]);
    box.exec();
    if (afterClose)
        afterClose();
    const int chosen = pushed.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    if (chosen < 0) // closed by Esc, the window's close button or the program
        return mb::closedAnswer(style);
    return buttons[chosen].answer;
}

} // namespace platform
