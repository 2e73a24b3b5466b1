// The test main of the Qt test programs. Listing the tests (gtest_discover_tests
// runs the program with --gtest_list_tests at build time, without a display) must
// not create an application. A run creates a QApplication on the offscreen platform
// (unless QT_QPA_PLATFORM says otherwise) with HOME and the XDG folders pointed at a
// temporary folder, so settings, shell files and documents never touch the user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <QApplication>

namespace {

std::filesystem::path MakeTempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zv-qt-tests-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

void PointAt(const char* variable, const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    setenv(variable, dir.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    const std::filesystem::path home = MakeTempHome();
    if (!home.empty()) {
        PointAt("HOME", home);
        PointAt("XDG_CONFIG_HOME", home / "config");
        PointAt("XDG_DATA_HOME", home / "data");
        PointAt("XDG_CACHE_HOME", home / "cache");
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!home.empty()) {
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }
    return result;
}
