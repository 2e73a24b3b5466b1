/*
 * Installs the build tree into a temporary prefix and checks the files that land there, then has
 * CPack build a .deb from the same tree and checks its fields and contents. The outside tools are
 * started through RunProgram, which turns a run into an exit code and its text, so a failed check
 * can print what the tool said. The paths of CMake, CPack, the build tree and the mime probe are
 * macros that the build must define. A check that depends on a system tool is skipped where that
 * tool is not on the PATH.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// exitCode stays at -1 unless the program ended by itself, so comparing it with 0 also catches a
// program that crashed, timed out or never started.
struct ProgramRun {
    int exitCode = -1;
    QString output;
};

// Blocks until the program ends or timeoutMs has passed. A program that cannot be started takes
// the same path as one that is too slow: waitForFinished() gives false, and the caller gets -1
// with an empty output.
ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 120000) {
    QProcess process;
    process.setProcessEnvironment(env);
    // Tools report errors on stderr; merging it into stdout lets the single readAll() below catch
    // both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // kill() only asks for the end. Waiting again lets the process go before the QProcess is
        // destroyed.
        process.waitForFinished();
        return run;
    }
    // After a crash exitCode() means nothing, so it is replaced by -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// A failed ASSERT leaves only this function: the calling test is marked as failed but goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// What Qt's mime database names each file, reading the databases of dataDirs only.
QStringList MimeTypes(const QStringList& files, const QString& dataDirs, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variables are set for the child process alone. The test's own environment keeps its
    // values, so two calls with different databases cannot affect each other.
    env.insert("XDG_DATA_DIRS", dataDirs);
    // Without this, types from the home directory of whoever runs the test would mix with those of
    // dataDirs.
    env.insert("XDG_DATA_HOME", home);
    const ProgramRun run = RunProgram(ZV_MIME_PROBE, files, env);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The probe prints one line for each argument, so entry i belongs to files[i]. As stderr is
    // merged in, a warning from the probe would appear as an entry too.
    return run.output.split('\n', Qt::SkipEmptyParts);
}

// Each test gets an installation of its own, which goes away with m_dir.
class InstallTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_prefix = m_dir.filePath("prefix");
        const ProgramRun install =
            RunProgram(ZV_CMAKE_COMMAND, {"--install", ZV_BINARY_DIR, "--prefix", m_prefix});
        // A fatal failure in SetUp keeps the test body from running on a missing or half-made
        // installation.
        ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    }
    QString Installed(const QString& relative) const { return QDir(m_prefix).filePath(relative); }

    QTemporaryDir m_dir;
    // Lies inside m_dir and is not created here; the install step makes it.
    QString m_prefix;
};

TEST_F(InstallTest, ProgramsIconsSamplesAndValidDesktopEntriesGoInPlace) {
    for (const char* file : {"bin/zenvu", "bin/zvsaver", "bin/zvtool", "share/applications/zenvu.desktop",
                             "share/mime/packages/zenvu.xml", "share/zenvu/examples/zenvuhlp.html",
                             "share/zenvu/examples/demo/demo.zvw", "share/zenvu/examples/meshes/knot.x"}) {
        EXPECT_TRUE(QFile::exists(Installed(file))) << file;
    }
    EXPECT_TRUE(QFileInfo(Installed("bin/zenvu")).isExecutable());
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // arg() replaces both markers with the same number: 48 gives share/icons/hicolor/48x48/.
        const QString dir = QStringLiteral("share/icons/hicolor/%1x%1/").arg(size);
        for (const char* icon : {"apps/zenvu.png", "mimetypes/zenvu-scene.png", "mimetypes/zenvu-mesh.png"}) {
            // An image that is missing or cannot be read is null and has size 0 x 0, so this one
            // comparison checks presence, format and dimensions.
            const QImage image(Installed(dir + icon));
            EXPECT_EQ(image.size(), QSize(size, size)) << (dir + icon).toStdString();
        }
    }
    // The screensaver's icon names it and scene packages, the types' file says so.
    for (int size : {32, 48, 128}) {
        const QString dir = QStringLiteral("share/icons/hicolor/%1x%1/").arg(size);
        for (const char* icon : {"apps/zvsaver.png", "mimetypes/zvsaver-package.png"})
            EXPECT_EQ(QImage(Installed(dir + icon)).size(), QSize(size, size)) << (dir + icon).toStdString();
    }

    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    // The file and icon checks above have already counted by now; only the validation of the
    // desktop entries is skipped.
    if (validate.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
    int entries = 0;
    QDirIterator it(Installed("share/applications"), {"*.desktop"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const ProgramRun run = RunProgram(validate, {entry});
        EXPECT_EQ(run.exitCode, 0) << entry.toStdString() << ": " << run.output.toStdString();
        // No warnings either (hints, such as a screensaver's own category, are allowed).
        EXPECT_FALSE(run.output.contains("error:") || run.output.contains("warning:"))
            << entry.toStdString() << ": " << run.output.toStdString();
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The line breaks on both sides make this match the whole line, not the start of a longer
        // value such as 1.4.1.
        EXPECT_TRUE(file.readAll().contains("\nVersion=1.4\n")) << entry.toStdString();
        ++entries;
    }
    // The loop above passes without checking anything if no entry is found, hence the count.
    EXPECT_GE(entries, 1);
    QFile entry(Installed("share/applications/zenvu.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // %f stands for a single file, so a desktop hands the program one path per start.
    EXPECT_TRUE(text.contains("\nExec=zenvu %f\n"));
}

// Asks for the types twice, without and with the installed database, so that the second answer can
// only come from the installation. A system that already knows these types under /usr fails the
// first half.
TEST_F(InstallTest, TheMimeDatabaseNamesTheZenVuTypesOnceInstalled) {
    const QString updater = QStandardPaths::findExecutable("update-mime-database");
    if (updater.isEmpty()) GTEST_SKIP() << "update-mime-database is not installed";
    // Builds the database from the XML files in share/mime/packages, the step a package manager
    // would run after an installation.
    const ProgramRun update = RunProgram(updater, {Installed("share/mime")});
    ASSERT_EQ(update.exitCode, 0) << update.output.toStdString();

    const QString samples = m_dir.filePath("samples");
    ASSERT_TRUE(QDir().mkpath(samples));
    const QDir s(samples);
    // The length is given because the bytes include zeros; without it QByteArray would stop at the
    // first one and hold a single byte.
    WriteFile(s.filePath("room.zvw"), QByteArray("\x04\x00\x00\x00", 4));
    WriteFile(s.filePath("Teapot.X"), "xof 0302txt 0064\nMesh {}\n");
    WriteFile(s.filePath("mesh-without-suffix"), "xof 0303bin 0032");  // told by its signature
    WriteFile(s.filePath("demo.zvp"), QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    const QStringList files = {s.filePath("room.zvw"), s.filePath("Teapot.X"),
                               s.filePath("mesh-without-suffix"), s.filePath("demo.zvp")};
    const QString home = m_dir.filePath("home");  // an empty user database
    ASSERT_TRUE(QDir().mkpath(home));

    const QString system = "/usr/local/share:/usr/share";
    const QStringList before = MimeTypes(files, system, home);
    // contains() compares whole entries, so application/x-zenvu-package would not count as a match
    // here.
    EXPECT_FALSE(before.contains("application/x-zenvu"));
    EXPECT_FALSE(before.contains("model/x-directx"));

    // The system directories stay in the list behind the new one, so the types must also win with
    // the usual databases present.
    EXPECT_EQ(MimeTypes(files, Installed("share") + ":" + system, home),
              (QStringList{"application/x-zenvu", "model/x-directx", "model/x-directx",
                           "application/x-zenvu-package"}));
}

TEST(DebianPackage, HoldsTheInstallationAndDeclaresItsLibraries) {
    const QString dpkgDeb = QStandardPaths::findExecutable("dpkg-deb");
    if (dpkgDeb.isEmpty()) GTEST_SKIP() << "not a Debian system";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Packing runs the install step and compresses the result, so it gets five minutes instead of
    // the default two. -B sends the package to the temporary directory.
    const ProgramRun pack =
        RunProgram(ZV_CPACK_COMMAND,
                   {"-G", "DEB", "--config", QString(ZV_BINARY_DIR) + "/CPackConfig.cmake", "-B", dir.path()},
                   QProcessEnvironment::systemEnvironment(), 300000);
    ASSERT_EQ(pack.exitCode, 0) << pack.output.toStdString();
    const QStringList debs = QDir(dir.path()).entryList({"zenvu_*.deb"});
    // Exactly one match makes debs[0] below certain to exist and to be the package just built.
    ASSERT_EQ(debs.size(), 1) << pack.output.toStdString();
    const QString deb = QDir(dir.path()).filePath(debs[0]);

    const ProgramRun fields = RunProgram(dpkgDeb, {"-f", deb, "Package", "Version", "Depends", "Maintainer"});
    ASSERT_EQ(fields.exitCode, 0) << fields.output.toStdString();
    EXPECT_TRUE(fields.output.contains("Package: zenvu")) << fields.output.toStdString();
    // Only the names are compared, so a version condition behind them in Depends does not matter.
    for (const char* library : {"libqt6widgets6", "libassimp5", "zlib1g", "libc6"})
        EXPECT_TRUE(fields.output.contains(library)) << library << " in " << fields.output.toStdString();

    const ProgramRun contents = RunProgram(dpkgDeb, {"-c", deb});
    ASSERT_EQ(contents.exitCode, 0);
    for (const char* file :
         {"./usr/bin/zenvu", "./usr/bin/zvtool", "./usr/share/applications/zenvu.desktop",
          "./usr/share/mime/packages/zenvu.xml", "./usr/share/icons/hicolor/256x256/apps/zenvu.png",
          "./usr/share/zenvu/examples/zenvuhlp.html"}) {
        EXPECT_TRUE(contents.output.contains(file)) << file;
    }
    // Nothing outside /usr, and no build or test leftovers.
    for (const QString& line : contents.output.split('\n', Qt::SkipEmptyParts)) {
        // Each line of the listing ends with the path: "drwxr-xr-x root/root 0 ... ./usr/" gives
        // "./usr/". The archive's root is listed as "./".
        const QString path = line.section(' ', -1);
        EXPECT_TRUE(path == "./" || path.startsWith("./usr/")) << path.toStdString();
        // Matches anywhere in the path, so even an installed file called latest.png would fail.
        EXPECT_FALSE(path.contains("test")) << path.toStdString();
    }
}

}  // namespace
