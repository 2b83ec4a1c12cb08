#pragma once
// The Web Link dialog "Create Web Link": names a dropped web address before
// it is stored as a web-link entry (title, icon spec "http", the address).
// It works on the request the drop captured (kv::WebLinkRequest), so where
// the link goes was fixed at the drop. The address is checked before it is
// stored: the first line of the box, an http or https address with a host.

#include "app/WebLinkRequest.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmURL : public QDialog {
    Q_OBJECT
  public:
    explicit frmURL(const kv::WebLinkRequest &request, QWidget *parent = nullptr);

    /// Stores the link as the boxes hold it at the request's target. False,
    /// after a message, when the address is refused, the menu is full
    /// (Korvane2::FullMenuMessage), its file is gone, or the file could
    /// not be written (the drop path's box: the file and the reason). On a
    /// menu item or a single button, false when Korvane2::PasteItem stored
    /// nothing: its own box has said why. A new single button goes through
    /// Korvane2::AddSingleButtons, refused and told as it is.
    bool UpdateToolbar();
    void cmdOK_Click();
    void cmdCancel_Click();
    void Check1_Click();

    /// "SingleButtons" once a single button was stored, else "".
    QString Tag;
    /// Whether the last OK stored nothing (a box said why), so that the
    /// dialog is shown again with what the user typed; asking clears it.
    /// Not after a link for a single button refused because the strip had
    /// changed since it was built: the button it was dropped on may be
    /// another one now; nor when the target has no room for it
    /// (targetHasRoom), which no other try can change.
    bool takeComesBack();

    /// The address the boxes give, or "" when it is no web address.
    static QString validAddress(const QString &text);

    QLabel *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *txtTitle = nullptr, *txtAddress = nullptr;
    QCheckBox *Check1 = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;

  protected:
    void reject() override;

  private:
    /// Whether the target takes one more entry: a full menu
    /// (Korvane2::MenuRoom) or a strip whose files leave no name for one
    /// more button (Korvane2::SingleButtonRoom) refuses every try.
    bool targetHasRoom() const;
    kv::WebLinkRequest m_request;
    bool m_comesBack = false;
    bool m_targetGone = false;
};

namespace kvdialogs {
/// Finishes the waiting dropped link, if any: through the dialog, shown
/// modally, when `showDialog` (and again after an OK that could not store
/// the link), else stored at once. Returns the dialog's Tag.
/// The toolbar's drop work calls it (frmToolbar::webLinkDialog) and redraws
/// the single buttons when it gives "SingleButtons".
QString runWebLink(bool showDialog);
/// The "frmWebLink" entry, for a tick that does not redraw itself: posts
/// runWebLink to the event loop (the dialog while option 18 is "0") and
/// redraws the single buttons when one was stored.
void finishWebLink();
} // namespace kvdialogs
