// The real message box: Esc answers Cancel where the box has one, OK where
// OK stands alone, and nothing on a Yes/No box, which needs an answer.
#include "platform/UiServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace mb = platform::mb;

namespace {
/// Presses Esc on the box once it is up; at the next turn of the event
/// loop, a box still open is recorded and answered with the button
/// captioned `fallback` (else its first button). Lives as long as the box it drives.
class EscPresser {
  public:
    EscPresser(const QString &fallback, bool *stillOpen) {
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this, fallback, stillOpen] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (!m_pressed) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &esc);
                m_pressed = true;
                return;
            }
            *stillOpen = true;
            QAbstractButton *answer = box->buttons().value(0);
            for (QAbstractButton *b : box->buttons())
                if (b->text() == fallback)
                    answer = b;
            answer->click();
        });
        m_tick.start();
    }

  private:
    QTimer m_tick;
    bool m_pressed = false;
};
} // namespace

TEST(MessageBox, EscAnswersCancelOrALoneOkAndLeavesAYesNoBoxOpen) {
    platform::setUiServices(nullptr);
    struct Case { int style; int answer; bool stillOpen; };
    const Case cases[] = {
        {mb::OKCancel, mb::Cancel, false},
        {mb::YesNoCancel, mb::Cancel, false},
        {mb::RetryCancel, mb::Cancel, false},
        {mb::OKOnly, mb::OK, false},
        {mb::YesNo, mb::No, true},
    };
    for (const Case &c : cases) {
        bool stillOpen = false;
        EscPresser presser(QStringLiteral("&No"), &stillOpen);
        EXPECT_EQ(platform::ui().msgBox(QStringLiteral("Save?"), c.style, QStringLiteral("Korvane")), c.answer)
            << "style " << c.style;
        EXPECT_EQ(stillOpen, c.stillOpen) << "style " << c.style;
    }
}
