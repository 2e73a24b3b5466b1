/*
 * Routes each progress dialog through a replaceable service. CProgressDialog asks the current
 * service for a reporter, passes updates to it and remembers the first refusal. The built-in
 * service drives a QProgressDialog, while the scripted one records into its own list. The service
 * pointer is borrowed, so an installed service must stay alive until it is replaced.
 */
#include "platform/progress_dialog.h"

#include <optional>

#include <QApplication>
#include <QProgressDialog>

#include "platform/program_title.h"
#include "platform/wait_cursor.h"

namespace zv {

namespace {

// Work shorter than this shows no dialog at all.
constexpr int kShowAfterMs = 400;

class QtProgressReporter : public ProgressReporter {
  public:
    explicit QtProgressReporter(const ProgressRequest& request)
        : m_dialog(QString::fromStdString(request.text), QStringLiteral("Cancel"), 0, request.maximum,
                   request.parent ? request.parent : QApplication::activeWindow()) {
        m_dialog.setWindowTitle(QString::fromStdString(ProgramTitle()));
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(kShowAfterMs);
        // With these left on, reaching the maximum would reset and hide the dialog, although the
        // work may still send updates.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        // Setting the minimum starts the clock by which the dialog judges whether the work is long
        // enough to show it.
        m_dialog.setValue(0);
    }

    bool Update(int value, const std::string& text) override {
        m_dialog.setLabelText(QString::fromStdString(text));
        // A modal dialog handles the pending events here, Cancel among them.
        m_dialog.setValue(value);
        // The dialog waits for the user's Cancel: it shows the ordinary pointer,
        // not the wait cursor of the work.
        if (m_dialog.isVisible() && !m_pointer) m_pointer.emplace();
        // Read after setValue, so a click handled during this very update already stops the work.
        return !m_dialog.wasCanceled();
    }

  private:
    QProgressDialog m_dialog;
    // Empty until the dialog is first seen. Being declared after m_dialog, it is destroyed before
    // it.
    std::optional<CDialogCursor> m_pointer;
};

class QtProgressService : public ProgressService {
  public:
    std::unique_ptr<ProgressReporter> Open(const ProgressRequest& request) override {
        return std::make_unique<QtProgressReporter>(request);
    }
};

QtProgressService g_qtService;
// Never null, since SetProgressService swaps a null for the built-in service; users call through
// it unchecked.
ProgressService* g_service = &g_qtService;

}  // namespace

ProgressService* SetProgressService(ProgressService* service) {
    ProgressService* previous = g_service;
    g_service = service ? service : &g_qtService;
    return previous;
}

// The service is consulted once, here; replacing it later leaves an open dialog with the reporter
// it has.
CProgressDialog::CProgressDialog(const std::string& text, int maximum, QWidget* parent)
    : m_reporter(g_service->Open(ProgressRequest{text, maximum, parent})) {}

CProgressDialog::~CProgressDialog() = default;

bool CProgressDialog::SetProgress(int value, const std::string& text) {
    // After a refusal the reporter is not called again. Without a reporter the work simply runs on
    // uncancelled.
    if (!m_bCancelled && m_reporter && !m_reporter->Update(value, text)) m_bCancelled = true;
    return !m_bCancelled;
}

// ---- the double ----

class ScriptedProgress::Reporter : public ProgressReporter {
  public:
    // Keeps an index, not a reference, because opening another dialog may reallocate the list. The
    // owner must outlive its reporters.
    Reporter(ScriptedProgress& owner, std::size_t index) : m_owner(&owner), m_index(index) {}
    ~Reporter() override { m_owner->m_dialogs[m_index].closed = true; }
    bool Update(int value, const std::string& text) override {
        auto& updates = m_owner->m_dialogs[m_index].updates;
        updates.emplace_back(value, text);
        const int cancelAt = m_owner->m_cancelAt;
        // The current update is already counted: with cancelAt 3, the first two answer true and
        // the third false. Zero or less never cancels.
        return cancelAt <= 0 || static_cast<int>(updates.size()) < cancelAt;
    }

  private:
    ScriptedProgress* m_owner;
    std::size_t m_index;
};

ScriptedProgress::ScriptedProgress() : m_previous(SetProgressService(this)) {}

ScriptedProgress::~ScriptedProgress() {
    // Nested doubles must go in reverse order of creation, or a dead one could be reinstalled.
    SetProgressService(m_previous);
}

std::unique_ptr<ProgressReporter> ScriptedProgress::Open(const ProgressRequest& request) {
    m_dialogs.push_back(Dialog{request, {}, false});
    return std::make_unique<Reporter>(*this, m_dialogs.size() - 1);
}

}  // namespace zv
