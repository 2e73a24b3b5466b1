// ViewPlatform: the desktop services the scene view uses — message boxes, the
// file and colour choosers, opening a document with the desktop's handler, the
// warning beep and the program's folder. The editor hands the view one that
// speaks to the real desktop (QtViewPlatform); tests hand it a scripted one.
//
// Message box flags and answers carry the values the editor's commands have
// always used (MB_... and ID...), so a script reads like the command it drives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace zv {

namespace mb {
inline constexpr unsigned kOk = 0x0;
inline constexpr unsigned kYesNo = 0x4;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconExclamation = 0x30;
inline constexpr unsigned kIconInformation = 0x40;
inline constexpr unsigned kDefButton2 = 0x100;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
}  // namespace mb

struct FileDialogRequest {
    bool save = false;          // a save dialog (asks before replacing a file)
    std::string defaultExtension;  // "*.zvw"
    std::string filter;         // "ZenVu Files (*.zvw)|*.zvw||"
    std::string initialFolder;
};

class ViewPlatform {
public:
    virtual ~ViewPlatform() = default;
    // Shows text captioned with the program title; returns the button pressed.
    virtual int MessageBox(const std::string& text, unsigned flags) = 0;
    // After OK the current directory is the chosen file's folder and the bare
    // file name comes back; nothing on Cancel.
    virtual std::optional<std::string> ChooseFile(const FileDialogRequest& request) = 0;
    // Colours are 0x00BBGGRR; nothing on Cancel.
    virtual std::optional<std::uint32_t> ChooseColor(std::uint32_t initial) = 0;
    // Opens target with the desktop's handler for it: above 32 on success,
    // else the reason's code (2 not found, 31 no associated application, ...).
    virtual int OpenDocument(const std::string& target) = 0;
    virtual void Beep() = 0;
    // The folder the program was started from; the file dialogs start there.
    virtual std::string ProgramDir() const = 0;
};

}  // namespace zv
