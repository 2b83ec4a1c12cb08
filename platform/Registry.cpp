/*
 * Serves registry lookups from a text file instead of the system registry, through one shared
 * store that an installed override can replace. FileRegistry::load turns the file into a map from
 * a lower-cased "root\path" key to its lower-cased value names and their values. hasKey and value
 * build that same key form with keyName, so lookups ignore case.
 */
#include "platform/Registry.h"

#include "platform/FileSeam.h"
#include "platform/XdgDirs.h"

namespace platform {
namespace {

Registry *g_registry = nullptr;

QString rootName(uint32_t root) {
    switch (root) {
    case hkey::ClassesRoot:
        return QStringLiteral("hkey_classes_root");
    case hkey::CurrentUser:
        return QStringLiteral("hkey_current_user");
    case hkey::LocalMachine:
        return QStringLiteral("hkey_local_machine");
    default:
        return {};
    }
}

} // namespace

Registry &registry() {
    static FileRegistry store(FileRegistry::defaultPath());
    // The file-backed store is built on the first call even while an override is installed.
    return g_registry ? *g_registry : store;
}

void setRegistry(Registry *r) { g_registry = r; }

QString FileRegistry::defaultPath() {
    return fs::join(xdg::configHome(), QStringLiteral("korvane/registry"));
}

FileRegistry::FileRegistry(const QString &path) {
    if (const auto bytes = fs::read(path))
        load(*bytes);
}

void FileRegistry::load(const QByteArray &text) {
    m_keys.clear();
    QString section;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Lower-cased so it matches keyName, e.g. "[HKEY_CLASSES_ROOT\Http]" becomes
            // "hkey_classes_root\http".
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            // Creates the key even when no values follow, so hasKey finds an empty section.
            m_keys[section];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines before the first section, or without '=', are dropped.
        if (section.isEmpty() || eq < 0)
            continue;
        QString name = line.left(eq).trimmed().toLower();
        if (name == QStringLiteral("@"))
            name.clear();
        // Where a name repeats within a section, the later line wins.
        m_keys[section][name] = line.mid(eq + 1).trimmed();
    }
}

QString FileRegistry::keyName(uint32_t root, const QString &keyPath) {
    const QString r = rootName(root);
    // An unknown root yields an empty key.
    return r.isEmpty() ? QString() : r + u'\\' + keyPath.toLower();
}

bool FileRegistry::hasKey(uint32_t root, const QString &keyPath) const {
    const QString key = keyName(root, keyPath);
    return !key.isEmpty() && m_keys.contains(key);
}

std::optional<QString> FileRegistry::value(uint32_t root, const QString &keyPath, const QString &name) const {
    const auto key = m_keys.constFind(keyName(root, keyPath));
    if (key == m_keys.cend())
        return std::nullopt;
    const auto v = key->constFind(name.toLower());
    if (v == key->cend())
        return std::nullopt;
    return *v;
}

} // namespace platform
