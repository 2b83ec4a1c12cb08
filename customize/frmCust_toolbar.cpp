// The edit toolbar under the tree and the three pictures drawn for it
// when the window opens ("button", "sep", "unknown"), which the tree uses
// as well.
#include "customize/frmCust.h"

#include "app/ProgramIcon.h"
#include "platform/KvError.h"
#include "platform/SystemImageList.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QToolBar>

namespace {

// All pictures are 16 x 16 pixels; the drawing below counts in pixels.
constexpr int Size = 16;

// Every picture built from this starts fully transparent, so only what is painted onto it shows
// against the tree or toolbar background.
QPixmap blank() {
    QPixmap pix(Size, Size);
    pix.fill(Qt::transparent);
    return pix;
}

// A design-time picture: the desktop theme's icon of that action, or a
// plain mark when the theme has none.
QPixmap themePicture(const QString &themeName, const QString &mark) {
    // The theme is set up before the lookup, because QIcon::fromTheme searches only the current
    // icon theme.
    platform::ensureIconTheme();
    const QIcon icon = QIcon::fromTheme(themeName);
    // A theme can name an icon and still give a null pixmap at this size, so both the icon and its
    // pixmap are checked before falling back to the drawn mark.
    if (!icon.isNull()) {
        const QPixmap pix = icon.pixmap(Size, Size);
        if (!pix.isNull())
            return pix;
    }
    // The fallback is the mark's character centred on a transparent square in the painter's
    // default font.
    QPixmap pix = blank();
    QPainter p(&pix);
    p.drawText(pix.rect(), Qt::AlignCenter, mark);
    return pix;
}

} // namespace

void frmCust::DrawButtonImage() {
    // A raised square like a push button.
    const QPalette palette = QApplication::palette();
    QPixmap pix(Size, Size);
    pix.fill(palette.color(QPalette::Button));
    QPainter p(&pix);
    p.setPen(Qt::black);
    // With a one-pixel pen, a rectangle 15 wide covers pixels 0 through 15, so the outline runs
    // along all four outer edges. The light lines on the top and left and the dark lines on the
    // bottom and right, drawn inside it, give the raised look.
    p.drawRect(0, 0, 15, 15);
    p.setPen(palette.color(QPalette::Light));
    p.drawLine(1, 1, 14, 1);
    p.drawLine(1, 1, 1, 14);
    p.setPen(palette.color(QPalette::Dark));
    p.drawLine(14, 1, 14, 14);
    p.drawLine(1, 14, 14, 14);
    // The painter is ended before the pixmap is stored, so the stored copy holds the finished
    // drawing.
    p.end();
    ImgIcons.insert(QStringLiteral("button"), pix);
}

void frmCust::DrawSepImage() {
    // A bar three pixels high like a menu separator.
    QPixmap pix = blank();
    QPainter p(&pix);
    // QRect built from two points includes both corners, so rows 7, 8 and 9 are filled (three
    // pixels high) across columns 0 to 14.
    p.fillRect(QRect(QPoint(0, 7), QPoint(14, 9)), Qt::black);
    p.end();
    ImgIcons.insert(QStringLiteral("sep"), pix);
}

void frmCust::DrawUnknownImage() {
    // An empty frame: a node whose picture is not made yet.
    QPixmap pix = blank();
    QPainter p(&pix);
    p.setPen(Qt::black);
    // The points give a 13 x 9 rect; shrinking it by one in each direction leaves 12 x 8, and a
    // one-pixel pen outlines that from x 2 to 14 and y 4 to 12, the area the two points name.
    p.drawRect(QRect(QPoint(2, 4), QPoint(14, 12)).adjusted(0, 0, -1, -1));
    p.end();
    ImgIcons.insert(QStringLiteral("unknown"), pix);
}

