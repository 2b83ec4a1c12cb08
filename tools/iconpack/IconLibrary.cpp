/*
 * Turns a tab-separated manifest into archive entries. parseManifest checks each row's archive
 * name, category file name and theme source, and keeps the line number for later messages.
 * buildLibrary merges rows by name ignoring case, rejects repeated names that disagree, loads each
 * icon's 32 and 16 pixel pictures from the theme and encodes them, then adds one sorted list per
 * category. Entries come out as the fallback icon, icons in lower-case name order, then categories
 * in QMap key order.
 */
#include "tools/iconpack/IconLibrary.h"

#include "tools/iconpack/IcoWriter.h"

#include <QDir>
#include <QImageReader>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace iconpack {
namespace {

QString atLine(int line, const QString &what) { return QStringLiteral("line %1: %2").arg(line).arg(what); }

// Sources are our own theme-relative paths; anything else would read a
// picture from outside the theme.
bool isThemePath(const QString &source) {
    // The first segment allows no dot, later ones do, which is why ".." is rejected separately;
    // "/etc/x" fails because the first character must come from the class.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_+-]+(/[A-Za-z0-9_.+-]+)+$"));
    return form.match(source).hasMatch() && !source.contains(QLatin1String(".."));
}

QImage loadPicture(const QString &themeDir, const ManifestRow &row, int size) {
    // For size 32 and source "apps/foo" this is "<themeDir>/32x32/apps/foo.png".
    const QString path = QDir(themeDir).filePath(QStringLiteral("%1x%1/%2.png").arg(size).arg(row.source));
    QImageReader reader(path);
    QImage img = reader.read();
    if (img.isNull())
        throw PackError(
            atLine(row.line, QStringLiteral("cannot load %1: %2").arg(path, reader.errorString())));
    // A picture of another size is stretched to the exact square, so each icon holds the sizes its
    // entry promises.
    if (img.size() != QSize(size, size))
        img = img.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}

bool lessIgnoringCase(const QByteArray &a, const QByteArray &b) {
    const int c = qstricmp(a.constData(), b.constData());
    // Names equal apart from case fall back to byte order, so the sort never sees two distinct
    // names as equal.
    return c != 0 ? c < 0 : a < b;
}

} // namespace

QList<ManifestRow> parseManifest(const QByteArray &text) {
    QList<ManifestRow> rows;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        QByteArray line = lines[i];
        // Lets files with CR LF line ends parse the same as LF ones.
        if (line.endsWith('\r'))
            line.chop(1);
        // Only a "#" in the first column starts a comment; whitespace-only lines are skipped too.
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3)
            throw PackError(atLine(lineNo, QStringLiteral("expected category, source and name "
                                                          "separated by tabs")));
        ManifestRow row;
        row.category = QString::fromUtf8(fields[0].trimmed());
        row.source = QString::fromUtf8(fields[1].trimmed());
        row.name = fields[2].trimmed();
        row.line = lineNo;

        if (const QString problem = nameProblem(row.name); !problem.isEmpty())
            throw PackError(
                atLine(lineNo, QStringLiteral("name \"%1\" %2").arg(QString::fromLatin1(row.name), problem)));
        // nameProblem accepts any three-letter extension; this narrows it to ".ico", case ignored.
        if (!row.name.toLower().endsWith(".ico"))
            throw PackError(atLine(
                lineNo,
                QStringLiteral("name \"%1\" does not end in \".ico\"").arg(QString::fromLatin1(row.name))));
        // The raw category bytes plus ".ini" must pass as an archive name, so a category is at
        // most 16 printable ASCII bytes.
        const QByteArray categoryFile = fields[0].trimmed() + ".ini";
        if (const QString problem = nameProblem(categoryFile); !problem.isEmpty())
            throw PackError(atLine(
                lineNo,
                QStringLiteral("category file \"%1\" %2").arg(QString::fromUtf8(categoryFile), problem)));
        if (!isThemePath(row.source))
            throw PackError(atLine(
                lineNo, QStringLiteral("source \"%1\" is not a path inside the theme").arg(row.source)));
        rows.append(row);
    }
    return rows;
}

QList<ArchiveEntry> buildLibrary(const QList<ManifestRow> &rows, const QString &themeDir) {
    // One icon per name, however many categories list it.
    QMap<QByteArray, const ManifestRow *> icons; // lower-case name -> first row naming it
    QMap<QString, QList<QByteArray>> categories; // sorted by category name
    for (const ManifestRow &row : rows) {
        const QByteArray key = row.name.toLower();
        if (const auto it = icons.constFind(key); it != icons.cend()) {
            // A name repeated with different case also fails here, since the stored name is
            // compared exactly.
            if ((*it)->source != row.source || (*it)->name != row.name)
                throw PackError(
                    atLine(row.line, QStringLiteral("name \"%1\" already stands for %2 on line %3")
                                         .arg(QString::fromLatin1(row.name), (*it)->source)
                                         .arg((*it)->line)));
        } else {
            // Points into the caller's list, which outlives this call; the first row naming an
            // icon decides its source and line.
            icons.insert(key, &row);
        }
        QList<QByteArray> &names = categories[row.category];
        if (names.contains(row.name))
            throw PackError(atLine(row.line, QStringLiteral("\"%1\" is listed twice in %2")
                                                 .arg(QString::fromLatin1(row.name), row.category)));
        names.append(row.name);
    }

    QList<ArchiveEntry> entries;
    // Sizes go 32 then 16, the same order as every other icon.
    entries.append({kFallbackName, encodeIco({drawFallbackIcon(32), drawFallbackIcon(16)})});
    // QMap iterates in key order, so icons follow their lower-case names.
    for (const ManifestRow *row : icons) {
        const QImage big = loadPicture(themeDir, *row, 32);
        const QImage small = loadPicture(themeDir, *row, 16);
        entries.append({row->name, encodeIco({big, small})});
    }
    for (auto it = categories.begin(); it != categories.end(); ++it) {
        QList<QByteArray> names = it.value();
        std::sort(names.begin(), names.end(), lessIgnoringCase);
        QByteArray text;
        for (const QByteArray &name : names)
            text += name + "\r\n";
        entries.append({it.key().toUtf8() + ".ini", text});
    }
    return entries;
}

} // namespace iconpack
