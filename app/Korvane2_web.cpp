/*
 * Opens web addresses in the user's browser in one of two ways, recorded in kv::G(): a DDE
 * conversation with the browser's service (UseDde) or a temporary Internet shortcut handed to the
 * shell (UseUrlFile). FindDefaultBrowser chooses the way. It tries openurl.ini first, then the
 * program the shell names for a blank temphtml.htm together with that program's DDE service from
 * the registry, and last the program the shell names for tempurl.url. OpenUrl runs that search
 * whenever neither flag is set. It falls back from DDE to starting the browser directly, then to
 * the shortcut, and clears each flag whose way failed. The same readers also serve the
 * bookmark-title lookup and the web-link icon file.
 */
#include "app/Korvane2_web.h"

#include "app/Globals.h"
#include "app/Korvane2_launcher.h"
#include "app/Korvane2_text.h"
#include "platform/Dde.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Registry.h"
#include "platform/ShellExecute.h"
#include "platform/UiServices.h"

#include <QFileInfo>

namespace Korvane2 {
namespace {

namespace fs = platform::fs;
using platform::skipOnError;

// Any well-formed address does: only the program the desktop names for
// Internet shortcuts matters, nothing is opened.
const QString PlaceholderAddress = QStringLiteral("http://www.example.com/");

QString programFile(const QString &name) { return fs::resolve(kv::G().AppDir, name); }

// A control character in an address would start a new line in the
// shortcut file and smuggle in keys of its own; as %XX it stays part of
// the address and means the same to the browser.
QString escapeControls(const QString &address, bool quotesToo) {
    QString out;
    for (const QChar c : address) {
        // "%%1" gives a literal "%" followed by the code as two hex digits, made capitals by
        // toUpper. A line feed (10) becomes %0A, and a quote (34) becomes %22, but only when
        // quotesToo is set.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (quotesToo && c == u'"'))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
        else
            out += c;
    }
    return out;
}

void writeTempUrl(const QString &address) {
    // Quotes are left as they are here, since the URL key runs to the end of its line. Only
    // control characters could break the line structure.
    const QByteArray text = "[InternetShortcut]\r\nURL=" + escapeControls(address, false).toUtf8() + "\r\n";
    const QString path = programFile(TempUrlName);
    // The throw lets callers inside skipOnError see the write as failed rather than open an older
    // tempurl.url.
    if (!fs::writeSafely(path, text))
        throw platform::writeFailure(path);
}

// command becomes BrowserPath, application becomes BrowserDdeService, and user becomes
// BookmarkFolder.
struct OpenUrlIni {
    QString command, application, user;
};

// Keys are found anywhere in a line, ignoring case; values keep their
// case, since a browser path on this file system depends on it. Later
// lines override earlier ones.
std::optional<OpenUrlIni> readOpenUrlIni() {
    const QString path = programFile(OpenUrlIniName);
    // A missing or unreadable file gives nullopt, so the callers go on to their next source.
    if (!fs::exists(path))
        return std::nullopt;
    const auto bytes = fs::read(path);
    if (!bytes)
        return std::nullopt;
    OpenUrlIni ini;
    for (const QByteArray &raw : bytes->split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.contains(QStringLiteral("Command="), Qt::CaseInsensitive))
            ini.command = line.mid(8).trimmed();
        if (line.contains(QStringLiteral("Application="), Qt::CaseInsensitive))
            ini.application = line.mid(12).trimmed();
        if (line.contains(QStringLiteral("user="), Qt::CaseInsensitive))
            ini.user = line.mid(5).trimmed();
    }
    return ini;
}

// The result is empty when the key or value is missing or too long, because ReadRegistryValue then
// clears it.
QString readRegistry(uint32_t root, const QString &key, const QString &name = {}) {
    QString value;
    ReadRegistryValue(root, key, name, value);
    return value.trimmed();
}

} // namespace

int AskHtmlProgram(QString &program) {
    const QString page = programFile(TempHtmlName);
    // A failed write is skipped, and the shell is still asked about whatever file stands at that
    // path.
    skipOnError([&] { ShowForms::WriteBlankHtml(page); });
    platform::DoEvents();
    QString answer;
    const int code = platform::shell().findExecutable(page, answer);
    program = answer.trimmed();
    return code;
}

