// The editor's compiled-in resources and texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <functional>

#include "editor/app/editor_resources.h"
#include "editor/commands/command_ids.h"
#include "editor/commands/menu_table.h"
#include "editor/commands/string_table.h"
#include "editor/view/context_menu.h"
#include "platform/program_dir.h"

namespace zv {
namespace {

TEST(ResourcesTest, ImagesHaveTheirSizes) {
    InitEditorResources();
    for (int id : ToolbarButtons()) {
        if (id == 0) continue;
        const QImage image(QStringLiteral(":/editor/toolbar/%1.png").arg(id));
        EXPECT_EQ(image.size(), QSize(16, 15)) << id;
    }
    for (const char* name : {"rotate", "scale", "zpos", "pan", "area", "zoom"}) {
        const QImage image(QStringLiteral(":/editor/cursors/%1.png").arg(name));
        EXPECT_EQ(image.size(), QSize(32, 32)) << name;
    }
    for (const char* group : {"128", "149", "153"}) {
        for (int size : {32, 48}) {
            EXPECT_EQ(QImage(QStringLiteral(":/editor/icons/%1_%2.png").arg(group).arg(size)).size(),
                      QSize(size, size));
        }
    }
    EXPECT_TRUE(QFile::exists(":/editor/texture_141.bmp"));
}

TEST(ResourcesTest, EveryCommandHasAPromptAndTheFixedTextsAreExact) {
    std::vector<int> ids(ToolbarButtons().begin(), ToolbarButtons().end());
    std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.kind == MenuItem::Kind::Popup) walk(item.items);
            if (item.kind == MenuItem::Kind::Command) ids.push_back(item.id);
        }
    };
    walk(MainMenu());
    for (const Accelerator& accelerator : Accelerators()) ids.push_back(accelerator.id);
    for (int id : ids) {
        if (id != 0) {
            EXPECT_FALSE(CommandPrompt(id).empty()) << id;
        }
    }
    EXPECT_STREQ(LoadStringResource(kIdsProgramTitle), "ZenVu");
    EXPECT_STREQ(LoadStringResource(kIdsIdleMessage), "Right click for menu");
    EXPECT_STREQ(LoadStringResource(32860), "Create a Scene Package\nScene Package");
    EXPECT_STREQ(LoadStringResource(32821), "Create an Animated Gif\nAnimated Gif");
    EXPECT_EQ(CommandTooltip(32789), "Move");
    EXPECT_EQ(CommandPrompt(32789), "Move Object");
    EXPECT_EQ(LoadStringResource(32816), nullptr);
}

// Quick Help opens "zenvuhlp.html" from the current directory, which starts as the
// program folder: the samples that fill it bring the page.
TEST(ResourcesTest, TheProgramFolderReceivesTheHelpPage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.filePath("ZenVu").toStdString() + "/";
    ASSERT_TRUE(PrepareProgramDir(folder, ZV_SOURCE_DIR "/examples"));
    QFile page(QString::fromStdString(folder + "zenvuhlp.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("<title>ZenVu Quick Help</title>"));
}

// The help page is a guide to every menu: each command item of the menu bar and of
// the two right-click menus is named there, as the menu shows it.
TEST(ResourcesTest, TheHelpPageNamesEveryMenuItem) {
    QFile file(ZV_SOURCE_DIR "/examples/zenvuhlp.html");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    std::vector<std::string> missing;
    std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.kind == MenuItem::Kind::Popup) walk(item.items);
            if (item.kind != MenuItem::Kind::Command || item.id == cmd::kRecentFile) continue;
            // The text without its mnemonic and the shortcut label after the tab.
            const QString text = QString::fromUtf8(item.text).section('\t', 0, 0).remove('&');
            if (!page.contains(text)) missing.push_back(text.toStdString());
        }
    };
    walk(MainMenu());
    walk(ContextMenu());
    EXPECT_EQ(missing, std::vector<std::string>{});
}

}  // namespace
}  // namespace zv
