// Message boxes in the style of the framework's AfxMessageBox: a text, a set of
// buttons, an icon and a default button chosen by flags, captioned with the program
// title, answering which button was pressed. The flag and answer values are those of
// the Windows API, so callers read as the original program's code.
//
// The boxes go through a MessageBoxService. The default one shows a modal
// QMessageBox; tests install a ScriptedMessageBoxes, which records every box and
// answers from a script without showing anything.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace zv {

// Buttons (low four bits).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNO = 0x4;
// Icons.
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
// Default button: the second one (Cancel or No) instead of the first.
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    unsigned flags = MB_OK;
};

class MessageBoxService {
  public:
    virtual ~MessageBoxService() = default;
    // Shows the box and returns the answer (IDOK, IDCANCEL, IDYES or IDNO).
    virtual int Show(const MessageBoxRequest& request) = 0;
    // The warning beep; the default sounds the desktop's bell.
    virtual void Beep();
};

// The answer the default button of a box with these flags gives (what Enter presses).
int DefaultAnswer(unsigned flags);

// A box captioned with the program title.
int AfxMessageBox(const std::string& text, unsigned flags = MB_OK);
// A box with a caption of its own (the About text until the About box exists).
int MessageBoxWithCaption(const std::string& text, const std::string& caption, unsigned flags = MB_OK);
// The warning beep that goes with a failure message.
void MessageBeep(unsigned flags);

// Installs the service every box goes through; nullptr restores the QMessageBox one.
// Returns the service installed before.
MessageBoxService* SetMessageBoxService(MessageBoxService* service);

// Test double: installs itself while it lives, records each box, and answers from
// the queue given with Answer(); with the queue empty it answers the default button.
class ScriptedMessageBoxes : public MessageBoxService {
  public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes() override;
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void Answer(int answer) { m_answers.push_back(answer); }
    int Show(const MessageBoxRequest& request) override;

    void Beep() override { ++m_beeps; }

    const std::vector<MessageBoxRequest>& Shown() const { return m_shown; }
    // The texts shown, in order.
    std::vector<std::string> Texts() const;
    int Beeps() const { return m_beeps; }

  private:
    MessageBoxService* m_previous = nullptr;
    std::deque<int> m_answers;
    std::vector<MessageBoxRequest> m_shown;
    int m_beeps = 0;
};

}  // namespace zv
