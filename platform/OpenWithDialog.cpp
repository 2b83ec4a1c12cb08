#include "platform/OpenWithDialog.h"

#include "platform/GioApps.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFile.h"
#include "platform/ShellExecute.h"
#include "platform/ShownName.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {
namespace {

OpenWith *g_openWith = nullptr;

OpenWithHost &host() {
    static OpenWithHost current{
        [](const QString &title, const QString &startFolder) {
            QFileDialog dialog(nullptr, title, startFolder);
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setFileMode(QFileDialog::ExistingFile);
            return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                       ? dialog.selectedFiles().constFirst()
                       : QString();
        },
        [](const QString &text) { showMessageBox(text, mb::OKOnly | mb::Critical, BoxTitle); }};
    return current;
}

QString entryKey(const gio::AppEntry &app) { return app.file.isEmpty() ? app.id : app.file; }

} // namespace

OpenWith &openWith() {
    static DialogOpenWith real;
    return g_openWith ? *g_openWith : real;
}

void setOpenWith(OpenWith *o) { g_openWith = o; }

void setOpenWithHost(OpenWithHost h) { host() = std::move(h); }

OpenWithDialog::OpenWithDialog(const QString &file, QWidget *parent) : QDialog(parent), m_file(file) {
    setWindowTitle(QStringLiteral("Open With"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose the program you want to use to open this file:\n%1")
                                     .arg(QFileInfo(file).fileName()),
                                 this));
    m_list = new QListWidget(this);
    layout->addWidget(m_list);

    auto addHeading = [this](const QString &text) {
        auto *item = new QListWidgetItem(text, m_list);
        item->setFlags(Qt::ItemIsEnabled);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    };
    auto addApp = [this](const gio::AppEntry &app) {
        auto *item = new QListWidgetItem(app.name, m_list);
        item->setData(Qt::UserRole, entryKey(app));
    };

    const QList<gio::AppEntry> forType = gio::appsForType(gio::contentType(file));
    addHeading(QStringLiteral("Recommended Programs"));
    for (const gio::AppEntry &app : forType) {
        m_recommended.append(entryKey(app));
        addApp(app);
    }
    addHeading(QStringLiteral("Other Programs"));
    for (const gio::AppEntry &app : gio::allApps()) {
        if (m_recommended.contains(entryKey(app)))
            continue;
        m_others.append(entryKey(app));
        addApp(app);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *browseButton =
        buttons->addButton(QStringLiteral("&Browse..."), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browseButton, &QPushButton::clicked, this, &OpenWithDialog::browse);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (!item->data(Qt::UserRole).toString().isEmpty())
            accept();
    });
    if (!m_recommended.isEmpty())
        select(m_recommended.front());
}

bool OpenWithDialog::select(const QString &entry) {
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->data(Qt::UserRole).toString() == entry) {
            m_list->setCurrentRow(i);
            m_browsed.clear();
            return true;
        }
    }
    return false;
}

QString OpenWithDialog::chosen() const {
    if (!m_browsed.isEmpty())
        return m_browsed;
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void OpenWithDialog::browse() {
    const QString picked = host().pickProgram(QStringLiteral("Open With"), QStringLiteral("/usr/bin"));
    if (picked.isEmpty())
        return;
    m_browsed = picked;
    accept();
}

bool OpenWithDialog::startChosen() const {
    const QString choice = chosen();
    if (choice.isEmpty())
        return false;
    QString why;
    bool started = false;
    // A refusal heard after the start returned is told as one heard at once.
    const gio::LateRoute route({}, [file = m_file, name = chosenName()](const gio::Refusal &refusal) {
        host().tell(notOpenedWithReport(file, name, refusal.reason));
    });
    if (choice == m_browsed) {
        const int result =
            shell().execute(choice, {m_file}, QFileInfo(m_file).absolutePath(), sw::ShowNormal);
        started = result > 32;
        why = result == se::FileNotFound ? missingProgramReason(choice) : shell().refusal();
    } else {
        started = gio::launch(choice, {m_file}, QFileInfo(m_file).absolutePath(), &why);
    }
    // A program chosen that starts nothing is told, as any failed start,
    // by the name the user chose it by, with the reason.
    if (!started)
        host().tell(notOpenedWithReport(m_file, chosenName(), why));
    return started;
}

QString OpenWithDialog::chosenName() const {
    if (!m_browsed.isEmpty())
        return m_browsed;
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->text() : QString();
}

void DialogOpenWith::openWith(const QString &file) {
    OpenWithDialog dialog(file);
    if (dialog.exec() == QDialog::Accepted)
        dialog.startChosen();
}

} // namespace platform
