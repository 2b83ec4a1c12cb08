/*
 * Sets up one test's program folder: the constructor makes Menus/, Icons/ and ShellLink/ in the
 * temporary directory, points the globals at them and binds the icon table there. Then the path
 * helpers read and write files inside it.
 */
#include "tests/support/ProgramFolder.h"

#include "app/Globals.h"
#include "platform/SystemImageList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvtest {

ProgramFolder::ProgramFolder() {
    // The slash at the end lets each folder field be built by appending a name.
    const QString root = m_dir.path() + u'/';
    for (const char *sub : {"Menus", "Icons", "ShellLink"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    kv::Globals &g = kv::G();
    g.AppDir = root;
    g.MenusDir = root + QStringLiteral("Menus/");
    g.IconsDir = root + QStringLiteral("Icons/");
    g.ShellLinkDir = root + QStringLiteral("ShellLink/");
    platform::useIconTableOf(root);
}

QString ProgramFolder::path(const QString &relative) const { return m_dir.path() + u'/' + relative; }

void ProgramFolder::write(const QString &relative, const QByteArray &bytes) const {
    QFileInfo info(path(relative));
    QDir().mkpath(info.absolutePath());
    QFile f(info.filePath());
    // A file that cannot be opened is left unwritten, without an error.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray ProgramFolder::read(const QString &relative) const {
    QFile f(path(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ProgramFolder::exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }

} // namespace kvtest
