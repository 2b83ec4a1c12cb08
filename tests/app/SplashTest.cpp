// The splash screen's first look: drawn by its widgets at the first start
// and kept as a picture, shown from that picture by later starts without
// laying text out, and live again from the next dot on.
#include "app/Globals.h"
#include "app/frmStartup.h"
#include "platform/FormRegistry.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class Splash : public testing::Test {
  protected:
    Splash() {
        kv::G().StartingUp = kv::True;
        QFile::remove(path());
    }
    ~Splash() override {
        unload();
        QFile::remove(path());
    }
    static QString path() {
        const bool loaded = platform::isLoaded<frmStartup>();
        const QString p = platform::form<frmStartup>().LookCachePath();
        if (!loaded)
            platform::unload<frmStartup>();
        return p;
    }
    static void unload() {
        if (platform::isLoaded<frmStartup>())
            platform::unload<frmStartup>();
    }
    static QByteArray pictureBytes() {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(Splash, TheFirstLookIsKeptAndShownFromThePictureNextTime) {
    // First start: the widgets draw the look, and the unload keeps it.
    ShowForms::ShowStartupProgress();
    frmStartup &first = platform::form<frmStartup>();
    ASSERT_TRUE(first.isVisible());
    EXPECT_FALSE(first.ShowsCachedLook());
    EXPECT_EQ(first.Label1->text(), QStringLiteral("Initializing "));
    ShowForms::ShowStartupProgress(); // more dots do not change the kept look
    unload();
    ASSERT_FALSE(pictureBytes().isEmpty());

    // Next start: the picture stands for the widgets, whose text is not
    // even laid out, and the window paints exactly what they drew.
    ShowForms::ShowStartupProgress();
    frmStartup &next = platform::form<frmStartup>();
    ASSERT_TRUE(next.ShowsCachedLook());
    EXPECT_TRUE(next.Label1->text().isEmpty());
    EXPECT_TRUE(next.Label1->isHidden());
    const QImage shown = next.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Dots before the toolbar is on the screen are counted, not drawn.
    ShowForms::ShowStartupProgress();
    EXPECT_TRUE(next.ShowsCachedLook());
    EXPECT_EQ(next.Dots(), 2);
    // Then they show, with the labels brought in; the picture was the look
    // the labels draw with one dot.
    ShowForms::ToolbarShownAtStart();
    EXPECT_FALSE(next.ShowsCachedLook());
    EXPECT_FALSE(next.Label1->isHidden());
    EXPECT_EQ(next.Label1->text(), QStringLiteral("Initializing "));
    EXPECT_EQ(next.Label2->text(), QStringLiteral(".."));
    next.Label2->setText(QStringLiteral("."));
    EXPECT_EQ(next.grab().toImage().convertToFormat(QImage::Format_ARGB32), shown);
    next.Label2->setText(QStringLiteral(".."));
    ShowForms::ShowStartupProgress();
    EXPECT_EQ(next.Label2->text(), QStringLiteral("..."));
}

TEST_F(Splash, APictureThatIsNotTheLookIsReplacedOrIgnored) {
    ShowForms::ShowStartupProgress();
    const QSize size = platform::form<frmStartup>().grab().toImage().size();
    unload();
    const QByteArray good = pictureBytes();
    ASSERT_FALSE(good.isEmpty());
    const auto write = [](const QByteArray &bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // Another look of the same size: the header, then red pixels.
    QByteArray red = good.left(good.indexOf('\n') + 1);
    for (int i = 0; i < size.width() * size.height(); ++i)
        red.append("\x00\x00\xff\xff", 4);
    QByteArray flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x40);
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"another look of the same size", red},
        {"one byte of the look changed", flipped},
        {"a picture cut short", good.left(good.size() / 2)},
        {"a picture of another size", QByteArray("KVSPLASH 1 10 10\n") + QByteArray(400, 'x')},
        {"not a picture", "not a picture"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write(c.bytes);
        ShowForms::ShowStartupProgress();
        EXPECT_FALSE(platform::form<frmStartup>().ShowsCachedLook());
        unload();
        // The unload draws the look afresh and puts it back.
        EXPECT_EQ(pictureBytes(), good);
    }
}

