#pragma once
// What shows that a file found under another name is a given file. A
// rename and a hard link keep the file itself: its device, inode, size and
// modification time stay. A copy, made where the file system has no hard
// links, keeps only the bytes. So an identity holds both, and either one
// proves a file: the node while the file system keeps its inode numbers,
// the bytes also after a copy or on a file system whose inode numbers
// change from one mount to the next. A file whose bytes cannot be read (a
// named pipe, a device, one far too large) is proven by its node alone.

#include "platform/FileSeam.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform::fs {

struct FileIdentity {
    /// The entry itself, a link not followed (a renamed or linked link is
    /// still the same link).
    struct Node {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0; // nanoseconds since the epoch
        bool operator==(const Node &) const = default;
    };
    std::optional<Node> node;
    /// The SHA-256 of the file's bytes (32 bytes; a link followed), when
    /// they could be read.
    std::optional<QByteArray> content;
    bool operator==(const FileIdentity &) const = default;
};

/// The identity of the entry at `path`, or nothing when there is none.
/// Bytes are read, through the file seam, only from a regular file of at
/// most `limit` bytes; otherwise, or when the read fails, the identity has
/// no content.
std::optional<FileIdentity> identify(const QString &path, qint64 limit = DefaultReadLimit);

/// The identity that a copy holding `bytes` proves: the content alone.
FileIdentity identityOfBytes(const QByteArray &bytes);

/// True when the entry at `path` is the file `identity` names: the same
/// node, or a regular file (not a link) of at most `limit` bytes holding
/// the same bytes. False when nothing stands there.
bool isSameFile(const QString &path, const FileIdentity &identity, qint64 limit = DefaultReadLimit);

} // namespace platform::fs
