#pragma once
// Stops a writer at its k-th step as a kill would: from the k-th change of
// the file system on (a write, rename, link, removal or new folder),
// every change fails, so nothing the writer does afterwards (its clean-up
// included) reaches the disk. Any box the dead writer would show is
// answered and dropped. Tables run k = 1, 2, ... until a writer finishes
// without reaching its k-th step.

#include "platform/FileSeam.h"
#include "platform/UiServices.h"

#include <QPoint>

namespace kvtest {

class KillSwitch : public platform::UiServices {
  public:
    /// `restore`: the UI services to put back afterwards (the test's own).
    KillSwitch(int k, platform::UiServices *restore) : m_limit(k), m_restore(restore) {
        platform::fs::setFailureHook([this](platform::fs::Op op, const QString &) {
            if (op == platform::fs::Op::Read || op == platform::fs::Op::List)
                return false;
            return ++m_changes >= m_limit;
        });
        platform::setUiServices(this);
    }
    ~KillSwitch() override {
        platform::fs::clearFailureHook();
        platform::setUiServices(m_restore);
    }
    KillSwitch(const KillSwitch &) = delete;
    KillSwitch &operator=(const KillSwitch &) = delete;

    /// Whether the writer reached its k-th step (else it ran to its end).
    bool fired() const { return m_changes >= m_limit; }

    int msgBox(const QString &, int, const QString &) override { return platform::mb::OK; }
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    void beep() override {}
    int popupMenu(const QList<platform::PopupItem> &, const QPoint &) override { return -1; }
    QStringList openFiles(const platform::OpenFileRequest &) override { return {}; }
    QString browseFolder(const platform::BrowseFolderRequest &) override { return {}; }

  private:
    int m_limit;
    int m_changes = 0;
    platform::UiServices *m_restore;
};

} // namespace kvtest