TEST_F(Splash, APipeWhereThePictureIsKeptIsNeitherReadNorWrittenInto) {
    // Opening a pipe would wait for a writer (or a reader) for good.
    ShowForms::ShowStartupProgress();
    unload();
    const QByteArray good = pictureBytes();
    ASSERT_FALSE(good.isEmpty());
    QFile::remove(path());
    for (const QString &pipe : {path(), path() + QStringLiteral(".new")})
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    ShowForms::ShowStartupProgress();
    EXPECT_FALSE(platform::form<frmStartup>().ShowsCachedLook());
    unload();
    EXPECT_EQ(pictureBytes(), good) << "the picture took the pipe's place";
    QFile::remove(path() + QStringLiteral(".new"));
}

TEST_F(Splash, ALinkWhereThePictureIsKeptIsReplacedNeverWrittenThrough) {
    // The picture is the program's own file: whatever a link there leads
    // to (another file, a pipe) stays as it was.
    QTemporaryDir elsewhere;
    const QString file = elsewhere.filePath(QStringLiteral("mine")),
                  pipe = elsewhere.filePath(QStringLiteral("pipe"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    ShowForms::ShowStartupProgress();
    unload();
    const QByteArray good = pictureBytes();
    ASSERT_FALSE(good.isEmpty());
    for (const QString &target : {file, pipe}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(path());
        ASSERT_TRUE(QFile::link(target, path()));
        ShowForms::ShowStartupProgress();
        EXPECT_FALSE(platform::form<frmStartup>().ShowsCachedLook());
        unload();
        ASSERT_FALSE(QFileInfo(path()).isSymLink()); // else the read below could wait on the pipe
        EXPECT_EQ(pictureBytes(), good);
    }
    QFile mine(file);
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Splash, TheCacheFolderIsUsedOnlyAsARealFolder) {
    // The cache folder is Korvane's own: a picture is never taken from, nor
    // written into, a folder a link there leads to, and whatever stands
    // there is set aside as it is and told once.
    ShowForms::ShowStartupProgress();
    unload();
    const QByteArray good = pictureBytes();
    ASSERT_FALSE(good.isEmpty());
    const QString cache = QFileInfo(path()).absolutePath(), name = QFileInfo(path()).fileName();
    QTemporaryDir elsewhere;
    const QString users = elsewhere.filePath(QStringLiteral("users")),
                  usersFile = elsewhere.filePath(QStringLiteral("users-file"));
    QDir().mkpath(users);
    for (const auto &[file, bytes] :
         {std::pair{users + u'/' + name, good}, std::pair{usersFile, QByteArray("mine")}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const struct {
        const char *what;
        std::function<bool(const QString &)> make;
    } cases[] = {
        {"a link to a folder", [&](const QString &at) { return QFile::link(users, at); }},
        {"a link to a file", [&](const QString &at) { return QFile::link(usersFile, at); }},
        {"a named pipe",
         [](const QString &at) { return ::mkfifo(QFile::encodeName(at).constData(), 0644) == 0; }},
    };
    kvtest::ScriptedUi ui;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(cache).removeRecursively());
        ASSERT_TRUE(c.make(cache));
        ShowForms::ShowStartupProgress();
        // The picture where the link leads is a right one, and not taken.
        EXPECT_FALSE(platform::form<frmStartup>().ShowsCachedLook());
        ui.expectMsgBox(QStringLiteral("\"%1\" is a folder of Korvane's own, but %2 stood there. It was left "
                                       "untouched and is kept as \"%1.untrusted\".")
                            .arg(cache, QLatin1String(c.what)));
        unload();
        EXPECT_FALSE(QFileInfo(cache).isSymLink());
        EXPECT_TRUE(QFileInfo(cache).isDir());
        EXPECT_EQ(pictureBytes(), good);
        EXPECT_EQ(QDir(users).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{name});
        QFile mine(usersFile);
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
        EXPECT_EQ(mine.readAll(), QByteArray("mine"));
        ASSERT_TRUE(QFile::remove(cache + QStringLiteral(".untrusted")));
    }
    // Told once: the next start finds the folder and its picture.
    ShowForms::ShowStartupProgress();
    EXPECT_TRUE(platform::form<frmStartup>().ShowsCachedLook());
    unload();
    EXPECT_EQ(ui.shownBoxes.size(), 3);
}
