// The packer as the build runs it.
#include "tools/iconpack/IconLibrary.h"

#include "tests/tools/IconFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// exitCode is -1 when the process timed out or did not exit normally.
struct PackerRun {
    int exitCode;
    QByteArray errors;
};

// KV_TEST_ICONPACK is the packer program's path, set by the build. A packer that has not finished
// after 30 seconds counts as a failure.
PackerRun runPacker(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(KV_TEST_ICONPACK), args);
    if (!p.waitForFinished(30000))
        return {-1, "did not finish"};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// An unreadable or missing file reads as empty.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The theme, manifest and output all live in one temporary folder, so the test can list what the
// packer left behind.
class IconPackTool : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(kvtest::writeThemePicture(theme(), 32, "apps/tool", Qt::red));
        ASSERT_TRUE(kvtest::writeThemePicture(theme(), 16, "apps/tool", Qt::blue));
    }
    QString theme() const { return dir.filePath("theme"); }
    QString manifest() const { return dir.filePath("manifest.tsv"); }
    QString output() const { return dir.filePath("icon.lib"); }

    QTemporaryDir dir;
};

// The arguments are the manifest, the theme folder and the output. The packer's file must equal
// what the library functions produce from the same input.
TEST_F(IconPackTool, WritesTheArchiveOfTheManifest) {
    const QByteArray text = "Tools\tapps/tool\ttool.ico\n";
    ASSERT_TRUE(writeFile(manifest(), text));
    const PackerRun run = runPacker({manifest(), theme(), output()});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QByteArray expected =
        iconpack::packArchive(iconpack::buildLibrary(iconpack::parseManifest(text), theme()));
    EXPECT_EQ(readFile(output()), expected);
}

TEST_F(IconPackTool, AFailureReportsTheLineAndLeavesTheOldArchive) {
    ASSERT_TRUE(writeFile(manifest(), "Tools\tapps/tool\ttool.ico\nTools\tapps/gone\tgone.ico\n"));
    ASSERT_TRUE(writeFile(output(), "old archive"));
    const PackerRun run = runPacker({manifest(), theme(), output()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("line 2")) << run.errors.toStdString();
    EXPECT_EQ(readFile(output()), "old archive");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"icon.lib", "manifest.tsv"}));
}

// With fewer than three arguments, the packer must exit with 1 and print its usage.
TEST_F(IconPackTool, RefusesMissingArguments) {
    const PackerRun run = runPacker({manifest()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("usage")) << run.errors.toStdString();
}

} // namespace
