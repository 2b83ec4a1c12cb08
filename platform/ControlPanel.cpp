#include "platform/ControlPanel.h"

#include "platform/GioApps.h"
#include "platform/ShellExecute.h"

#include <QHash>

namespace platform {
namespace {

ControlPanel *g_panel = nullptr;

const QHash<QString, QStringList> &appletTools() {
    static const QHash<QString, QStringList> table{
        {QStringLiteral("timedate"),
         {QStringLiteral("gnome-datetime-panel.desktop"), QStringLiteral("kcm_clock.desktop"),
          QStringLiteral("time-admin.desktop"), QStringLiteral("lxqt-config-datetime.desktop")}},
        {QStringLiteral("intl"),
         {QStringLiteral("gnome-region-panel.desktop"), QStringLiteral("kcm_regionandlang.desktop"),
          QStringLiteral("lxqt-config-locale.desktop")}},
        {QStringLiteral("desk"),
         {QStringLiteral("gnome-display-panel.desktop"), QStringLiteral("kcm_kscreen.desktop"),
          QStringLiteral("xfce-display-settings.desktop"), QStringLiteral("lxqt-config-monitor.desktop")}},
        {QStringLiteral("main"),
         {QStringLiteral("gnome-mouse-panel.desktop"), QStringLiteral("kcm_mouse.desktop"),
          QStringLiteral("xfce-mouse-settings.desktop"), QStringLiteral("lxqt-config-input.desktop")}},
        {QStringLiteral("mmsys"),
         {QStringLiteral("gnome-sound-panel.desktop"), QStringLiteral("kcm_pulseaudio.desktop"),
          QStringLiteral("pavucontrol.desktop"), QStringLiteral("org.pulseaudio.pavucontrol.desktop")}},
        {QStringLiteral("appwiz"),
         {QStringLiteral("org.gnome.Software.desktop"), QStringLiteral("org.kde.discover.desktop"),
          QStringLiteral("synaptic.desktop")}},
        {QStringLiteral("sysdm"),
         {QStringLiteral("gnome-info-overview-panel.desktop"), QStringLiteral("kcm_about-distro.desktop")}},
        {QStringLiteral("inetcpl"),
         {QStringLiteral("gnome-network-panel.desktop"), QStringLiteral("nm-connection-editor.desktop")}},
        {QStringLiteral("ncpa"),
         {QStringLiteral("gnome-network-panel.desktop"), QStringLiteral("nm-connection-editor.desktop")}},
        {QStringLiteral("powercfg"),
         {QStringLiteral("gnome-power-panel.desktop"),
          QStringLiteral("xfce4-power-manager-settings.desktop")}},
        {QStringLiteral("access"),
         {QStringLiteral("gnome-universal-access-panel.desktop"), QStringLiteral("kcm_access.desktop")}},
    };
    return table;
}

// The settings applications of the common desktops.
const QStringList &settingsApps() {
    static const QStringList apps{
        QStringLiteral("gnome-control-center.desktop"), QStringLiteral("org.gnome.Settings.desktop"),
        QStringLiteral("systemsettings.desktop"),       QStringLiteral("xfce-settings-manager.desktop"),
        QStringLiteral("lxqt-config.desktop"),          QStringLiteral("mate-control-center.desktop")};
    return apps;
}

} // namespace

QStringList settingsToolsFor(const QString &applet) {
    QString key = applet.trimmed().toLower();
    if (key.endsWith(QStringLiteral(".cpl")))
        key.chop(4);
    return appletTools().value(key) + settingsApps();
}

ControlPanel &controlPanel() {
    static DesktopControlPanel desktop;
    return g_panel ? *g_panel : desktop;
}

void setControlPanel(ControlPanel *c) { g_panel = c; }

bool DesktopControlPanel::open(const QString &applet, const QString &) {
    for (const QString &id : settingsToolsFor(applet)) {
        if (!gio::findApp(id))
            continue;
        const gio::LateRoute route([id](gio::Refusal &refusal) { refusal.file = id; });
        const gio::EntryStart start = gio::startEntry(id, {});
        if (!start.missingFolder.isEmpty())
            throw startFolderMissing(start.missingFolder);
        if (!start.started && !start.refusal.isEmpty())
            throw startRefused(start.refusedFile.isEmpty() ? id : start.refusedFile, start.refusal);
        return start.started;
    }
    return false;
}

} // namespace platform
