#pragma once
// Files that are no regular files, for tests of what Korvane refuses to
// read or replace; header-only, so the shell libraries' suites use it too.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvtest {

/// What stands at a name (a link not followed): its kind and inode, so that
/// a test tells the very same object after a write. Empty when nothing.
struct Standing {
    mode_t kind = 0;
    ino_t inode = 0;
    bool operator==(const Standing &) const = default;
};
inline Standing standing(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {mode_t(st.st_mode & S_IFMT), st.st_ino};
}

inline void makePipe(const QString &path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
}

/// A Unix socket's name, which stays when the socket is closed.
inline void makeSocket(const QString &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

} // namespace kvtest
