#pragma once
// A fresh program folder for one test: a temporary directory with Menus/,
// Icons/ and ShellLink/, set into AppDir, MenusDir, IconsDir, ShellLinkDir;
// its icon table is the one the system image list keeps the numbers in.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace kvtest {

class ProgramFolder {
public:
    ProgramFolder();
    QString path(const QString &relative = {}) const; // inside the folder
    void write(const QString &relative, const QByteArray &bytes) const;
    QByteArray read(const QString &relative) const;   // "" when missing
    bool exists(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

} // namespace kvtest
