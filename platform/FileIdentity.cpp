#include "platform/FileIdentity.h"

#include <QCryptographicHash>
#include <QFile>
#include <sys/stat.h>

namespace platform::fs {
namespace {

FileIdentity::Node nodeOf(const struct stat &st) {
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The SHA-256 of a regular file (a link followed) of at most `limit`
// bytes; read in pieces, so that a large file is never held whole.
std::optional<QByteArray> contentOf(const QString &path, qint64 limit) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    const bool whole = readInPieces(path, 64 * 1024, [&](QByteArrayView piece) {
        total += piece.size();
        hash.addData(piece);
        return total <= limit;
    });
    if (!whole)
        return std::nullopt;
    return hash.result();
}

} // namespace

std::optional<FileIdentity> identify(const QString &path, qint64 limit) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{nodeOf(st), contentOf(path, limit)};
}

FileIdentity identityOfBytes(const QByteArray &bytes) {
    return FileIdentity{std::nullopt, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

bool isSameFile(const QString &path, const FileIdentity &identity, qint64 limit) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (identity.node && *identity.node == nodeOf(st))
        return true;
    // Only a copy proves itself by its bytes, and a copy is a plain file:
    // a link elsewhere that happens to lead to the same bytes is not one.
    return identity.content && S_ISREG(st.st_mode) && contentOf(path, limit) == identity.content;
}

} // namespace platform::fs
