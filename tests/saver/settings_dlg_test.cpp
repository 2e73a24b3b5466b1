// The settings dialog: its list, its selection, what OK and Cancel write.
#include "saver/settings_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTimer>

#include "export/build_info.h"
#include "saver_fixture.h"
#include "ui/about_dlg.h"
#include "ui/hyperlink.h"

namespace zv {
namespace {

// Tests call the dialog's handlers directly instead of running it modally, so they can look at the
// widgets and the stored settings between steps. m_boxes collects the message texts that the
// dialog shows.
class SettingsDlgTest : public test::SaverTestBase {
  protected:
    // The content is a dummy, since these tests depend on the file names alone.
    void Packages(std::initializer_list<const char*> names) {
        for (const char* name : names) test::WriteBytes(m_data / name, "package");
    }
    // Calls OnInitDialog by hand and returns without entering an event loop; the caller owns the
    // dialog.
    std::unique_ptr<CSettingsDlg> Open(const std::string& dir) {
        auto dialog = std::make_unique<CSettingsDlg>(nullptr, dir);
        dialog->OnInitDialog();
        return dialog;
    }
    std::unique_ptr<CSettingsDlg> Open() { return Open(m_data.string()); }
    // Keeps the order of the combo box, so comparing the result checks sorting as well as content.
    static QStringList Items(const CSettingsDlg& dialog) {
        QStringList items;
        for (int i = 0; i < dialog.m_cbPackage->count(); ++i) items << dialog.m_cbPackage->itemText(i);
        return items;
    }
};

TEST_F(SettingsDlgTest, ListsThePackagesSortedAndSelectsTheDefaultWhenNothingIsStored) {
    Packages({"c.zvp", "default.zvp", "B.zvp", "a.zvp"});
    test::WriteBytes(m_data / "notes.txt", "not a package");
    auto dialog = Open();
    // The order ignores case: plain byte order would put "B.zvp" before "a.zvp". The .txt file is
    // left out.
    EXPECT_EQ(Items(*dialog), (QStringList{"a.zvp", "B.zvp", "c.zvp", "default.zvp"}));
    EXPECT_EQ(dialog->m_cbPackage->currentText(), "default.zvp");
    EXPECT_FALSE(dialog->RandomBox()->isChecked());
    EXPECT_TRUE(m_boxes.Texts().empty());
}

struct SelectionCase {
    // Becomes the suffix of the test name, so it must be unique and hold only characters that
    // googletest allows there.
    const char* name;
    const char* stored;
    const char* selected;  // "" when nothing is
};

class SettingsSelectionTest : public SettingsDlgTest, public testing::WithParamInterface<SelectionCase> {};

TEST_P(SettingsSelectionTest, SelectsTheFirstItemBeginningWithTheStoredName) {
    Packages({"alpha.zvp", "beta.zvp", "Beta2.zvp"});
    // The name must be stored before Open, because the selection is made while the dialog opens.
    Store("Package", GetParam().stored);
    auto dialog = Open();
    EXPECT_EQ(dialog->m_cbPackage->currentText().toStdString(), GetParam().selected);
}

// "bet" fits both beta.zvp and Beta2.zvp when case is ignored, and beta.zvp wins because it sorts
// first. A stored name that fits nothing leaves the box without a selection; it does not fall back
// to the first item.
const SelectionCase kSelectionCases[] = {
    {"Exact", "beta.zvp", "beta.zvp"},
    {"OtherCase", "BETA2.ZVP", "Beta2.zvp"},
    {"Prefix", "bet", "beta.zvp"},
    {"Gone", "gamma.zvp", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettingsSelectionTest, testing::ValuesIn(kSelectionCases),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST_F(SettingsDlgTest, OkWithoutAChoiceWritesTheDefaultAndTheRandomBox) {
    Packages({"a.zvp"});
    // Matches no item, so the dialog opens with nothing selected and OK has to replace the stale
    // name.
    Store("Package", "gone.zvp");
    Store("Random", 1);
    auto dialog = Open();
    EXPECT_TRUE(dialog->RandomBox()->isChecked());
    // Changed from the stored 1, so the 0 read back below can only come from OK.
    dialog->RandomBox()->setChecked(false);
    dialog->OnOK();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored("Package").toString(), "default.zvp");
    EXPECT_EQ(Stored("Random").toInt(), 0);
}

TEST_F(SettingsDlgTest, OkWritesTheChosenPackage) {
    Packages({"a.zvp", "b.zvp"});
    auto dialog = Open();
    // Index 1 is b.zvp in the sorted list.
    dialog->m_cbPackage->setCurrentIndex(1);
    dialog->RandomBox()->setChecked(true);
    dialog->OnOK();
    EXPECT_EQ(Stored("Package").toString(), "b.zvp");
    EXPECT_EQ(Stored("Random").toInt(), 1);
}

TEST_F(SettingsDlgTest, CancelWritesNothing) {
    Packages({"a.zvp", "b.zvp"});
    auto dialog = Open();
    dialog->m_cbPackage->setCurrentIndex(1);
    dialog->RandomBox()->setChecked(true);
    dialog->reject();
    // An invalid value means the key does not exist, which is stricter than finding it unchanged.
    EXPECT_FALSE(Stored("Package").isValid());
    EXPECT_FALSE(Stored("Random").isValid());
}

TEST_F(SettingsDlgTest, WithoutPackagesTheRandomBoxOpensClearAndOkStoresIt) {
    Store("Random", 1);
    auto dialog = Open();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"No package files found."}));
    // The stored 1 is not shown when the list is empty, and OK then overwrites it with 0.
    EXPECT_EQ(dialog->m_cbPackage->count(), 0);
    EXPECT_FALSE(dialog->RandomBox()->isChecked());
    dialog->OnOK();
    EXPECT_EQ(Stored("Package").toString(), "default.zvp");
    EXPECT_EQ(Stored("Random").toInt(), 0);
}

