/*
 * Tests how the XDG folders come from the environment: base folders from absolute variables or
 * else the home, a runtime folder falling back to a private folder under TMPDIR that refuses with
 * a reason whatever else stands there, the home's own fallbacks, the search lists and the
 * user-dirs file. Each case changes variables through Env, whose destructor puts them back, so no
 * case sees another's settings.
 */
#include "platform/XdgDirs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace xdg = platform::xdg;

namespace {

// Sets variables for one test and puts the old values back afterwards.
class Env {
  public:
    // The old value, or its absence, is saved before each change. This lets a null value unset the
    // variable and still be restored later.
    void set(const char *name, const char *value) {
        m_saved.push_back(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        value ? qputenv(name, value) : qunsetenv(name);
    }
    // Restores newest first, so a name set twice, as XDG_RUNTIME_DIR is in one test, ends with the
    // value from before its first change.
    ~Env() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->second ? qputenv(it->first, *it->second) : qunsetenv(it->first);
    }

  private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// Gives the real user's home from the password database, cleaned, or an empty string when there is
// no entry or its folder is not absolute.
QString passwordHome() {
    const passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? QDir::cleanPath(QFile::decodeName(pw->pw_dir))
                                                    : QString();
}

} // namespace

TEST(XdgDirs, BaseFoldersFollowAbsoluteVariablesElseTheHome) {
    const struct {
        const char *home, *config, *data, *cache, *runtime;
        const char *wantConfig, *wantData, *wantCache;
    } cases[] = {
        {"/h/u", nullptr, nullptr, nullptr, nullptr, "/h/u/.config", "/h/u/.local/share", "/h/u/.cache"},
        {"/h/u/", "/c//x/", "/d", "/k", "/run/user/7", "/c/x", "/d", "/k"},
        // relative or empty values do not count
        {"/h/u", "rel/c", "", "./k", "rel", "/h/u/.config", "/h/u/.local/share", "/h/u/.cache"},
    };
    QTemporaryDir temporary; // the private runtime folder is made here
    for (const auto &c : cases) {
        SCOPED_TRACE(c.home);
        Env env;
        env.set("TMPDIR", QFile::encodeName(temporary.path()).constData());
        env.set("HOME", c.home);
        env.set("XDG_CONFIG_HOME", c.config);
        env.set("XDG_DATA_HOME", c.data);
        env.set("XDG_CACHE_HOME", c.cache);
        env.set("XDG_RUNTIME_DIR", c.runtime);
        // Doubled and trailing slashes are cleaned, so "/c//x/" gives "/c/x". A relative or empty
        // value counts as unset, and the default under the home is used.
        EXPECT_EQ(xdg::configHome(), QLatin1String(c.wantConfig));
        EXPECT_EQ(xdg::dataHome(), QLatin1String(c.wantData));
        EXPECT_EQ(xdg::cacheHome(), QLatin1String(c.wantCache));
        // An absolute XDG_RUNTIME_DIR is taken as it stands. Otherwise the folder is runtime-<uid>
        // under TMPDIR, for uid 1000 "<temporary>/runtime-1000".
        const QString runtime = c.runtime && c.runtime[0] == '/'
                                    ? QString::fromLatin1(c.runtime)
                                    : temporary.path() + QStringLiteral("/runtime-%1").arg(getuid());
        EXPECT_EQ(xdg::runtimeDir(), runtime);
    }
}

TEST(XdgDirs, WithoutARuntimeVariableOnlyAPrivateFolderOfTheUsersServes) {
    // The temporary folder is every user's: another may make the folder of
    // the foreseeable name first, or put a link or a file there. Before,
    // the temporary folder itself served, and anything of anyone's there
    // under the names Korvane keeps was taken as its own.
    QTemporaryDir temporary;
    Env env;
    env.set("TMPDIR", QFile::encodeName(temporary.path()).constData());
    env.set("XDG_RUNTIME_DIR", nullptr);
    const QString own = temporary.path() + QStringLiteral("/runtime-%1").arg(getuid());
    const QByteArray ownName = QFile::encodeName(own);
    QTemporaryDir elsewhere; // where a link may lead: a folder of the user's with mode 0700
    ::chmod(QFile::encodeName(elsewhere.path()).constData(), 0700);
    // lstat reports a link itself rather than its target, and 0 stands for nothing there.
    const auto modeOf = [&] {
        struct stat st {};
        return ::lstat(ownName.constData(), &st) == 0 ? st.st_mode : mode_t(0);
    };
    enum class At { Nothing, OwnFolder, Link, OpenFolder, OthersFolder, File };
    const struct {
        const char *what;
        At at;
        const char *refusal; // nullptr: the folder serves
    } cases[] = {
        {"nothing: it is made", At::Nothing, nullptr},
        {"the user's own private folder", At::OwnFolder, nullptr},
        {"a link to a private folder", At::Link, "is a link, not a folder"},
        {"a folder open to others", At::OpenFolder, "is not private (mode 0755)"},
        {"another user's folder", At::OthersFolder, "belongs to another user"},
        {"a file", At::File, "is a file, not a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(ownName.constData());
        ::rmdir(ownName.constData());
        switch (c.at) {
        case At::Nothing:
            break;
        case At::OwnFolder:
            ASSERT_EQ(::mkdir(ownName.constData(), 0700), 0);
            break;
        case At::Link:
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), ownName.constData()), 0);
            break;
        case At::OpenFolder:
            ASSERT_EQ(::mkdir(ownName.constData(), 0700), 0);
            ASSERT_EQ(::chmod(ownName.constData(), 0755), 0);
            break;
        case At::OthersFolder:
            ASSERT_EQ(::mkdir(ownName.constData(), 0700), 0);
            ASSERT_EQ(::chown(ownName.constData(), getuid() + 1, getgid()), 0);
            break;
        case At::File:
            ASSERT_EQ(::close(::open(ownName.constData(), O_WRONLY | O_CREAT, 0600)), 0);
            break;
        }
        const mode_t before = modeOf();
        // Asked twice, as the lock and a listing ask in one run.
        for (int ask = 1; ask <= 2; ++ask) {
            QString refusal;
            // The second ask must answer alike, so the first neither repairs nor replaces what it
            // refused, and a folder it made serves again. A refusal reads as the quoted path, a
            // space and the reason, and a folder that serves, even one just made, is a directory
            // of mode 0700 exactly.
            const QString got = xdg::runtimeDir(&refusal);
            if (!c.refusal) {
                EXPECT_EQ(got, own);
                EXPECT_TRUE(refusal.isEmpty());
                EXPECT_EQ(modeOf(), mode_t(S_IFDIR | 0700));
            } else {
                EXPECT_TRUE(got.isEmpty()) << got.toStdString();
                EXPECT_EQ(refusal, u'"' + own + QStringLiteral("\" ") + QLatin1String(c.refusal));
                EXPECT_EQ(modeOf(), before) << "what stood there is left as it was";
            }
        }
    }
    // Nothing was written through the link into its target.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    // With the variable, it is the user's own runtime folder.
    env.set("XDG_RUNTIME_DIR", "/run/user/7");
    EXPECT_EQ(xdg::runtimeDir(), QStringLiteral("/run/user/7"));
}

