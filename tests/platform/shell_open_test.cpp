/*
 * Checks opening a page or URL at two levels: ShellOpen with a recording opener in place of the
 * desktop, and StartGenericOpener with a small shell script found through PATH. Both tests change
 * state of the whole process, the working folder and, in the second, environment variables,
 * because relative page names and the search for the opener depend on them; the folder and PATH
 * are put back at the end. The recorder lives only inside the first test, so the ShellOpen calls
 * of the second one reach the script.
 */
#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zv {
namespace {

TEST(ShellOpenTest, ResultCodesFollowTheShell) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        // The page only has to exist; the inner scope closes it before ShellOpen looks for it.
        QFile page("zenvuhlp.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    RecordingUrlOpener opener;

    EXPECT_GT(ShellOpen("zenvuhlp.html"), 32);
    // canonicalPath resolves symbolic links in the temporary folder's path, so the URL is expected
    // in its resolved form.
    EXPECT_EQ(opener.Opened().back(),
              "file://" + QDir(dir.path()).canonicalPath().toStdString() + "/zenvuhlp.html");
    EXPECT_EQ(ShellOpen("missing.html"), kShellFileNotFound);
    EXPECT_EQ(ShellOpen(""), kShellFileNotFound);

    EXPECT_GT(ShellOpen("http://www.example.com/zenvu"), 32);
    EXPECT_EQ(opener.Opened().back(), "http://www.example.com/zenvu");
    EXPECT_GT(ShellOpen("mailto:someone@example.com"), 32);

    opener.SetResult(false);
    EXPECT_EQ(ShellOpen("zenvuhlp.html"), kShellNoAssociation);
    EXPECT_EQ(ShellOpen("https://www.example.com"), kShellNoAssociation);
    // Five targets reached the opener: the page, the http and the mailto address, then the page
    // and the https address it refused. The missing and the empty name were turned down before it.
    EXPECT_EQ(opener.Opened().size(), 5u);
    QDir::setCurrent(oldCwd);
}

// The desktop's generic opener as a script on PATH: it writes its arguments down
// and exits with the code it is told.
TEST(ShellOpenTest, TheGenericOpenerGetsOneArgumentAndItsExitCodeIsMapped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath("xdg-open");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // printf repeats its format for each argument, so a target passed whole leaves exactly one
        // bar at its end and a split one leaves more.
        file.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$ZV_ARGS_FILE\"\nexit \"$ZV_EXIT\"\n");
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The folder goes in front, so the script wins over an installed xdg-open.
    qputenv("PATH", dir.path().toLocal8Bit() + ":" + oldPath);
    const QString args = dir.filePath("args");
    qputenv("ZV_ARGS_FILE", args.toLocal8Bit());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());

    // A name starting with a dash is expected as an absolute path, which cannot be read as an
    // option, and the text after the semicolon must arrive as part of the one argument. Exit codes
    // 3 and 4 both map to kShellNoAssociation.
    const struct {
        const char* target;
        const char* exit;
        int code;
        std::string argument;
    } cases[] = {
        {"mailto:zenvu@example.org", "0", kShellOpened, "mailto:zenvu@example.org|"},
        {"-missing page.html", "2", kShellFileNotFound,
         QDir(dir.path()).absoluteFilePath("-missing page.html").toStdString() + "|"},
        {"https://zenvu.example.org/; rm -rf x", "4", kShellNoAssociation,
         "https://zenvu.example.org/; rm -rf x|"},
        {"https://zenvu.example.org/", "3", kShellNoAssociation, "https://zenvu.example.org/|"},
    };
    for (const auto& c : cases) {
        qputenv("ZV_EXIT", c.exit);
        // Without this, the record of the case before would hide a script that did not run.
        QFile::remove(args);
        EXPECT_EQ(StartGenericOpener(c.target), c.code) << c.target;
        QFile written(args);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.target;
        EXPECT_EQ(written.readAll().toStdString(), c.argument);
    }
    EXPECT_EQ(StartGenericOpener(""), std::nullopt);

    // With no opener of the tests installed, ShellOpen takes the generic
    // opener's answer: one that finds no program for a page is a failure.
    QFile(dir.filePath("page.html")).open(QIODevice::WriteOnly);
    qputenv("ZV_EXIT", "3");
    EXPECT_EQ(ShellOpen("page.html"), kShellNoAssociation);
    qputenv("ZV_EXIT", "0");
    EXPECT_EQ(ShellOpen("page.html"), kShellOpened);
    QFile written(args);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(),
              QDir(dir.path()).absoluteFilePath("page.html").toStdString() + "|");

    // PATH is replaced as a whole here, so an installed opener is not found either.
    qputenv("PATH", dir.filePath("nowhere").toLocal8Bit());
    EXPECT_EQ(StartGenericOpener("https://zenvu.example.org/"), std::nullopt);

    qputenv("PATH", oldPath);
    QDir::setCurrent(oldCwd);
}

}  // namespace
}  // namespace zv
