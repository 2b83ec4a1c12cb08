#pragma once
// The About window. The toolbar's build loads it hidden to write the
// first start's sample entries, which use nothing of its pages.

#include "platform/FormRegistry.h"

#include <QString>

class frmAbout : public platform::Form {
    Q_OBJECT
  public:
    using platform::Form::Form;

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
};
