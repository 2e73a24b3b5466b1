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
        QFile page("zenvuhlp.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    RecordingUrlOpener opener;

    EXPECT_GT(ShellOpen("zenvuhlp.html"), 32);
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
    EXPECT_EQ(opener.Opened().size(), 5u);
    QDir::setCurrent(oldCwd);
}

}  // namespace
}  // namespace zv
