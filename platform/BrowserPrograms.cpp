#include "platform/BrowserPrograms.h"

#include "platform/CommandLineWords.h"
#include "platform/ShownApplications.h"
#include "platform/XdgDirs.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace platform {
namespace {

// Browser names as their programs are installed; a name also counts with
// a suffix after '-' or '.' ("firefox-esr", "google-chrome-stable").
const char *const MozillaNames[] = {
    "firefox",     "iceweasel", "icecat",          "librewolf",   "waterfox",
    "floorp",      "palemoon",  "basilisk",        "seamonkey",   "mozilla",
    "netscape",    "abrowser",  "mullvad-browser", "tor-browser", "torbrowser-launcher",
    "zen-browser",
};
const char *const OtherNames[] = {
    "chromium",
    "chromium-browser",
    "ungoogled-chromium",
    "google-chrome",
    "chrome",
    "brave",
    "brave-browser",
    "vivaldi",
    "opera",
    "microsoft-edge",
    "msedge",
    "yandex-browser",
    "thorium-browser",
    "iridium-browser",
    "epiphany",
    "epiphany-browser",
    "falkon",
    "konqueror",
    "midori",
    "qutebrowser",
    "otter-browser",
    "luakit",
    "surf",
    "dillo",
    "netsurf",
    "netsurf-gtk",
    "badwolf",
    "nyxt",
};

bool matches(const QString &name, const char *known) {
    const QString stem = QString::fromLatin1(known);
    if (!name.startsWith(stem))
        return false;
    return name.size() == stem.size() || name[stem.size()] == u'-' || name[stem.size()] == u'.' ||
           name[stem.size()] == u'_';
}

BrowserFamily familyOfName(QString name) {
    name = name.toLower();
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    for (const char *known : MozillaNames)
        if (matches(name, known))
            return BrowserFamily::Mozilla;
    for (const char *known : OtherNames)
        if (matches(name, known))
            return BrowserFamily::Other;
    return BrowserFamily::None;
}

// A desktop entry's Exec line: the program it starts (its first word, past
// an "env" and its variable settings) and the words after it.
struct ExecLine {
    QString program;
    QStringList arguments;
};

ExecLine execLine(const QString &exec) {
    // A quoted word keeps its blanks: Exec="/opt/My Browser/browser" %u.
    const QStringList words = splitCommandLine(exec);
    qsizetype i = 0;
    if (!words.isEmpty() && QFileInfo(words[0]).fileName() == QLatin1String("env")) {
        ++i;
        while (i < words.size() && words[i].contains(u'=') && !words[i].startsWith(u'/'))
            ++i;
    }
    if (i >= words.size())
        return {};
    return {words[i], words.mid(i + 1)};
}

QString execProgram(const QString &exec) { return execLine(exec).program; }

// Whether the entry's program, started with an address as its one
// argument, opens it: the Exec line gives it nothing but options and field
// codes. A launcher in front of the browser ("flatpak run ...") does not
// count, since the address alone would go to the launcher.
bool startsTheProgramItself(const QHash<QString, QString> &entry) {
    const ExecLine line = execLine(entry.value(QStringLiteral("Exec")));
    if (line.program.isEmpty())
        return false;
    for (const QString &argument : line.arguments)
        if (!argument.startsWith(u'%') && !argument.startsWith(u'-'))
            return false;
    return true;
}

bool opensWebPages(const QHash<QString, QString> &entry) {
    const QStringList types = entry.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    const QStringList categories = entry.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts);
    return types.contains(QStringLiteral("x-scheme-handler/http")) ||
           types.contains(QStringLiteral("x-scheme-handler/https")) ||
           categories.contains(QStringLiteral("WebBrowser"));
}

// The family a desktop entry gives its program: by the program's name when
// the table knows it, else Other for an entry that opens web pages.
BrowserFamily familyOfEntry(const QHash<QString, QString> &entry) {
    if (!startsTheProgramItself(entry))
        return BrowserFamily::None;
    const QString program = execProgram(entry.value(QStringLiteral("Exec")));
    const BrowserFamily byName = familyOfName(QFileInfo(program).fileName());
    if (byName != BrowserFamily::None)
        return byName;
    return opensWebPages(entry) ? BrowserFamily::Other : BrowserFamily::None;
}

} // namespace

BrowserFamily browserFamilyByName(const QString &program) {
    return familyOfName(QFileInfo(program).fileName());
}

BrowserFamily browserFamily(const QString &program) {
    if (program.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        return familyOfEntry(desktopentry::read(program));

    // The names the program goes by: as given, and where its links lead.
    QStringList names{QFileInfo(program).fileName()};
    QString path = program;
    if (!path.contains(u'/'))
        path = QStandardPaths::findExecutable(program);
    const QString real = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
    if (!real.isEmpty())
        names << QFileInfo(real).fileName();
    for (const QString &name : names)
        if (const BrowserFamily family = familyOfName(name); family != BrowserFamily::None)
            return family;

    // An entry of the applications folders that starts this program and
    // opens web pages.
    for (const desktopentry::ShownApplication &app :
         desktopentry::shownApplications(xdg::applicationFolders())) {
        const QString exec = execProgram(app.entry.value(QStringLiteral("Exec")));
        if (exec.isEmpty())
            continue;
        const bool same =
            exec.contains(u'/')
                ? (exec == program || (!real.isEmpty() && QFileInfo(exec).canonicalFilePath() == real))
                : names.contains(exec);
        if (!same)
            continue;
        if (const BrowserFamily family = familyOfEntry(app.entry); family != BrowserFamily::None)
            return family;
    }
    return BrowserFamily::None;
}

QString desktopEntryProgram(const QString &desktopFile) {
    const QString program = execProgram(desktopentry::read(desktopFile).value(QStringLiteral("Exec")));
    if (program.isEmpty() || program.contains(u'/'))
        return program;
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? program : found;
}

} // namespace platform
