#pragma once
// Whether a writer holds the menu folder's lock while it reads and writes
// there. Another copy of the program takes the lock through a descriptor of
// its own; a fresh descriptor of this process stands for it (flock locks of
// two descriptions exclude each other even within one process). The watch
// sees every file operation through the file seam's hook, and at each one
// on a watched file (and at each listing of the folder) asks whether such a
// descriptor could take the lock then.

#include "platform/FileSeam.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace kvtest {

/// Whether another copy would find `folder` locked now.
inline bool lockedForOthers(const QString &folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // releases the lock if it was had
    return locked;
}

/// Whether process `pid` waits for a file lock now: the kernel lists each
/// waiter in /proc/locks after "->". Another copy of the program that
/// found a folder locked waits so.
inline bool waitsForLock(qint64 pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        const QList<QByteArray> fields = QByteArray::fromStdString(line).simplified().split(' ');
        if (fields.size() > 5 && fields[1] == "->" && fields[5].toLongLong() == pid)
            return true;
    }
    return false;
}

class MenusLockWatch {
  public:
    /// Watches the files of `menusDir` whose names begin with one of
    /// `names` (ignoring case: "BMENU001.MNU" covers its staged and aside
    /// names too), and every listing of the folder.
    MenusLockWatch(const QString &menusDir, const QStringList &names) : m_dir(menusDir), m_names(names) {
        platform::fs::setFailureHook([this](platform::fs::Op op, const QString &path) {
            if (watched(op, path))
                m_seen.push_back({op,
                                  op == platform::fs::Op::List ? QStringLiteral("(the folder's listing)")
                                                               : path.mid(path.lastIndexOf(u'/') + 1),
                                  lockedForOthers(m_dir)});
            return false;
        });
    }
    ~MenusLockWatch() { platform::fs::clearFailureHook(); }
    MenusLockWatch(const MenusLockWatch &) = delete;
    MenusLockWatch &operator=(const MenusLockWatch &) = delete;

    /// The folder was locked at every watched operation from the first to
    /// the last change (a write, rename or removal), and there was one.
    ::testing::AssertionResult lockedFromReadToWrite() const {
        qsizetype lastChange = -1;
        for (qsizetype i = 0; i < qsizetype(m_seen.size()); ++i)
            if (m_seen[i].op != platform::fs::Op::Read && m_seen[i].op != platform::fs::Op::List)
                lastChange = i;
        if (lastChange < 0)
            return ::testing::AssertionFailure() << "no watched file was written";
        for (qsizetype i = 0; i <= lastChange; ++i)
            if (!m_seen[i].locked)
                return ::testing::AssertionFailure()
                       << "operation " << int(m_seen[i].op) << " on " << m_seen[i].name.toStdString()
                       << " ran without the folder's lock";
        return ::testing::AssertionSuccess();
    }

  private:
    struct Seen {
        platform::fs::Op op;
        QString name;
        bool locked;
    };

    bool watched(platform::fs::Op op, const QString &path) const {
        QString folder = m_dir;
        while (folder.endsWith(u'/'))
            folder.chop(1);
        if (op == platform::fs::Op::List)
            return path == folder || path == folder + u'/';
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0 || path.left(slash) != folder)
            return false;
        const QString name = path.mid(slash + 1);
        for (const QString &n : m_names)
            if (name.startsWith(n, Qt::CaseInsensitive))
                return true;
        return false;
    }

    QString m_dir;
    QStringList m_names;
    std::vector<Seen> m_seen;
};

} // namespace kvtest
