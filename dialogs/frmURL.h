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
    /// after a message, when the address is refused or nothing was stored.
    bool UpdateToolbar();
    void cmdOK_Click();
    void cmdCancel_Click();
    void Check1_Click();

    /// The address the boxes give, or "" when it is no web address.
    static QString validAddress(const QString &text);

    QLabel *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *txtTitle = nullptr, *txtAddress = nullptr;
    QCheckBox *Check1 = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;

  protected:
    void reject() override;

  private:
    kv::WebLinkRequest m_request;
};

namespace kvdialogs {
/// The "frmWebLink" entry: finishes the waiting dropped link, if any. While
/// option 18 is "0" the dialog is shown (posted to the event loop, never
/// from inside the caller's tick); while it is "1" the link is stored at once.
void finishWebLink();
} // namespace kvdialogs