// All pictures go into ImgIcons before the loop below reads them by key; a key that is missing
// would give a null pixmap and so a blank button.
void frmCust::InitEditToolbar() {
    ImgIcons.insert(QStringLiteral("kv"), Korvane2::ProgramPixmap(Size));
    ImgIcons.insert(QStringLiteral("delete"),
                    themePicture(QStringLiteral("edit-delete"), QStringLiteral("x")));
    ImgIcons.insert(QStringLiteral("undo"), themePicture(QStringLiteral("edit-undo"), QStringLiteral("u")));
    ImgIcons.insert(QStringLiteral("cut"), themePicture(QStringLiteral("edit-cut"), QStringLiteral("c")));
    ImgIcons.insert(QStringLiteral("copy"), themePicture(QStringLiteral("edit-copy"), QStringLiteral("C")));
    ImgIcons.insert(QStringLiteral("paste"), themePicture(QStringLiteral("edit-paste"), QStringLiteral("p")));
    ImgIcons.insert(QStringLiteral("up"), themePicture(QStringLiteral("go-up"), QStringLiteral("^")));
    ImgIcons.insert(QStringLiteral("down"), themePicture(QStringLiteral("go-down"), QStringLiteral("v")));
    ImgIcons.insert(QStringLiteral("new"), themePicture(QStringLiteral("document-new"), QStringLiteral("+")));
    // BuildMenuTree copies "unknown", "new", "sep" and "button" into the tree's image list only if
    // they are already in ImgIcons, so these must be drawn before the tree is built.
    DrawButtonImage();
    DrawSepImage();
    DrawUnknownImage();

    // The entries are laid out left to right in this order; an entry with a null key becomes a
    // separator.
    const struct {
        const char *key, *tip;
    } buttons[] = {
        {"up", "Move Selection Up"},  {"down", "Move Selection down"},
        {nullptr, nullptr},           {"button", "Add New Button"},
        {"new", "Add New Menu Item"}, {"sep", "Insert Separator"},
        {nullptr, nullptr},           {"cut", "Cut Item"},
        {"copy", "Copy Item"},        {"paste", "Paste"},
        {nullptr, nullptr},           {"delete", "Delete"},
        {"undo", "Undo Delete"},
    };
    for (const auto &b : buttons) {
        if (!b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        // The same key names the picture and the action, and it is captured by value, so a click
        // passes on the key that chose its picture.
        const QString key = QString::fromLatin1(b.key);
        QAction *action = Toolbar1->addAction(QIcon(ImgIcons.value(key)), QString());
        action->setObjectName(key);
        action->setToolTip(QString::fromLatin1(b.tip));
        connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
}

void frmCust::Toolbar1_ButtonClick(const QString &key) {
    // The selected node's position is saved before the command changes the tree; Timer1_Timer
    // later selects the node at that position again.
    platform::skipOnError([&] { SelIndex = Tree.IndexOf(SelectedItem()); });
    // Lowering the key makes the match case-insensitive; a key not listed does nothing.
    const QString k = key.toLower();
    // The command runs under skipOnError, so the resets and the properties refresh below still
    // happen when it fails.
    platform::skipOnError([&] {
        if (k == QStringLiteral("up"))
            MoveUp();
        else if (k == QStringLiteral("down"))
            MoveDown();
        else if (k == QStringLiteral("button"))
            mnuPopupAddButton_Click();
        else if (k == QStringLiteral("new"))
            mnuPopupAddMenuItem_Click();
        else if (k == QStringLiteral("sep"))
            mnuPopupSeparator_Click();
        else if (k == QStringLiteral("cut"))
            mnuPopupCut_Click();
        else if (k == QStringLiteral("copy"))
            mnuPopupCopy_Click();
        else if (k == QStringLiteral("paste"))
            mnuPopupPaste_Click();
        else if (k == QStringLiteral("delete"))
            mnuPopupRemove_Click();
        else if (k == QStringLiteral("undo"))
            UndoDelete();
    });
    NodeDragActive = 0;
    CurNode = nullptr;
    platform::skipOnError([&] { ShowNodeProperties(); });
}
