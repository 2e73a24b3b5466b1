// The wait cursor (the framework's CWaitCursor): an hourglass over the whole
// application from construction to destruction. Guards nest. Without a GUI
// application (headless tests) it does nothing.
#pragma once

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

}  // namespace zv