namespace {

const QString NetscapeKey = QStringLiteral("NetscapeMarkup\\shell\\open\\ddeexec\\Application");
const QString HttpKey = QStringLiteral("http\\shell\\open\\ddeexec\\Application");
const QString HtmlFileKey = QStringLiteral("htmlfile\\shell\\open\\ddeexec\\Application");
const QString NavigatorUsersKey = QStringLiteral("SOFTWARE\\Netscape\\Netscape Navigator\\Users");

} // namespace

bool IsWebAddress(const QString &text) {
    return text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

void FindDefaultBrowser() {
    kv::Globals &g = kv::G();
    // All state is reset first, so a search that finds nothing leaves both flags at 0 and no path
    // from an earlier search.
    g.UseDde = 0;
    g.UseUrlFile = 0;
    g.BrowserPath.clear();
    g.BrowserDdeService.clear();
    g.BrowserDdeTopic = QStringLiteral("WWW_OpenURL");

    // The alternative browser chosen in Customize.
    skipOnError([&] {
        if (const auto ini = readOpenUrlIni()) {
            g.BrowserPath = ini->command;
            g.BrowserDdeService = ini->application;
        }
    });
    // Both keys are needed. With only one, the search goes on and BrowserPath is overwritten. A
    // service from the file without a command stays set, however, and can still select DDE below.
    if (!g.BrowserPath.isEmpty() && !g.BrowserDdeService.isEmpty()) {
        g.UseDde = 1;
        return;
    }

    // The program that opens web pages, and the service it answers to.
    QString program;
    const int code = AskHtmlProgram(program);
    g.BrowserPath = program;
    // The code is above 32 only when the shell named a program. Otherwise no registry lookup is
    // made.
    if (code > 32) {
        using platform::hkey::ClassesRoot;
        // For Netscape and IExplore there are fixed service names to fall back on. Other programs
        // get a service only from the registry, read from the http or NetscapeMarkup key first and
        // htmlfile second.
        if (program.contains(QStringLiteral("Netscape"), Qt::CaseInsensitive)) {
            g.BrowserDdeService = readRegistry(ClassesRoot, NetscapeKey);
            if (g.BrowserDdeService.isEmpty())
                g.BrowserDdeService = readRegistry(ClassesRoot, HtmlFileKey);
            if (g.BrowserDdeService.isEmpty())
                g.BrowserDdeService = QStringLiteral("NSShell");
        } else if (program.contains(QStringLiteral("IExplore"), Qt::CaseInsensitive)) {
            g.BrowserDdeService = readRegistry(ClassesRoot, HttpKey);
            if (g.BrowserDdeService.isEmpty())
                g.BrowserDdeService = readRegistry(ClassesRoot, HtmlFileKey);
            if (g.BrowserDdeService.isEmpty())
                g.BrowserDdeService = QStringLiteral("IExplore");
        } else {
            g.BrowserDdeService = readRegistry(ClassesRoot, HttpKey);
            if (g.BrowserDdeService.isEmpty())
                g.BrowserDdeService = readRegistry(ClassesRoot, HtmlFileKey);
        }
    }
    fs::remove(programFile(TempHtmlName));
    // A blank service counts as none, because only a trimmed, non-empty name selects DDE.
    if (!g.BrowserDdeService.trimmed().isEmpty()) {
        g.UseDde = 1;
        return;
    }

    // The program that opens Internet shortcuts.
    const QString shortcut = programFile(TempUrlName);
    skipOnError([&] {
        writeTempUrl(PlaceholderAddress);
        QString answer;
        const int urlCode = platform::shell().findExecutable(shortcut, answer);
        g.BrowserPath = answer.trimmed();
        // Only a named program with a code above 32 selects the shortcut. Otherwise both flags
        // stay 0, and OpenUrl will search again on its next call.
        if (!g.BrowserPath.isEmpty() && urlCode > 32) {
            g.UseUrlFile = 1;
            g.UseDde = 0;
        }
    });
    // The temporary shortcut is removed whether or not the search succeeded.
    fs::remove(shortcut);
}

void OpenUrl(const QString &address) {
    kv::Globals &g = kv::G();
    // The search runs once per run while it succeeds. A failed search leaves both flags at 0, so
    // the next call searches again.
    if (g.UseDde == 0 && g.UseUrlFile == 0)
        FindDefaultBrowser();

    // A quote inside the address would end the address in the command.
    const QString ddeArgument = u'"' + escapeControls(address, true) + QStringLiteral("\",,-1,0,,,,");

    if (g.UseDde == 1) {
        std::unique_ptr<platform::DdeLink> link;
        skipOnError([&] { link = platform::dde().open(g.BrowserDdeService, g.BrowserDdeTopic); });
        // A failed execute is skipped and keeps UseDde at 1. Only a conversation that could not be
        // opened leads to the fallbacks.
        if (link) {
            skipOnError([&] { link->execute(ddeArgument); });
        } else {
            // The browser did not answer: start it with the address.
            const QString folder = GetWorkingFolder(g.BrowserPath);
            // A code of 32 or less means the start failed. The web-page program is then asked
            // again and started without a working folder. If either step fails, the shortcut way
            // is chosen, and the block below runs in this same call.
            if (platform::shell().execute(g.BrowserPath, {address}, folder, platform::sw::ShowMaximized) <=
                32) {
                QString program;
                const int code = AskHtmlProgram(program);
                g.BrowserPath = program;
                if (code <= 32 || platform::shell().execute(g.BrowserPath, {address}, {},
                                                            platform::sw::ShowMaximized) <= 32) {
                    g.UseDde = 0;
                    g.UseUrlFile = 1;
                }
                fs::remove(programFile(TempHtmlName));
            }
        }
    }

    if (g.UseUrlFile == 1) {
        // A shortcut that could not be written would still hold the last
        // address: count that as a failed start instead of opening it.
        const bool written = skipOnError([&] { writeTempUrl(address); });
        // If the write or the start fails, UseUrlFile is cleared. With UseDde also at 0, the error
        // is shown and the next call searches again.
        if (!written ||
            platform::shell().execute(programFile(TempUrlName), {}, {}, platform::sw::ShowNormal) <= 32)
            g.UseUrlFile = 0;
    }

    if (g.UseDde == 0 && g.UseUrlFile == 0)
        ShowBrowserError();
}

void ShowBrowserError() {
    platform::ui().msgBox(
        QStringLiteral("Unable to communicate with your default browser. ") +
            QStringLiteral("Korvane works with the web browser your desktop opens web pages with, such as "
                           "Firefox or Chromium. ") +
            QStringLiteral("If you have one of those installed and set as your default browser ") +
            QStringLiteral("but you still cannot use it with Korvane, then choose it in the Customize window "
                           "with Options, \"Use Alternative Internet Browser\"."),
        platform::mb::Critical);
}

// The length is counted in UTF-8 bytes. A value of 1023 bytes fits, because 1023 + 1 = 1024, while
// one of 1024 bytes gives 0. One trailing NUL is chopped.
int16_t ReadRegistryValue(uint32_t rootKey, const QString &keyPath, const QString &valueName,
                          QString &result) {
    result.clear();
    const platform::Registry &reg = platform::registry();
    if (!reg.hasKey(rootKey, keyPath))
        return 0;
    const auto value = reg.value(rootKey, keyPath, valueName);
    // The value and its NUL must fit the 1024-byte buffer.
    if (!value || value->toUtf8().size() + 1 > 1024)
        return 0;
    result = *value;
    if (result.endsWith(QChar(0)))
        result.chop(1);
    return -1;
}

bool IsNetscapeProgram(const QString &program) {
    // "/opt/nav/netscape.exe" gives "netscape.exe", then "netscape", so it is a match. "netscape6"
    // is not.
    QString name = QFileInfo(TrimAtNull(program).trimmed()).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name.compare(QLatin1String("netscape"), Qt::CaseInsensitive) == 0;
}

QString GetBookmarkTitle(const QString &address) {
    kv::Globals &g = kv::G();
    QString title;
    skipOnError([&] {
        using platform::hkey::LocalMachine;
        // The sources are tried in order: the registry user's DirRoot, then a Users folder beside
        // the browser, then the user key of openurl.ini. A folder found is kept in kv::G() for
        // later calls.
        if (g.BookmarkFolder.isEmpty()) {
            const QString user = readRegistry(LocalMachine, NavigatorUsersKey, QStringLiteral("CurrentUser"));
            if (!user.isEmpty()) {
                const QString root =
                    readRegistry(LocalMachine, NavigatorUsersKey + u'\\' + user, QStringLiteral("DirRoot"));
                if (!root.isEmpty())
                    g.BookmarkFolder = root;
            }
        }
        if (g.BookmarkFolder.isEmpty()) {
            QString program;
            if (AskHtmlProgram(program) > 32 && IsNetscapeProgram(program)) {
                // The walk goes on after a match, so the "Users" folder
                // closest to the root wins.
                for (qsizetype i = program.lastIndexOf(u'/'); i >= 0;
                     i = i > 0 ? program.lastIndexOf(u'/', i - 1) : -1) {
                    // For "/opt/ns/bin/netscape" the walk tries "/opt/ns/bin/Users", then
                    // "/opt/ns/Users", "/opt/Users" and "/Users". It takes one only when it holds
                    // exactly one subfolder.
                    const QString users = program.left(i + 1) + QStringLiteral("Users");
                    if (!fs::isFolder(users))
                        continue;
                    const QStringList subs = fs::list(users, QStringLiteral("*"), fs::Kind::Folders);
                    if (subs.size() == 1)
                        g.BookmarkFolder = fs::join(users, subs.front());
                }
            }
        }
        if (g.BookmarkFolder.isEmpty())
            if (const auto ini = readOpenUrlIni())
                g.BookmarkFolder = ini->user;
        // With a trailing "/", the file names below append directly to the folder.
        if (!g.BookmarkFolder.isEmpty() && !g.BookmarkFolder.endsWith(u'/'))
            g.BookmarkFolder += u'/';
        if (g.BookmarkFolder.isEmpty() || !fs::isFolder(g.BookmarkFolder))
            return;

        QString file = g.BookmarkFolder + QStringLiteral("bookmark.htm");
        if (!fs::exists(file))
            file = g.BookmarkFolder + QStringLiteral("bookmark.html");
        const auto bytes = fs::exists(file) ? fs::read(file) : std::nullopt;
        if (!bytes)
            return;
        // The last 5 bytes are dropped, and a file of 10 bytes or fewer gives empty text, so
        // nothing matches.
        const QByteArray text = bytes->size() > 10 ? bytes->left(bytes->size() - 5) : QByteArray();
        // The address must be followed by a quote, as at the end of an attribute value. The first
        // such place is used.
        const qsizetype match = text.indexOf(address.toUtf8() + '"');
        if (match < 0)
            return;
        QByteArray collected;
        bool pastTag = false;
        for (qsizetype pos = match; pos < text.size(); ++pos) {
            const char c = text.at(pos);
            if (c == '<')
                break;
            if (pastTag)
                collected += c;
            else if (c == '>')
                pastTag = true;
        }
        title = QString::fromUtf8(collected).trimmed();
    });
    return title;
}

void InitWebLinkIcon() {
    kv::Globals &g = kv::G();
    QString icon;
    // Character index 11 is option 12, since options count from 1.
    if (g.OptionString.mid(11, 1) == QStringLiteral("1")) {
        // A missing or unreadable httpicon.ini falls back to the default
        // icon below rather than leaving web links without one.
        if (const auto bytes = fs::read(programFile(HttpIconIniName)))
            icon = QString::fromUtf8(bytes->split('\n').front()).trimmed();
    }
    if (icon.isEmpty()) {
        const QString htm = programFile(HttpIconHtmName);
        // Korvane's own file: made where no file stands at its name itself
        // (a link there is replaced, never followed).
        if (!fs::isOwnFile(htm))
            ShowForms::WriteBlankHtml(htm);
        icon = htm;
    }
    g.WebIconFile = icon;
}

} // namespace Korvane2

namespace ShowForms {

void WriteBlankHtml(const QString &path) {
    // Writing failures throw, so callers that skip errors treat the page as not written.
    if (!platform::fs::writeSafely(path, QByteArrayLiteral("<HTML> </HTML>\r\n")))
        throw platform::writeFailure(path);
}

} // namespace ShowForms
