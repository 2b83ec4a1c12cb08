#include "platform/FileAttributes.h"

#include "platform/KvError.h"

#include <QFile>
#include <sys/stat.h>

namespace platform {

int fileAttributes(const QString &path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw KvError(err::FileNotFound, errorDescription(err::FileNotFound));

    int bits = 0;
    if (!(st.st_mode & S_IWUSR))
        bits |= attr::ReadOnly;
    QString name = path;
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name.startsWith(u'.') && name != QLatin1String(".") && name != QLatin1String(".."))
        bits |= attr::Hidden;
    if (S_ISDIR(st.st_mode))
        bits |= attr::Directory;
    else if (S_ISREG(st.st_mode))
        bits |= attr::Archive;
    return bits;
}

} // namespace platform
