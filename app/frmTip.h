#pragma once
// The tip dialog: a title, a text, "Don't show this message again" and OK.
// The caller loads it, sets lblTitle, lblTip and FieldNum, and shows it
// modally; OK (also Enter and Esc) stores the check box in option
// position FieldNum (when above 0) and unloads the dialog, so the next use
// starts unticked.

#include "platform/FormRegistry.h"
#include "platform/WindowFrame.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <cstdint>

class QEventLoop;

class frmTip : public platform::Form {
    Q_OBJECT
  public:
    frmTip();
    void Form_Load() override;

    QWidget *Picture1 = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblTip = nullptr;
    QCheckBox *Check1 = nullptr;
    QPushButton *cmdOK = nullptr;
    /// A fixed dialog frame without control box: no close, minimise or
    /// maximise button; a dialog minimised all the same comes back.
    platform::OuterFrame *Frame = nullptr;

    /// The option position the check box is stored in; 0 or less: nowhere.
    int16_t FieldNum = 0;

    /// Shows the dialog application-modal and returns once OK unloaded it.
    /// The text is never cut: one longer than its designed place takes
    /// the panel down to near its edge, and beyond that the panel and the
    /// dialog grow, the check box and OK moving down with them.
    void ShowModal();
    void cmdOK_Click();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void FitText();
    bool m_done = false;
    QEventLoop *m_loop = nullptr;
};
