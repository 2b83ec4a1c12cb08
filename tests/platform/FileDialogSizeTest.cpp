// The file dialog opens wide enough for its columns: once the folder has
// been read, no size, type or date is cut.
#include "platform/UiServices.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

// The test writes one 20480-byte file with a long name into a fresh folder, so the size, type and
// date columns all have text to measure against.
TEST(FileDialogSize, OpensWideWithEveryDetailColumnAsWideAsItsText) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = QStringLiteral("a-rather-long-file-name-for-the-column.png");
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(20480, 'x'));
    file.close();

    QFileDialog dialog(nullptr, QStringLiteral("Select one file."), folder.path());
    // This forces Qt's own widget dialog, whose QFileSystemModel and QTreeView findChild looks up
    // next.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    auto *model = dialog.findChild<QFileSystemModel *>();
    auto *view = dialog.findChild<QTreeView *>();
    ASSERT_TRUE(model && view);
    bool loaded = false;
    platform::fitFileDialog(dialog);
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&loaded] { loaded = true; });
    dialog.show();
    // The folder is read by the model's own thread: the test pumps events until it reports.
    const QDeadlineTimer deadline(10000);
    while (!loaded && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(loaded);
    // One more pass handles events posted while the folder was being read, before anything is
    // measured.
    QCoreApplication::processEvents();

    // The expected size is the size hint, raised to at least 760×460 and capped at nine tenths of
    // the screen; on a 1920×1080 available area the cap is 1728×972, so a hint 600 wide gives 760.
    const QSize screen = dialog.screen()->availableGeometry().size() * 9 / 10;
    EXPECT_EQ(dialog.width(), std::min(std::max(760, dialog.sizeHint().width()), screen.width()));
    EXPECT_EQ(dialog.height(), std::min(std::max(460, dialog.sizeHint().height()), screen.height()));
    const QModelIndex row = model->index(folder.filePath(name));
    ASSERT_TRUE(row.isValid());
    const QFontMetrics fm = view->fontMetrics();
    // Columns 1 to 3 of QFileSystemModel are size, type and date modified; each must be at least
    // as wide as its own text in the view's font.
    for (int column = 1; column < 4; ++column) {
        const QString text = model->index(row.row(), column, row.parent()).data().toString();
        SCOPED_TRACE(text.toStdString());
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(view->columnWidth(column), fm.horizontalAdvance(text));
    }
}
