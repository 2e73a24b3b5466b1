/*
 * Checks how the saver's arguments become a mode, a window id and choices that hold for one run.
 * ParseSaverCommandLine gets the argument list and the value of XSCREENSAVER_WINDOW as plain
 * parameters, so no test has to change the environment. A table covers the modes and ids, and a
 * separate test covers the options that may stand beside a mode.
 */
#include "saver/saver_command_line.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

struct ModeCase {
    const char* name;
    QStringList args;                // after the program
    const char* xscreensaverWindow;  // XSCREENSAVER_WINDOW, or null
    SaverMode mode;
    // Empty both when no id was given and when the text given is not accepted as one.
    std::optional<std::uint32_t> windowId;
};

class SaverModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(SaverModeTest, FirstArgumentChoosesTheMode) {
    const ModeCase& c = GetParam();
    // The program's name is put in front because the parser expects a full argument list, as main
    // receives it.
    const SaverCommandLine line =
        ParseSaverCommandLine(QStringList{"zvsaver"} + c.args, c.xscreensaverWindow);
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.windowId, c.windowId);
}

// The ids are decimal or hexadecimal with 0x and are taken whole or not at all: "12ab" is not read
// as 12. Zero is refused, and so is 0x100000000, which is one more than 32 bits can hold. The
// number in "/c:1234" is not kept as a window id, and "/pc" counts as a preview.
const ModeCase kModeCases[] = {
    {"NoArgument", {}, nullptr, SaverMode::Saver, std::nullopt},
    {"SlashS", {"/s"}, nullptr, SaverMode::Saver, std::nullopt},
    {"SlashUpperS", {"/S"}, nullptr, SaverMode::Saver, std::nullopt},
    {"SlashA", {"/a"}, nullptr, SaverMode::Saver, std::nullopt},
    {"SettingsWithOwner", {"/c:1234"}, nullptr, SaverMode::Settings, std::nullopt},
    {"SettingsUpper", {"/C"}, nullptr, SaverMode::Settings, std::nullopt},
    {"Preview", {"/p", "1234"}, nullptr, SaverMode::Preview, 1234u},
    {"PreviewDashUpper", {"-P", "0x1c00007"}, nullptr, SaverMode::Preview, 0x1c00007u},
    {"PreviewBeforeSettings", {"/pc", "77"}, nullptr, SaverMode::Preview, 77u},
    {"PreviewWithoutId", {"/p"}, nullptr, SaverMode::Preview, std::nullopt},
    {"PreviewBadId", {"/p", "12ab"}, nullptr, SaverMode::Preview, std::nullopt},
    {"PreviewZeroId", {"/p", "0"}, nullptr, SaverMode::Preview, std::nullopt},
    {"RootWithoutDaemonWindow", {"--root"}, nullptr, SaverMode::Root, std::nullopt},
    {"RootInDaemonWindow", {"-root"}, "0x2a00003", SaverMode::Root, 0x2a00003u},
    {"WindowIdHex", {"--window-id", "0x1c00007"}, nullptr, SaverMode::WindowId, 0x1c00007u},
    {"WindowIdDecimal", {"-window-id", "42"}, nullptr, SaverMode::WindowId, 42u},
    {"WindowIdMissing", {"--window-id"}, nullptr, SaverMode::WindowId, std::nullopt},
    {"WindowIdTooLarge", {"--window-id", "0x100000000"}, nullptr, SaverMode::WindowId, std::nullopt},
    {"OwnWindow", {"--window"}, nullptr, SaverMode::Window, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Args, SaverModeTest, testing::ValuesIn(kModeCases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST(SaverCommandLineTest, PackageAndRandomReplaceTheSettingsForTheRun) {
    const SaverCommandLine line = ParseSaverCommandLine(
        {"zvsaver", "--root", "--package", "/tmp/p/a.zvp", "-random", "--bogus"}, nullptr);
    EXPECT_EQ(line.mode, SaverMode::Root);
    // Root mode counts as running under XScreenSaver even when no daemon window was given.
    EXPECT_TRUE(line.UnderXScreenSaver());
    EXPECT_EQ(line.package, "/tmp/p/a.zvp");
    EXPECT_EQ(line.random, true);
    // An unknown option is kept for the caller and leaves the mode and the options before it in
    // force.
    EXPECT_EQ(line.unknownOption, "--bogus");

    const SaverCommandLine plain = ParseSaverCommandLine({"zvsaver", "/s"}, nullptr);
    // No value means the stored setting decides, which is not the same as false.
    EXPECT_FALSE(plain.random.has_value());
    EXPECT_FALSE(plain.UnderXScreenSaver());
}

}  // namespace
}  // namespace zv
