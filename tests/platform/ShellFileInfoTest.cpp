/*
 * Checks how files are mapped to attribute numbers and which name the shell shows for a path,
 * including desktop entries and their localized names. Each test builds its files in a
 * QTemporaryDir, and the locale test changes environment variables only through LocaleEnv, which
 * puts them back after each case.
 */
#include "platform/ShellFileInfo.h"
#include "platform/FileAttributes.h"
#include "platform/KvError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;

namespace {
// Writes the bytes and then sets the mode, 0644 unless given; a failed open ends only this helper,
// through ASSERT_TRUE.
void putFile(const QString &path, const QByteArray &bytes, int mode = 0644) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Sets the locale variables for one test and puts them back afterwards.
class LocaleEnv {
  public:
    // LC_ALL and LC_MESSAGES are unset as well, because they take precedence over LANG, so LANG
    // alone decides the locale for the test.
    explicit LocaleEnv(const char *lang) {
        for (const char *v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            m_saved.append({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
            qunsetenv(v);
        }
        qputenv("LANG", lang);
    }
    ~LocaleEnv() {
        for (const auto &s : m_saved)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }

  private:
    // `set` tells a variable that was unset apart from one set to an empty value, so the
    // destructor can restore either case exactly.
    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    QList<Saved> m_saved;
};
} // namespace

TEST(FileAttributes, MapsLinuxFilesToTheToolkitBits) {
    QTemporaryDir dir;
    putFile(dir.filePath("plain.txt"), "x");
    putFile(dir.filePath("locked.txt"), "x", 0444);
    putFile(dir.filePath(".hidden"), "x");
    QDir(dir.path()).mkdir("sub");
    QDir(dir.path()).mkdir(".cfg");
    ::chmod(QFile::encodeName(dir.filePath(".cfg")).constData(), 0555);
    // Worked numbers: the read-only file gets 33, one more than the plain 32; the dot-named file
    // gets 34, two more; and `.cfg`, a dot-named folder set to 0555, gets 16 + 1 + 2 = 19.
    const struct {
        const char *name;
        int bits;
    } cases[] = {{"plain.txt", 32}, {"locked.txt", 33}, {".hidden", 34},
                 {"sub", 16},       {"sub/", 16},       {".cfg", 19}};
    for (const auto &c : cases)
        EXPECT_EQ(fileAttributes(dir.filePath(c.name)), c.bits) << c.name;
    ::chmod(QFile::encodeName(dir.filePath(".cfg")).constData(), 0755);

    // A path that does not exist and an empty path both raise a KvError with Number 53.
    for (const QString &missing : {dir.filePath("none"), QString()}) {
        try {
            fileAttributes(missing);
            ADD_FAILURE() << "no error for " << missing.toStdString();
        } catch (const KvError &e) {
            EXPECT_EQ(e.Number, 53);
        }
    }
}

TEST(ShellFileInfo, DisplayNames) {
    QTemporaryDir dir;
    putFile(dir.filePath("notes.txt"), "x");
    QDir(dir.path()).mkdir("Folder");
    putFile(dir.filePath("plain.desktop"),
            "[Desktop Entry]\nType=Application\nName=Text\\sEditor\nExec=gedit\n");
    putFile(dir.filePath("noname.desktop"), "[Desktop Entry]\nType=Application\nExec=gedit\n");
    putFile(dir.filePath("other.desktop"),
            "[Desktop Action new]\nName=New Window\n[Desktop Entry]\nName=Browser\nGenericName=Web\n");
    // A trailing slash is dropped, `\s` in Name becomes a space, and a Name under [Desktop Action]
    // is ignored. Without a Name the file name is shown, and a missing path gives an empty string.
    EXPECT_EQ(shellDisplayName(dir.filePath("notes.txt")), "notes.txt");
    EXPECT_EQ(shellDisplayName(dir.filePath("Folder/")), "Folder");
    EXPECT_EQ(shellDisplayName(dir.filePath("plain.desktop")), "Text Editor");
    EXPECT_EQ(shellDisplayName(dir.filePath("noname.desktop")), "noname.desktop");
    EXPECT_EQ(shellDisplayName(dir.filePath("other.desktop")), "Browser");
    EXPECT_EQ(shellDisplayName("/"), "/");
    EXPECT_EQ(shellDisplayName(dir.filePath("missing.txt")), "");
    EXPECT_EQ(shellDisplayName(""), "");
}

TEST(ShellFileInfo, DesktopEntryNameFollowsTheLocale) {
    QTemporaryDir dir;
    putFile(dir.filePath("app.desktop"),
            "[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien AT\n"
            "Name[fr]=Fichiers\nName[sr@latin]=Datoteke\n");
    const struct {
        const char *lang, *name;
    } cases[] = {{"de_DE.UTF-8", "Dateien"},        {"de_AT.UTF-8", "Dateien AT"}, {"fr", "Fichiers"},
                 {"sr_RS.UTF-8@latin", "Datoteke"}, {"it_IT.UTF-8", "Files"},      {"C", "Files"}};
    for (const auto &c : cases) {
        // Declared inside the loop so that each case's environment is restored before the next
        // case begins.
        LocaleEnv env(c.lang);
        EXPECT_EQ(shellDisplayName(dir.filePath("app.desktop")), c.name) << c.lang;
    }
}
