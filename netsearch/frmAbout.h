#pragma once
// The About window: the product page (logo, title picture, version), the
// System page (kernel, processor, memory, volumes, folders) and the Drives
// page (the space of a chosen volume). It is laid out by InitAbout before
// each showing and released when it closes (OK, Esc or the close box).
//
// The toolbar's build also loads it hidden to write the first start's
// sample entries, which use nothing of its pages; its controls are made
// only when it is laid out.

#include "platform/FormRegistry.h"
#include "platform/WindowFrame.h"

#include <QString>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabBar;
namespace kvnetsearch {
class PrintSurface;
}

class frmAbout : public platform::Form {
    Q_OBJECT
  public:
    using platform::Form::Form;

    /// Lays the window out and fills the product page, which shows first.
    void InitAbout();

    /// Writes the sample single buttons and menus into an empty Menus/
    /// folder; does nothing when it holds any menu file. A failure is
    /// reported in a message box; what was written stays.
    void IncludeCommonFiles();
    /// Whether the last IncludeCommonFiles finished without a failure.
    bool SamplesComplete = false;

    /// `Exe` holds an extension without its dot on entry ("txt"); on
    /// return the program that opens such files (its desktop entry or the
    /// program file), or "" when there is none. `sTitle` gets the name to
    /// show for it, only when one was found.
    void GetExe(QString &Exe, QString &sTitle);

    // ---- handlers ------------------------------------------------------------
    /// Shows the page of the selected tab's key ("korvane", "system", "drives").
    void TabStrip1_Click();
    void Drive1_Change();
    void cmdOK_Click();
    /// Every key of the window comes here first; Esc (27) closes it.
    void Form_KeyDown(int keyCode, int shift);

    // ---- controls (made by InitAbout) ------------------------------------------
    QTabBar *TabStrip1 = nullptr;
    QFrame *Frame1 = nullptr;
    QFrame *pnlKorvane = nullptr;
    kvnetsearch::PrintSurface *PicKorvane = nullptr;
    QFrame *picLogo = nullptr;
    QLabel *picArrow = nullptr;
    QLabel *picTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QFrame *pnlInfo = nullptr;
    QComboBox *Drive1 = nullptr;
    kvnetsearch::PrintSurface *picInfo = nullptr;
    QPushButton *cmdOK = nullptr;
    platform::OuterFrame *OuterSize = nullptr; // the outer size, in a fixed dialog frame

    /// The window's outer size in twips.
    static constexpr int FormWidth = 6200, FormHeight = 5930;

  protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void makeControls();
    void ShowSystemInfo();
    void ShowDriveInfo();
    void unloadSelf();
};
