#pragma once
// Our own Open With dialog: the applications registered for the file's
// type first, then every other application, and a Browse button for any
// program on disk. The chosen one is started with the file as its one
// argument. It lives with the start of files (kvlaunch), so that the shell
// library offers the same dialog where the program does.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QListWidget;

namespace platform {

class OpenWith {
  public:
    virtual ~OpenWith() = default;
    /// Lets the user choose a program for `file` and starts it with the
    /// file. Returns once the choice is made or cancelled.
    virtual void openWith(const QString &file) = 0;
};

OpenWith &openWith();
/// Installs `o` (not owned); nullptr restores the dialog.
void setOpenWith(OpenWith *o);

/// What the dialog asks of the program it runs in: Browse's pick of a
/// program file ("" when cancelled, `startFolder` where it opens), and the
/// report of a chosen program that did not start. The program hands them
/// to its own pickers and boxes; where none is set (the shell library), a
/// file dialog and a Korvane message box.
struct OpenWithHost {
    std::function<QString(const QString &title, const QString &startFolder)> pickProgram;
    std::function<void(const QString &text)> tell;
};
void setOpenWithHost(OpenWithHost host);

class OpenWithDialog : public QDialog {
  public:
    explicit OpenWithDialog(const QString &file, QWidget *parent = nullptr);

    /// The entries offered (desktop entry paths or ids), recommended first.
    QStringList recommended() const { return m_recommended; }
    QStringList others() const { return m_others; }

    /// Selects the offered entry; false when it is not offered.
    bool select(const QString &entry);
    /// What the user chose: an offered entry or a browsed program.
    QString chosen() const;

    /// The Browse button: asks for a program with the open-file picker; a
    /// choice is taken at once and the dialog accepted.
    void browse();

    /// Starts the choice with the file. False when nothing was chosen or
    /// it could not be started.
    bool startChosen() const;

  private:
    /// The choice as the user saw it: the program's name in the list, or
    /// the program file browsed for.
    QString chosenName() const;

    QString m_file;
    QStringList m_recommended, m_others;
    QString m_browsed;
    QListWidget *m_list = nullptr;
};

/// The real service: shows OpenWithDialog modally and starts the choice.
class DialogOpenWith : public OpenWith {
  public:
    void openWith(const QString &file) override;
};

class OpenWithDouble : public OpenWith {
  public:
    OpenWithDouble() { setOpenWith(this); }
    ~OpenWithDouble() override { setOpenWith(nullptr); }
    QStringList files;
    void openWith(const QString &file) override { files.append(file); }
};

} // namespace platform
