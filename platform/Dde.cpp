#include "platform/Dde.h"

#include "platform/GioApps.h"
#include "platform/KvError.h"
#include "platform/XdgDirs.h"

#include <QDir>
#include <QRegularExpression>

namespace platform {
namespace {

DdeRegistry *g_registry = nullptr;

DdeRegistry makeDesktopRegistry() {
    DdeRegistry r;
    r.add(QStringLiteral("Folders"), std::make_shared<FileSearchService>());
    return r;
}

} // namespace

void DdeRegistry::add(const QString &name, std::shared_ptr<DdeService> service) {
    remove(name);
    m_services.append({name, std::move(service)});
}

void DdeRegistry::remove(const QString &name) {
    m_services.removeIf(
        [&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

std::unique_ptr<DdeLink> DdeRegistry::open(const QString &service, const QString &topic) const {
    for (const auto &entry : m_services)
        if (entry.first.compare(service, Qt::CaseInsensitive) == 0 && entry.second->answers(topic))
            return std::make_unique<DdeLink>(entry.second, topic);
    throw KvError(NoDdeAnswer, QStringLiteral("No foreign application responded to a DDE initiate"));
}

DdeRegistry &dde() {
    static DdeRegistry desktop = makeDesktopRegistry();
    return g_registry ? *g_registry : desktop;
}

void setDde(DdeRegistry *r) { g_registry = r; }

QStringList FileSearchService::defaultTools() {
    return {QStringLiteral("catfish.desktop"), QStringLiteral("org.xfce.Catfish.desktop"),
            QStringLiteral("gnome-search-tool.desktop"), QStringLiteral("mate-search-tool.desktop"),
            QStringLiteral("org.kde.kfind.desktop")};
}

QStringList FileSearchService::defaultToolNames() {
    return {QStringLiteral("Catfish"), QStringLiteral("GNOME Search Tool"),
            QStringLiteral("MATE Search Tool"), QStringLiteral("KFind")};
}

QString FileSearchService::installedTool() const {
    for (const QString &id : m_tools)
        if (gio::findApp(id))
            return id;
    return {};
}

bool FileSearchService::answers(const QString &topic) const {
    return topic.compare(QStringLiteral("AppProperties"), Qt::CaseInsensitive) == 0 &&
           !installedTool().isEmpty();
}

bool FileSearchService::execute(const QString &, const QString &command) {
    static const QRegularExpression findFolder(
        QString::fromLatin1(R"re(^\[FindFolder\("([^"]*)",\s*\d+\)\]$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = findFolder.match(command.trimmed());
    const QString tool = installedTool();
    if (!m.hasMatch() || tool.isEmpty())
        return false;
    const QString folder = m.captured(1).isEmpty() ? xdg::home() : m.captured(1);
    // A refused start of the tool goes untold, at once or later.
    const gio::LateRoute route({}, [](const gio::Refusal &) {});
    return gio::launch(tool, {folder}, folder);
}

} // namespace platform
