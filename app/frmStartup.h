#pragma once
// The splash screen: "Initializing " and a growing row of dots while the
// program starts. It exists from the start procedure's first dot until
// the start procedure unloads it, and never while option 9 is "1".
//
// Its first look (the icon, "Initializing " and one dot) is kept as a
// picture in the user's cache folder: laying out text costs the start
// the font database and the first text shaping (about 10 ms), which the
// toolbar itself does not need before it is on the screen. A start that
// finds the picture of its configuration shows it as it is and lays the
// text out only at the first dot after the toolbar is on the screen (the
// dots before it are counted and shown then); the unload draws the first
// look afresh (the fonts are loaded by then) and rewrites the picture when
// it differs.

#include "platform/FormRegistry.h"

#include <QLabel>

class frmStartup : public platform::Form {
    Q_OBJECT
  public:
    frmStartup();
    void Form_Load() override;
    void Form_Unload(int &cancel) override;

    /// Shows the window, with its first look taken from the cached
    /// picture when there is one for this configuration.
    void ShowFirstLook();
    /// Adds a dot to the shown window and paints it at once (while the
    /// cached picture is held, only counts it).
    void AddDot();
    /// The toolbar is on the screen: dots show from now on.
    void LetDotsShow();
    /// Counts the dot that the first showing shows.
    void CountFirstDot() { ++m_dots; }
    /// The dots added so far (shown, or held with the cached picture).
    int Dots() const { return m_dots; }
    /// Whether the window shows the cached picture (its labels not yet laid out).
    bool ShowsCachedLook() const { return !m_look.isNull(); }
    /// Where the picture of this configuration's first look is kept.
    QString LookCachePath() const;

    QLabel *Image1 = nullptr; // the program's icon, 480 x 480 twips
    QLabel *Label1 = nullptr; // "Initializing "
    QLabel *Label2 = nullptr; // the dots

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    /// Sets the labels' texts and places them (this needs the fonts).
    void layOutLabels();
    /// Leaves the cached picture for the live labels.
    void goLive();
    /// The first look drawn by the widgets themselves.
    QImage renderFirstLook();
    QImage m_look;
    bool m_laidOut = false;
    bool m_holdDots = false;
    int m_dots = 0; // the dots shown, or to show once the labels are live
};

namespace ShowForms {

/// Adds one dot to the splash screen, showing it first when needed
/// (without taking the focus). Does nothing while option 9 is "1" or after
/// the start procedure has ended (StartingUp 0).
void ShowStartupProgress();
/// Tells the splash screen that the toolbar is on the screen (the first
/// build calls it right after showing the toolbar).
void ToolbarShownAtStart();

} // namespace ShowForms
