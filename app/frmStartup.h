#pragma once
// The splash screen: "Initializing " and a growing row of dots while the
// program starts. It exists from the start procedure's first dot until
// the start procedure unloads it, and never while option 9 is "1".

#include "platform/FormRegistry.h"

#include <QLabel>

class frmStartup : public platform::Form {
    Q_OBJECT
  public:
    frmStartup();
    void Form_Load() override;

    QLabel *Image1 = nullptr; // the program's icon, 480 x 480 twips
    QLabel *Label1 = nullptr; // "Initializing "
    QLabel *Label2 = nullptr; // the dots

  protected:
    void paintEvent(QPaintEvent *event) override;
};

namespace ShowForms {

/// Adds one dot to the splash screen, showing it first when needed
/// (without taking the focus). Does nothing while option 9 is "1" or after
/// the start procedure has ended (StartingUp 0).
void ShowStartupProgress();

} // namespace ShowForms
