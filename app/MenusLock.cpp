#include "app/MenusLock.h"

#include "app/Globals.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kv {

namespace {

// A folder this process holds the lock of: its identity (the same folder
// may be named in more than one way), the one descriptor that holds the
// lock, and how many takers share it.
struct HeldFolder {
    unsigned long long device, inode;
    int fd;
    int takers;
};

std::mutex &heldMutex() {
    static std::mutex m;
    return m;
}

std::vector<HeldFolder> &heldFolders() {
    static std::vector<HeldFolder> held;
    return held;
}

} // namespace

MenusLock::MenusLock(const QString &folder, Wait wait) {
    if (folder.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(folder);
    // A taker that waited may find the folder replaced meanwhile: the first
    // start moves its sample set in by renaming a folder over Menus/. The
    // lock of the folder that went keeps out nobody who takes the one
    // standing there now, so it is taken again on that one.
    for (;;) {
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return;
        }
        m_device = st.st_dev;
        m_inode = st.st_ino;
        std::lock_guard<std::mutex> guard(heldMutex());
        for (HeldFolder &h : heldFolders()) {
            if (h.device == m_device && h.inode == m_inode) {
                ++h.takers;
                ::close(fd);
                m_held = true;
                return;
            }
        }
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0));
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            m_busy = errno == EWOULDBLOCK;
            ::close(fd);
            return;
        }
        struct stat now {};
        if (::stat(name.constData(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            ::close(fd); // replaced (or gone) while this taker waited
            continue;
        }
        heldFolders().push_back({m_device, m_inode, fd, 1});
        m_held = true;
        return;
    }
}

MenusLock::~MenusLock() { unlock(); }

void MenusLock::unlock() {
    if (!m_held)
        return;
    m_held = false;
    std::lock_guard<std::mutex> guard(heldMutex());
    std::vector<HeldFolder> &held = heldFolders();
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->device == m_device && it->inode == m_inode) {
            if (--it->takers == 0) {
                ::close(it->fd); // releases the lock
                held.erase(it);
            }
            return;
        }
    }
}

QString menusLockFolder(const QString &file) {
    const QString menusDir = G().MenusDir;
    const qsizetype slash = file.lastIndexOf(u'/');
    if (menusDir.isEmpty() || slash < 0)
        return {};
    return QDir::cleanPath(file.left(slash + 1)) == QDir::cleanPath(menusDir) ? menusDir : QString();
}

} // namespace kv
