#pragma once
// What the shell-link library asks of the desktop: link files and the
// paths of special folders.
//
// A link is a freedesktop desktop entry stored under exactly the name the
// caller gives it (the program names its links "*.lnk"):
//  - a link to a file or program is "Type=Application" with Exec (the
//    target and its arguments, quoted as desktop entries require), Path (the
//    working folder) and Icon;
//  - a link to a virtual folder is "Type=Link" with URL (its location, such
//    as "trash:///").
// The icon index, the show command and, when Exec's fields would spell
// them otherwise, the arguments as given ride along as X-KVShell- keys,
// which other readers ignore. Nothing read from a link file is ever run here.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace mShellLink {

struct LinkData {
    QString Target; // empty for a link to a virtual folder
    QString WorkDir;
    QString Arguments; // one command-line text; double quotes group
    QString IconFile;
    int32_t IconIndex = 0;
    int32_t ShowCmd = 1; // a normal window
    QString Location;    // the virtual folder's location; empty for a file
};

/// The desktop entry of `link`, named `name`. Nothing when the link has
/// neither a target nor a location.
std::optional<QByteArray> toDesktopEntry(const LinkData &link, const QString &name);
/// The link a desktop entry describes; nothing when the bytes are not a
/// desktop entry of type Application (with Exec) or Link (with URL).
std::optional<LinkData> fromDesktopEntry(const QByteArray &bytes);

/// Writes the link at `path` by a rename over the old file, so a failure
/// leaves any old link as it was. The entry's Name is the file's base name.
bool saveLink(const QString &path, const LinkData &link);
/// Reads the link at `path`; nothing when it is missing or not a link.
std::optional<LinkData> loadLink(const QString &path);

/// One argument as an Exec field: quoted when it holds a reserved
/// character (then " ` $ and \ are escaped), every "%" doubled, by the
/// rule the program's shell shares (desktopentry::quoteExecArgument).
QString quoteExecArgument(const QString &argument);
/// The fields of an Exec value, with field codes (%f, %U, ...) dropped
/// and "%%" read as "%", by the reader the program's shell shares
/// (desktopentry::execFields). Nothing when the quoting is broken.
std::optional<QStringList> parseExec(const QString &exec);

/// The arguments joined into one text again, quoting those that hold
/// blanks or are empty.
QString joinArguments(const QStringList &arguments);

/// The Linux folder that stands for special folder `csidl`; nothing for a
/// virtual folder (Control Panel, Printers, Recycle Bin, Drives, Network)
/// or an unknown number. The Startup folder is created when missing.
std::optional<QString> specialFolderPath(int csidl);

} // namespace mShellLink
