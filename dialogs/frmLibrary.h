#pragma once
// The icon Library: the program's own icons (unpacked from icon.lib into
// Icons/) as a grid of cells with captions, one view per category. OK hands
// the chosen icon, "\icons\" and its file name, to the window that asked
// (kv::iconAsker); Cancel and Esc only hide the window, which keeps its
// views, scroll positions and selections until it unloads.
//
// A view is a canvas inside the frame Pic1 with its own scroll bar. Its
// icons are painted once into the canvas's picture, which is saved as the
// view's grid bitmap with its name list beside it; a later window instance
// builds the view from those two cache files instead of loading every
// icon. Cells are plain records the canvas draws and hit-tests.

#include "platform/FormRegistry.h"
#include "platform/WindowFrame.h"

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QVector>

class QListWidget;
class QFrame;
class QPushButton;
class QScrollBar;
class frmLibrary;

namespace kvdialogs {

/// The canvas of one view (Pic2): its painted picture, the captions of its
/// cells over it, and the caption of the selected cell highlighted.
class LibraryCanvas : public QWidget {
    Q_OBJECT
  public:
    LibraryCanvas(frmLibrary *owner, int view, QWidget *parent);
    QImage picture; // the persistent drawing, in pixels
    int view;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override; // the tip with a cell's full name

  private:
    int cellAt(const QPoint &px) const;
    frmLibrary *m_owner;
};

} // namespace kvdialogs

class frmLibrary : public platform::Form {
    Q_OBJECT
  public:
    frmLibrary();
    ~frmLibrary() override;

    void Form_Load() override;
    void Form_Unload(int &cancel) override;

    /// Shows view `lv` (the category file `FName`), building it first on its
    /// first use in this window's life.
    void ShowView(const QString &FName, int lv);

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdRefresh_Click();
    void List1_Click();
    /// A press on cell `cell`'s area or caption, any mouse button.
    void Lbl_MouseDown(int cell);
    /// A double click on a cell: selected by its first press, sent at once.
    void Lbl_DblClick(int cell);
    /// A press on the empty canvas of view `view`.
    void Pic2_MouseDown(int view, Qt::MouseButton button);
    void VS1_Change(int view);

    // ---- state -----------------------------------------------------------
    struct Cell {
        int view = 0;
        QRect area;       // the clickable cell, twips on its canvas
        QString spec;     // "\icons\" + file name
        QString caption;  // the shown caption, fitted into the cell
        QString fullName; // the caption before shortening, shown as the cell's tip
    };
    /// Where cell `cell`'s caption stands on its canvas, in pixels: under the
    /// cell, as wide as the cell.
    QRect captionRect(int cell) const;
    /// The width a caption's text may take: the cell's less a pixel on
    /// either side, so that no caption touches its neighbour.
    int captionTextWidth() const;
    struct View {
        bool built = false;
        kvdialogs::LibraryCanvas *canvas = nullptr;
        QScrollBar *bar = nullptr;
        int canvasHeight = 0; // twips
        int firstCell = 0, lastCell = -1;
        int selected = 0; // cell number, 0 = none
    };
    int CurrentView = 0;
    QString ResolutionTag;
    int LastCell = 0;
    bool FromCache = false;
    QVector<View> views;    // one per List1 entry
    QVector<Cell> cells;    // element 0 is the template
    QStringList categories; // List1's entries after "All Categories"

    QListWidget *List1 = nullptr;
    QFrame *Pic1 = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdRefresh = nullptr;
    platform::OuterFrame *Frame = nullptr; // the outer size, in a fixed dialog frame

    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }
    int frameHeight() const { return m_frameHeight; }
    int canvasWidth() const { return m_canvasWidth; }

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void layoutControls();
    void fillCategoryList();
    View &createView(int lv);
    /// Builds view `lv` from its cache files or by painting its icons.
    void buildView(int lv, const QString &categoryFile);
    void paintNames(int lv, const QStringList &names, bool fromCache, bool checkExists);
    void setScrollBar(int lv);
    void showOnly(int lv);
    void selectCell(int view, int cell);

    int m_cellWidth = 880, m_cellHeight = 480, m_frameHeight = 4400, m_canvasWidth = 5620;
    bool m_listUpdating = false;
};

namespace kvdialogs {
/// Installs the icon Library's window entry "frmLibrary" and its closer.
void installLibraryEntry();
} // namespace kvdialogs
