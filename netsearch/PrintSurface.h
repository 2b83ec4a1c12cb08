#pragma once
// A white picture box with a single border that keeps what was printed on
// it: lines of text from a starting height down, in the window's font.
// The printed lines are the box's model; painting only draws them.

#include <QFrame>
#include <QStringList>

namespace kvnetsearch {

class PrintSurface : public QFrame {
  public:
    explicit PrintSurface(QWidget *parent = nullptr);

    /// Erases everything printed; printing starts at the top again.
    void Cls();
    /// Where the next line starts, in pixels from the top.
    void setCurrentY(int px);
    /// Prints one line and moves below it.
    void Print(const QString &line);

    QStringList lines() const { return m_lines; }
    int firstLineY() const { return m_firstY; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QStringList m_lines;
    int m_firstY = 0;
};

} // namespace kvnetsearch
