#pragma once
// Control Panel applets ("timedate.cpl") mapped to the desktop's own
// settings tools. Each applet names the desktop entries that do its job on
// the common desktops, first installed one wins; an applet without a tool
// of its own falls back to the desktop's settings application.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

/// The desktop ids that stand for an applet (any case, with or without
/// ".cpl"), most specific first; the settings applications come last.
QStringList settingsToolsFor(const QString &applet);

class ControlPanel {
  public:
    virtual ~ControlPanel() = default;
    /// Opens the applet's settings tool. `page` is the applet's page
    /// argument as written after its name (",0"), which the tools ignore.
    /// False when no tool for it is installed or it cannot be started;
    /// throws startFolderMissing (platform/ShellExecute.h) when the tool
    /// starts in a folder that is missing, so that the report names it,
    /// and error 53 naming the tool with the reason when it was refused
    /// (its program is missing or is no program the system runs).
    virtual bool open(const QString &applet, const QString &page) = 0;
};

ControlPanel &controlPanel();
/// Installs `c` (not owned); nullptr restores the desktop's.
void setControlPanel(ControlPanel *c);

/// Starts the first installed tool of settingsToolsFor() through GIO.
class DesktopControlPanel : public ControlPanel {
  public:
    bool open(const QString &applet, const QString &page) override;
};

class ControlPanelDouble : public ControlPanel {
  public:
    ControlPanelDouble() { setControlPanel(this); }
    ~ControlPanelDouble() override { setControlPanel(nullptr); }
    QStringList opened; // applets, in order
    bool answer = true;
    bool open(const QString &applet, const QString &) override {
        opened.append(applet);
        return answer;
    }
};

} // namespace platform
