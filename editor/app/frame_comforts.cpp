// The main frame's keys beyond the accelerator table, its drop target and the
// title's mark for unsaved changes.
//
// A menu item's shortcut label names a key; the frame binds it to a
// window-wide action (so it works in full screen too, without the menu bar)
// that runs the item's command when the command is enabled. For the commands
// the desktop has standard keys for, those keys are bound and the label shows
// them: Save As is the desktop's Save As key, not Save's Ctrl+S. A key the
// accelerator table binds already stays the table's.
#include <set>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QUrl>

#include "editor/app/zen_vu_frm.h"
#include "editor/commands/command_ids.h"

namespace zv {

namespace {

struct StandardKey {
    int id;
    QKeySequence::StandardKey key;
    const char* fallback;  // where the desktop names no key for it
};
constexpr StandardKey kStandardKeys[] = {
    {cmd::kFileNew, QKeySequence::New, "Ctrl+N"},   {cmd::kFileOpen, QKeySequence::Open, "Ctrl+O"},
    {cmd::kFileSave, QKeySequence::Save, "Ctrl+S"}, {cmd::kFileSaveAs, QKeySequence::SaveAs, "Ctrl+Shift+S"},
    {cmd::kEditUndo, QKeySequence::Undo, "Ctrl+Z"}, {cmd::kEditRedo, QKeySequence::Redo, "Ctrl+Shift+Z"},
};

}  // namespace

// The keys of a command the desktop has standard keys for, the first to be
// shown; empty for any other command.
QList<QKeySequence> StandardKeysOf(int id) {
    for (const StandardKey& entry : kStandardKeys) {
        if (entry.id != id) continue;
        QList<QKeySequence> keys = QKeySequence::keyBindings(entry.key);
        if (keys.isEmpty()) keys.push_back(QKeySequence::fromString(QString::fromLatin1(entry.fallback)));
        return keys;
    }
    return {};
}

void CZenVuFrm::BuildMenuKeys() {
    std::set<QKeySequence> taken;
    for (const QAction* accelerator : m_accelerators)
        for (const QKeySequence& key : accelerator->shortcuts()) taken.insert(key);

    for (const auto& [id, action] : m_actions) {
        const QString text = action->text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        if (tab < 0) continue;
        QList<QKeySequence> keys = StandardKeysOf(id);
        if (!keys.isEmpty()) {
            // The label shows the key that works.
            action->setText(text.left(tab) + QLatin1Char('\t') +
                            keys.first().toString(QKeySequence::NativeText));
        } else {
            keys = {QKeySequence::fromString(text.mid(tab + 1), QKeySequence::PortableText)};
        }
        for (const QKeySequence& key : keys) {
            if (key.isEmpty() || !taken.insert(key).second) continue;
            auto* shortcut = new QAction(this);
            shortcut->setShortcut(key);
            shortcut->setShortcutContext(Qt::WindowShortcut);
            shortcut->setData(id);
            const int command = id;
            connect(shortcut, &QAction::triggered, this, [this, command] {
                if (QueryCommandState(command).enabled) DispatchCommand(command);
            });
            addAction(shortcut);
            m_menuKeys.push_back(shortcut);
        }
    }

    m_leaveFullScreen = new QAction(this);
    m_leaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
    m_leaveFullScreen->setShortcutContext(Qt::WindowShortcut);
    // Enabled only in full screen, so that Escape reaches everything else otherwise.
    m_leaveFullScreen->setEnabled(false);
    connect(m_leaveFullScreen, &QAction::triggered, this, [this] {
        if (m_bFullScreen) LeaveSpecialLayout();
    });
    addAction(m_leaveFullScreen);

    setAcceptDrops(true);
}

void CZenVuFrm::SyncWindowModified() {
    setWindowModified(m_view && m_view->IsModified());
}

void CZenVuFrm::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_bGifLayout && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CZenVuFrm::dropEvent(QDropEvent* event) {
    if (m_bGifLayout || !event->mimeData()->hasUrls() || !m_view) return;
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths.push_back(url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString());
    event->acceptProposedAction();
    // After the drop has finished: the save question and the messages must not
    // hold up the program the files came from.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            if (m_view) m_view->DropFiles(paths);
            UpdateToolbarState();
        },
        Qt::QueuedConnection);
}

}  // namespace zv
