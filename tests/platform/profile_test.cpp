/*
 * Writes and reads profile values through the MFC-like functions and looks at the same values
 * through QSettings, to pin down where they are stored. The program title selects the settings
 * file, so these tests rely on it being ZenVu.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <QSettings>

#include "platform/program_title.h"

namespace zv {
namespace {

// Clearing before and after keeps values from an earlier, perhaps aborted, run out of the tests
// and leaves nothing behind.
class ProfileTest : public testing::Test {
  protected:
    void SetUp() override { QSettings("NQD", "ZenVu").clear(); }
    void TearDown() override { QSettings("NQD", "ZenVu").clear(); }
};

TEST_F(ProfileTest, ValuesRoundTripAndMissingOnesGiveTheDefault) {
    EXPECT_EQ(GetProfileInt("Postiton\\", "Left", 50), 50);
    EXPECT_EQ(GetProfileString("Settings", "Package", "default.zvp"), "default.zvp");

    EXPECT_TRUE(WriteProfileInt("Postiton\\", "Left", -12));
    EXPECT_TRUE(WriteProfileString("Settings", "Package", "my scene.zvp"));
    // The explicit length keeps the leading zero byte from ending the data at once.
    EXPECT_TRUE(WriteProfileBinary("Postiton\\Toolbar", "State", QByteArray("\0\1\2", 3)));
    EXPECT_EQ(GetProfileInt("Postiton\\", "Left", 50), -12);
    EXPECT_EQ(GetProfileString("Settings", "Package"), "my scene.zvp");
    EXPECT_EQ(GetProfileBinary("Postiton\\Toolbar", "State"), QByteArray("\0\1\2", 3));

    // Text that is not a number reads as the default, as a value of the wrong type would.
    EXPECT_TRUE(WriteProfileString("Postiton\\", "Top", "abc"));
    EXPECT_EQ(GetProfileInt("Postiton\\", "Top", 7), 7);
}

TEST_F(ProfileTest, SectionsAreGroupsOfTheProgramsSettings) {
    // A trailing backslash is dropped and an inner one becomes the slash that QSettings uses for
    // subgroups.
    EXPECT_EQ(ProfileGroup("Postiton\\").toStdString(), "Postiton");
    EXPECT_EQ(ProfileGroup("Postiton\\Toolbar").toStdString(), "Postiton/Toolbar");
    EXPECT_EQ(ProfileGroup("Settings").toStdString(), "Settings");

    WriteProfileInt("Postiton\\", "Width", 400);
    QSettings settings("NQD", "ZenVu");
    EXPECT_EQ(settings.value("Postiton/Width").toInt(), 400);
    EXPECT_TRUE(settings.fileName().endsWith("NQD/ZenVu.conf")) << settings.fileName().toStdString();
    EXPECT_TRUE(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));

    // Another program title keeps its own settings.
    SetProgramTitle("ZVSaver");
    // Width is 400 under ZenVu, so getting the default 1 shows that the title separates them.
    EXPECT_EQ(GetProfileInt("Postiton\\", "Width", 1), 1);
    SetProgramTitle("ZenVu");
    // The fixture clears only the ZenVu settings.
    QSettings("NQD", "ZVSaver").clear();
}

}  // namespace
}  // namespace zv
