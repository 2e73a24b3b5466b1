/*
 * Shows message boxes and reports the button pressed as a Windows answer value. The free functions
 * build a request and pass it to Service(), which picks the installed service or falls back to the
 * QMessageBox one. The flags are read in separate bit groups for buttons, icon and default button,
 * and DefaultAnswer() reads them the same way for boxes closed without a known button and for
 * scripted boxes with no answer queued. The installed service is a single pointer, not owned,
 * shared by all callers.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "platform/program_title.h"
#include "platform/wait_cursor.h"

namespace zv {

namespace {

// Flags of 0x124 split into 0x4 for Yes/No here, 0x20 for the question icon in Show(), and 0x100
// for the second button as default.
unsigned ButtonKind(unsigned flags) {
    return flags & 0xF;
}

// A Yes/No question has no way out but its two buttons. Qt would let Escape and
// the window's close button answer No, and "Save changes?" would then throw the
// changes away on a key that means "never mind".
class AnswerRequired : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // Returning true keeps the event from the box, and ignoring it tells Qt that the close
            // was refused, so the window stays open.
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Room on a title bar for its icon and its buttons, in pixels.
constexpr int kTitleBarButtons = 120;

class QtMessageBoxService : public MessageBoxService {
  public:
    int Show(const MessageBoxRequest& request) override {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(QString::fromStdString(request.caption));
        box.setText(QString::fromStdString(request.text));
        switch (request.flags & 0xF0) {
            case MB_ICONQUESTION:
                box.setIcon(QMessageBox::Question);
                break;
            case MB_ICONEXCLAMATION:
                box.setIcon(QMessageBox::Warning);
                break;
            case MB_ICONINFORMATION:
                box.setIcon(QMessageBox::Information);
                break;
            default:
                box.setIcon(QMessageBox::NoIcon);
                break;
        }
        const bool second = (request.flags & MB_DEFBUTTON2) != 0;
        switch (ButtonKind(request.flags)) {
            case MB_OKCANCEL: {
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                box.setDefaultButton(second ? QMessageBox::Cancel : QMessageBox::Ok);
                // Escape and the window's close button both end as IDCANCEL, even when OK is the
                // default button.
                box.setEscapeButton(QMessageBox::Cancel);
                break;
            }
            case MB_YESNO: {
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                box.setDefaultButton(second ? QMessageBox::No : QMessageBox::Yes);
                // The box is the filter's parent and deletes it, so the filter lasts exactly as
                // long as the box it watches.
                box.installEventFilter(new AnswerRequired(&box));
                break;
            }
            default:
                box.setStandardButtons(QMessageBox::Ok);
                break;
        }
        // A short text makes a narrow box, and the title bar would cut the
        // caption (the program's name) down to a few letters: the box is made at
        // least as wide as its caption and the title bar's buttons.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            const int captionWidth =
                box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
            // An invisible row of no height below the last one, spanning all columns, which only
            // forces the width: a caption of 200 pixels asks for 320. The layout takes ownership
            // of the spacer.
            grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
        const CDialogCursor pointer;
        switch (box.exec()) {
            case QMessageBox::Ok:
                return IDOK;
            case QMessageBox::Cancel:
                return IDCANCEL;
            case QMessageBox::Yes:
                return IDYES;
            case QMessageBox::No:
                return IDNO;
            default:
                return DefaultAnswer(request.flags);
        }
    }
};

QtMessageBoxService& QtService() {
    static QtMessageBoxService service;
    return service;
}

MessageBoxService*& CurrentService() {
    static MessageBoxService* service = nullptr;
    return service;
}

// Looked up afresh at each call, so a service installed or removed between two boxes takes effect
// with the next one.
MessageBoxService& Service() {
    MessageBoxService* service = CurrentService();
    return service ? *service : QtService();
}

}  // namespace

int DefaultAnswer(unsigned flags) {
    const bool second = (flags & MB_DEFBUTTON2) != 0;
    switch (ButtonKind(flags)) {
        case MB_OKCANCEL:
            return second ? IDCANCEL : IDOK;
        case MB_YESNO:
            return second ? IDNO : IDYES;
        // A box with only an OK button has no second choice, so MB_DEFBUTTON2 changes nothing
        // here.
        default:
            return IDOK;
    }
}

int AfxMessageBox(const std::string& text, unsigned flags) {
    return MessageBoxWithCaption(text, ProgramTitle(), flags);
}

int MessageBoxWithCaption(const std::string& text, const std::string& caption, unsigned flags) {
    return Service().Show(MessageBoxRequest{text, caption, flags});
}

void MessageBoxService::Beep() {
    // The cast gives null when there is no application object or one without widgets, and then no
    // sound is made.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

void MessageBeep(unsigned /*flags*/) {
    Service().Beep();
}

MessageBoxService* SetMessageBoxService(MessageBoxService* service) {
    MessageBoxService* previous = CurrentService();
    CurrentService() = service;
    return previous;
}

ScriptedMessageBoxes::ScriptedMessageBoxes() : m_previous(SetMessageBoxService(this)) {}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    // Reinstates the service found at construction, so nested doubles must go in reverse order.
    SetMessageBoxService(m_previous);
}

int ScriptedMessageBoxes::Show(const MessageBoxRequest& request) {
    m_shown.push_back(request);
    // The box is already recorded by now, whether or not an answer is queued. A queued answer is
    // returned as given, without comparing it with the buttons the flags ask for.
    if (m_answers.empty()) return DefaultAnswer(request.flags);
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::vector<std::string> ScriptedMessageBoxes::Texts() const {
    std::vector<std::string> texts;
    for (const auto& shown : m_shown) texts.push_back(shown.text);
    return texts;
}

}  // namespace zv
