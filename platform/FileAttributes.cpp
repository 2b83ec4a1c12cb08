/*
 * Turns a path's stat mode and last name into the toolkit's attribute bits, throwing KvError with
 * FileNotFound when the path is empty or stat fails.
 */
#include "platform/FileAttributes.h"

#include "platform/FileSeam.h"
#include "platform/KvError.h"

#include <QFile>
#include <sys/stat.h>

namespace platform {

int attributeBits(unsigned mode, const QString &name) {
    int bits = 0;
    if (!(mode & S_IWUSR))
        bits |= attr::ReadOnly;
    // Only the names "." and ".." are left out, so ".profile" gets Hidden.
    if (name.startsWith(u'.') && name != QLatin1String(".") && name != QLatin1String(".."))
        bits |= attr::Hidden;
    // A folder never gets Archive, and a pipe or device gets neither bit.
    if (S_ISDIR(mode))
        bits |= attr::Directory;
    else if (S_ISREG(mode))
        bits |= attr::Archive;
    return bits;
}

int fileAttributes(const QString &path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw KvError(err::FileNotFound, errorDescription(err::FileNotFound));
    const QString name = fs::withoutSlash(path);
    return attributeBits(st.st_mode, name.mid(name.lastIndexOf(u'/') + 1));
}

} // namespace platform
