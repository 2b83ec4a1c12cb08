#include "tools/iconpack/IconArchive.h"

#include <QSet>
#include <QtEndian>

#include <limits>

namespace iconpack {

QString nameProblem(const QByteArray &name) {
    if (name.isEmpty())
        return QStringLiteral("empty name");
    if (name.size() > kNameWidth)
        return QStringLiteral("longer than %1 bytes").arg(kNameWidth);
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7e)
            return QStringLiteral("holds a byte that is not printable ASCII");
        // Separators would let an entry land outside Icons/; the rest are
        // characters no file name may hold on the platform the format came
        // from, or wildcards that would confuse the "*.ico" listing.
        if (QByteArrayView("/\\:*?\"<>|").contains(c))
            return QStringLiteral("holds the character '%1'").arg(QChar::fromLatin1(c));
    }
    if (name.contains(".."))
        return QStringLiteral("holds \"..\"");
    if (name.front() == ' ' || name.back() == ' ')
        return QStringLiteral("begins or ends with a blank");
    const qsizetype dot = name.size() - 4;
    if (dot < 1 || name[dot] != '.')
        return QStringLiteral("has no three-letter extension");
    for (qsizetype i = dot + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return QStringLiteral("has no three-letter extension");
    }
    return {};
}

QByteArray packArchive(const QList<ArchiveEntry> &entries) {
    QSet<QByteArray> seen;
    qsizetype total = 0;
    for (const ArchiveEntry &e : entries) {
        const QString what = QString::fromLatin1(e.name);
        if (const QString problem = nameProblem(e.name); !problem.isEmpty())
            throw PackError(QStringLiteral("\"%1\": %2").arg(what, problem));
        const QByteArray key = e.name.toLower();
        if (seen.contains(key))
            throw PackError(QStringLiteral("\"%1\": name given twice (case ignored)").arg(what));
        seen.insert(key);
        // The length field holds one less than the size, and a length of 0
        // ends the archive, so a file needs two bytes at least.
        if (e.data.size() < 2)
            throw PackError(QStringLiteral("\"%1\": shorter than 2 bytes").arg(what));
        if (e.data.size() - 1 > std::numeric_limits<qint32>::max())
            throw PackError(QStringLiteral("\"%1\": too large").arg(what));
        total += kNameWidth + 4 + e.data.size();
    }

    QByteArray out;
    out.reserve(total);
    for (const ArchiveEntry &e : entries) {
        out += e.name;
        out += QByteArray(kNameWidth - e.name.size(), ' ');
        char length[4];
        qToLittleEndian<qint32>(static_cast<qint32>(e.data.size() - 1), length);
        out.append(length, 4);
        out += e.data;
    }
    return out;
}

} // namespace iconpack
