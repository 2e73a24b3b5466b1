// The wait cursor (the framework's CWaitCursor): an hourglass over the whole
// application from construction to destruction. Guards nest. Without a GUI
// application (headless tests) it does nothing.
//
// CDialogCursor lifts every wait cursor for as long as it lives and puts them
// back afterwards: a dialog or message box that waits for the user shows the
// ordinary pointers (the arrow, a text cursor over an edit), also when the
// command that opened it runs under the wait cursor. The platform's dialogs
// hold one while they run.
#pragma once

#include <vector>

#include <QCursor>

namespace zv {

class CWaitCursor {
  public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

  private:
    bool m_active = false;
};

class CDialogCursor {
  public:
    CDialogCursor();
    ~CDialogCursor();
    CDialogCursor(const CDialogCursor&) = delete;
    CDialogCursor& operator=(const CDialogCursor&) = delete;

  private:
    std::vector<QCursor> m_lifted;  // innermost first
};

}  // namespace zv
