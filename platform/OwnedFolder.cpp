#include "platform/OwnedFolder.h"

#include "platform/FileRules.h"
#include "platform/FileSeam.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace platform::fs {
namespace {

const QString UntrustedSuffix = QStringLiteral(".untrusted");

bool standingAt(const QString &path, struct stat &st) {
    return ::lstat(QFile::encodeName(withoutSlash(path)).constData(), &st) == 0;
}

} // namespace

bool isOwnFolder(const QString &path) {
    struct stat st {};
    return standingAt(path, st) && S_ISDIR(st.st_mode);
}

QString whatStands(const QString &path) {
    struct stat st {};
    if (!standingAt(path, st))
        return {};
    if (!S_ISLNK(st.st_mode))
        return kindName(st.st_mode);
    struct stat to {};
    if (::stat(QFile::encodeName(withoutSlash(path)).constData(), &to) != 0)
        return QStringLiteral("a link that leads nowhere");
    return QStringLiteral("a link to %1").arg(kindName(to.st_mode));
}

QString setAside(const QString &path) {
    const QString name = withoutSlash(path);
    struct stat st {};
    if (!standingAt(name, st))
        return {};
    const QString folder = QFileInfo(name).path();
    const QString wanted = QFileInfo(name).fileName() + UntrustedSuffix;
    // The first free name: whatever an earlier run set aside stays too.
    QString kept = findName(folder, wanted).isEmpty() ? wanted : freeName(folder, wanted);
    for (int tries = 0; tries < 100; ++tries) {
        const QString target = join(folder, kept);
        if (renameNoReplace(name, target))
            return kept;
        struct stat taken {};
        if (!standingAt(target, taken))
            return {};                   // failed for a reason of its own
        kept = freeName(folder, wanted); // taken meanwhile
    }
    return {};
}

bool ownFolder(const QString &path, SetAside *aside) {
    if (isOwnFolder(path))
        return true;
    const QString what = whatStands(path);
    if (!what.isEmpty()) {
        const QString kept = setAside(path);
        if (kept.isEmpty())
            return false;
        if (aside)
            *aside = {withoutSlash(path), join(QFileInfo(withoutSlash(path)).path(), kept), what};
    }
    return makeFolder(path) && isOwnFolder(path);
}

} // namespace platform::fs
