// QtViewPlatform: the scene view's desktop services on the real desktop —
// message boxes captioned "ZenVu", Qt's file and colour dialogs (the file
// dialog moves the current directory to the chosen file's folder and returns
// the bare name), the desktop's handler for documents and the system beep.
#pragma once

#include <QString>

#include "editor/view/view_platform.h"

namespace zv {

class QtViewPlatform : public ViewPlatform {
public:
    explicit QtViewPlatform(QWidget* dialogParent = nullptr) : m_parent(dialogParent) {}
    int MessageBox(const std::string& text, unsigned flags) override;
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
    std::optional<std::uint32_t> ChooseColor(std::uint32_t initial) override;
    int OpenDocument(const std::string& target) override;
    void Beep() override;
    std::string ProgramDir() const override;

    // "Mesh Files (*.x)|*.x||" as Qt writes it: "Mesh Files (*.x)".
    static QString QtFilter(const std::string& filter);

private:
    QWidget* m_parent;
};

}  // namespace zv
