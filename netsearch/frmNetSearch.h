#pragma once
// The Net Search window: a query, an engine from netsrch.ini, and Find,
// which puts the encoded query into the engine's address and hands it to
// the browser. The last ten queries are offered in the query box's list
// and kept in nsearch.dat, to which the window adds the queries it stored
// when it unloads.
//
// The window is opened through the launcher (an item "netsearch"); it
// stays loaded, minimised, after a search, so the next opening restores it
// without reading its files again.

#include "platform/FormRegistry.h"
#include "platform/KeptMinimised.h"
#include "platform/TwipsGeometry.h"
#include "platform/WindowFrame.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <cstdint>
#include <optional>

class frmNetSearch : public platform::Form, public platform::TwipsGeometry {
    Q_OBJECT
  public:
    frmNetSearch();

    /// Lays the window out, reads the engines and the history, and shows
    /// it; then locks its size.
    void Form_Load() override;
    /// Saves the history (when there is one) and clears NetSearchOpen.
    void Form_Unload(int &cancel) override;

    void cmdFind_Click();
    void cmdClear_Click();
    /// A character typed in the query box or the engine list: Enter runs Find.
    void cmbText_KeyPress(int &keyAscii);
    void cmbEngine_KeyPress(int &keyAscii);

    // ---- controls ----------------------------------------------------------
    QFrame *Frame1 = nullptr;
    QComboBox *cmbText = nullptr; // the query box, editable; its list holds the history, newest first
    QLabel *Label1 = nullptr;
    QComboBox *cmbEngine = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdClear = nullptr;
    platform::OuterFrame *OuterSize = nullptr;    // the outer size, in a fixed frame with a minimise button
    platform::KeptMinimised *Minimised = nullptr; // minimised after a search, however late the window manager

    // ---- state ---------------------------------------------------------------
    QStringList EngineUrls;    // the templates, parallel to cmbEngine
    QStringList SearchHistory; // the stored queries, oldest first
    int16_t HistoryCount = 0;
    // The queries this window stored, oldest first, since its load or its
    // last Clear All: what its unload puts after the file's.
    QStringList AddedQueries;

    /// The window's outer size in twips at load, which it keeps.
    static constexpr int LoadWidth = 6075, LoadHeight = 3000;

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void InitNetSearch();
    bool LoadEngines(); // false: the engine list is missing and cannot be restored
    void LoadHistory();
    void FillHistoryList();
    // The history file's path when it cannot be written (fs::lastError
    // says why), else nothing.
    std::optional<QString> SaveHistory();
    void applyGeometry() override;
    void placeControl(QWidget *control, double left, double top, double width = -1, double height = -1);
};
