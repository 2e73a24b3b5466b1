// A progress dialog for long work done on the user-interface thread: a text, a
// bar from 0 to a maximum, and a Cancel button. The work calls SetProgress
// after each piece; it answers false once the user has cancelled. While the
// dialog shows, the user can reach nothing but its Cancel button.
//
// The dialogs go through a ProgressService. The default one shows a modal
// QProgressDialog captioned with the program title, only once the work has
// taken long enough to need one; tests install a ScriptedProgress, which
// records every dialog and cancels when told to, without showing anything.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace zv {

struct ProgressRequest {
    std::string text;  // shown until the first SetProgress gives another
    int maximum = 100;
    QWidget* parent = nullptr;
};

// One open dialog.
class ProgressReporter {
  public:
    virtual ~ProgressReporter() = default;
    // Shows value (0 to the maximum) and text; false once cancelled.
    virtual bool Update(int value, const std::string& text) = 0;
};

class ProgressService {
  public:
    virtual ~ProgressService() = default;
    virtual std::unique_ptr<ProgressReporter> Open(const ProgressRequest& request) = 0;
};

// Installs the service every dialog goes through; nullptr restores the
// QProgressDialog one. Returns the service installed before.
ProgressService* SetProgressService(ProgressService* service);

// The dialog, open from construction to destruction.
class CProgressDialog {
  public:
    CProgressDialog(const std::string& text, int maximum, QWidget* parent = nullptr);
    ~CProgressDialog();
    CProgressDialog(const CProgressDialog&) = delete;
    CProgressDialog& operator=(const CProgressDialog&) = delete;

    // False once the user has cancelled (then for good).
    bool SetProgress(int value, const std::string& text);
    bool WasCancelled() const { return m_bCancelled; }

  private:
    std::unique_ptr<ProgressReporter> m_reporter;
    bool m_bCancelled = false;
};

// Test double: installs itself while it lives, records every dialog and every
// update, and answers "cancelled" from the update given to CancelAt on (the
// n-th update of the dialog, counted from 1, in any dialog opened later).
class ScriptedProgress : public ProgressService {
  public:
    struct Dialog {
        ProgressRequest request;
        std::vector<std::pair<int, std::string>> updates;
        bool closed = false;
    };

    ScriptedProgress();
    ~ScriptedProgress() override;
    ScriptedProgress(const ScriptedProgress&) = delete;
    ScriptedProgress& operator=(const ScriptedProgress&) = delete;

    void CancelAt(int update) { m_cancelAt = update; }
    std::unique_ptr<ProgressReporter> Open(const ProgressRequest& request) override;
    const std::vector<Dialog>& Dialogs() const { return m_dialogs; }

  private:
    class Reporter;
    ProgressService* m_previous = nullptr;
    int m_cancelAt = 0;
    std::vector<Dialog> m_dialogs;
};

}  // namespace zv