TEST_F(SettingsDlgTest, WithoutADataFolderTheDialogOpensEmpty) {
    Packages({"a.zvp"});
    Store("Random", 1);
    // a.zvp exists on disk, but with an empty folder name it must not be listed.
    auto dialog = Open("");
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Unhable to find windows directory"}));
    EXPECT_EQ(dialog->m_cbPackage->count(), 0);
    EXPECT_FALSE(dialog->RandomBox()->isChecked());
    // The box still works without a list, and OK stores what the user ticked.
    dialog->RandomBox()->setChecked(true);
    dialog->OnOK();
    EXPECT_EQ(Stored("Package").toString(), "default.zvp");
    EXPECT_EQ(Stored("Random").toInt(), 1);
}

TEST_F(SettingsDlgTest, AboutLeavesTheDialogOpenAndUnchanged) {
    Packages({"a.zvp", "b.zvp"});
    Store("Package", "b.zvp");
    auto dialog = Open();
    dialog->show();
    QString title, caption, home;
    QWidget* parent = nullptr;
    // OnAbout blocks until the about box closes, so the check is queued first and runs inside that
    // modal loop. It copies the texts out and accepts the box, which lets OnAbout return. If
    // another widget is active, the strings stay empty and the expectations below fail.
    QTimer::singleShot(0, [&] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            title = about->TitleLabel()->text();
            caption = about->windowTitle();
            home = QString::fromStdString(about->m_linkHome->LinkTarget());
            parent = about->parentWidget();
            about->accept();
        }
    });
    dialog->OnAbout();
    EXPECT_EQ(title, "ZVSaver 3.0");
    EXPECT_EQ(caption, "About ZenVu");
    EXPECT_EQ(home.toStdString(), kHomePage);
    EXPECT_EQ(parent, dialog.get());  // it stays above the settings dialog
    EXPECT_TRUE(m_boxes.Shown().empty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->m_cbPackage->currentText(), "b.zvp");
    EXPECT_FALSE(Stored("Random").isValid());
}

}  // namespace
}  // namespace zv