// With HOME unset, empty or relative, the home is the password database's entry, or else the
// cleaned temporary folder. The config folder is therefore never "/.config" at the root.
TEST(XdgDirs, WithoutAUsableHomeTheUsersOwnHomeCountsNeverTheRoot) {
    const QString own = passwordHome();
    const QString want = own.isEmpty() ? QDir::cleanPath(QDir::tempPath()) : own;
    for (const char *home : {static_cast<const char *>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(home ? home : "(unset)");
        Env env;
        env.set("HOME", home);
        env.set("XDG_CONFIG_HOME", nullptr);
        env.set("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(xdg::home(), want);
        EXPECT_EQ(xdg::configHome(), want + "/.config");
        EXPECT_EQ(xdg::dataHome(), want + "/.local/share");
        EXPECT_NE(xdg::configHome(), QStringLiteral("/.config"));
    }
}

// Relative and empty entries drop out, trailing slashes are cleaned and a repeat is kept once. So
// "/opt/s/:rel::/usr/share:/opt/s" gives "/opt/s" and "/usr/share", and with nothing absolute left
// the defaults return. Application folders are the data home's followed by each data folder's, and
// false leaves out the data home's.
TEST(XdgDirs, SearchListsKeepAbsoluteFoldersInOrderElseTheDefaults) {
    const struct {
        const char *dataDirs, *configDirs;
        QStringList wantData, wantConfig;
    } cases[] = {
        {nullptr, nullptr, {"/usr/local/share", "/usr/share"}, {"/etc/xdg"}},
        {"/opt/s/:rel::/usr/share:/opt/s",
         "/etc/site:/etc/xdg",
         {"/opt/s", "/usr/share"},
         {"/etc/site", "/etc/xdg"}},
        {"rel:also", "", {"/usr/local/share", "/usr/share"}, {"/etc/xdg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dataDirs ? c.dataDirs : "(unset)");
        Env env;
        env.set("HOME", "/h");
        env.set("XDG_DATA_HOME", nullptr);
        env.set("XDG_DATA_DIRS", c.dataDirs);
        env.set("XDG_CONFIG_DIRS", c.configDirs);
        EXPECT_EQ(xdg::dataDirs(), c.wantData);
        EXPECT_EQ(xdg::configDirs(), c.wantConfig);
        QStringList apps{"/h/.local/share/applications"};
        for (const QString &d : c.wantData)
            apps << d + "/applications";
        EXPECT_EQ(xdg::applicationFolders(), apps);
        EXPECT_EQ(xdg::applicationFolders(false), apps.mid(1));
    }
}

// $HOME expands only as a whole word, escaped quotes are kept, spaces around = and a trailing CR
// are allowed, and the path is cleaned. The last usable line wins. A comment, an unquoted or
// unterminated value, or a longer or prefixed name never matches.
TEST(XdgDirs, UserDirsFileIsReadAsTheShellWouldSourceIt) {
    const QString home = QStringLiteral("/home/u");
    const struct {
        const char *text;
        std::optional<QString> want;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME\"", "/home/u"},
        {"  XDG_DESKTOP_DIR = \"/data/My \\\"Desk\\\"\"  \r\n", "/data/My \"Desk\""},
        {"XDG_DESKTOP_DIR=\"$HOME/a/../b/\"", "/home/u/b"},
        {"XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"", "/home/u/two"},
        {"XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"relative\"", "/home/u/one"},
        {"# XDG_DESKTOP_DIR=\"/commented\"", std::nullopt},
        {"XDG_DESKTOP_DIR=relative/path", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOMEX/y\"", std::nullopt},
        {"XDG_DESKTOP_DIR=\"", std::nullopt},
        {"XDG_DESKTOP_DIRS=\"/other\"\nMY_XDG_DESKTOP_DIR=\"/other\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(xdg::parseUserDirs(c.text, QStringLiteral("XDG_DESKTOP_DIR"), home), c.want);
    }
}

// Without the file, Desktop and Templates sit under the home and Documents is the home itself.
// Once the file exists it is read on the next call, and a folder it leaves out keeps its default.
TEST(XdgDirs, UserFoldersComeFromTheConfigHomesFileElseTheirDefaults) {
    QTemporaryDir dir;
    Env env;
    env.set("HOME", QFile::encodeName(dir.path()).constData());
    env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(xdg::desktopDir(), dir.path() + "/Desktop");
    EXPECT_EQ(xdg::documentsDir(), dir.path());
    EXPECT_EQ(xdg::templatesDir(), dir.path() + "/Templates");
    QDir().mkpath(dir.path() + "/.config");
    QFile f(dir.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    f.close();
    EXPECT_EQ(xdg::desktopDir(), dir.path() + "/Bureau");
    EXPECT_EQ(xdg::documentsDir(), QStringLiteral("/srv/docs"));
    EXPECT_EQ(xdg::templatesDir(), dir.path() + "/Templates");
}
