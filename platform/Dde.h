#pragma once
// Conversations with other programs by service and topic, held in-process:
// a service is an object registered under its name and topics. Opening a
// link to a service nobody registered fails the way an unanswered
// conversation does, so callers take their fall-backs.
//
// Registered by default: "Folders" with topic "AppProperties", which runs
// "[FindFolder("<folder>",0)]" by starting the desktop's file-search tool
// in that folder (home when empty). It answers only while such a tool is
// installed. No web browser registers a service.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace platform {

/// The toolkit's error for a conversation nobody answered.
constexpr int NoDdeAnswer = 282;

class DdeService {
  public:
    virtual ~DdeService() = default;
    /// Whether the service answers a conversation on `topic` now.
    virtual bool answers(const QString &topic) const = 0;
    /// Runs one execute command; false when the service refuses it.
    virtual bool execute(const QString &topic, const QString &command) = 0;
};

/// One open conversation; closing is dropping it.
class DdeLink {
  public:
    DdeLink(std::shared_ptr<DdeService> service, QString topic)
        : m_service(std::move(service)), m_topic(std::move(topic)) {}
    /// Sends an execute; false when it was refused.
    bool execute(const QString &command) { return m_service->execute(m_topic, command); }

  private:
    std::shared_ptr<DdeService> m_service;
    QString m_topic;
};

class DdeRegistry {
  public:
    /// Registers `service` under a name (compared ignoring case).
    void add(const QString &name, std::shared_ptr<DdeService> service);
    void remove(const QString &name);
    /// Opens a conversation. Throws KvError 282 "No foreign application
    /// responded to a DDE initiate" when no service of that name answers
    /// on the topic.
    std::unique_ptr<DdeLink> open(const QString &service, const QString &topic) const;

  private:
    QList<QPair<QString, std::shared_ptr<DdeService>>> m_services;
};

/// The registry in force: the desktop's (with "Folders") unless a test set
/// another.
DdeRegistry &dde();
/// Installs `r` (not owned); nullptr restores the desktop's.
void setDde(DdeRegistry *r);

/// "Folders"/"AppProperties": starts the first installed of the given
/// file-search tools (desktop ids) with the folder to search.
class FileSearchService : public DdeService {
  public:
    /// catfish, GNOME, MATE and KDE search tools.
    static QStringList defaultTools();
    /// The names users know the default tools by, in the same order.
    static QStringList defaultToolNames();
    explicit FileSearchService(QStringList tools = defaultTools()) : m_tools(std::move(tools)) {}
    bool answers(const QString &topic) const override;
    bool execute(const QString &topic, const QString &command) override;

  private:
    QString installedTool() const;
    QStringList m_tools;
};

/// A test double: answers every topic while `available`, records commands.
class DdeServiceDouble : public DdeService {
  public:
    bool available = true;
    bool accept = true;
    QStringList commands;
    bool answers(const QString &) const override { return available; }
    bool execute(const QString &, const QString &command) override {
        commands.append(command);
        return accept;
    }
};

} // namespace platform
