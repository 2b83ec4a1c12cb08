#pragma once
// A read-only key store in place of the system registry. Korvane only
// looks for optional browser keys there and takes its fall-backs when they
// are absent, so the store is empty unless its file says otherwise.
//
// The file holds sections of key paths and string values:
//   [HKEY_CLASSES_ROOT\http\shell\open\ddeexec\Application]
//   @=IExplore            (the key's default value)
//   CurrentUser=someone
// Roots, keys and value names are compared ignoring case.

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

namespace hkey {
constexpr uint32_t ClassesRoot = 0x80000000u;
constexpr uint32_t CurrentUser = 0x80000001u;
constexpr uint32_t LocalMachine = 0x80000002u;
} // namespace hkey

class Registry {
  public:
    virtual ~Registry() = default;
    /// Whether the key exists below the root.
    virtual bool hasKey(uint32_t root, const QString &keyPath) const = 0;
    /// A string value of a key ("" as name asks for the default value);
    /// nothing when the key or the value is missing.
    virtual std::optional<QString> value(uint32_t root, const QString &keyPath,
                                         const QString &name) const = 0;
};

Registry &registry();
/// Installs `r` (not owned); nullptr restores the file-backed store.
void setRegistry(Registry *r);

/// The store read from one file (see above); a missing file is empty.
/// The default store is "korvane/registry" in the user's configuration
/// folder (the config home of platform/XdgDirs.h).
class FileRegistry : public Registry {
  public:
    explicit FileRegistry(const QString &path);
    static QString defaultPath();
    /// Reads `text` in the file's format.
    void load(const QByteArray &text);
    bool hasKey(uint32_t root, const QString &keyPath) const override;
    std::optional<QString> value(uint32_t root, const QString &keyPath, const QString &name) const override;

  private:
    static QString keyName(uint32_t root, const QString &keyPath);
    QHash<QString, QHash<QString, QString>> m_keys; // lower-case key -> lower-case name -> value
};

} // namespace platform
