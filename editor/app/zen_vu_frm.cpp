#include "editor/app/zen_vu_frm.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QWindow>

#include "editor/app/editor_resources.h"
#include "editor/app/gif_bar.h"
#include "editor/commands/command_ids.h"
#include "editor/commands/menu_table.h"
#include "editor/commands/string_table.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/system_metrics.h"

namespace zv {

namespace {

const char* const kPlacementSection = "Postiton\\";
const char* const kBarStateSection = "Postiton\\Toolbar";
const char* const kBarStateEntry = "State";
constexpr int kRecentCount = 4;
constexpr int kToolbarUpdateMs = 250;
constexpr int kFrameCountEdit = 1036;
constexpr int kWidthEdit = 1041;
constexpr int kHeightEdit = 1042;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

CZenVuFrm::CZenVuFrm(const ViewFactory& viewFactory, RecentFileList* recentFiles, QWidget* parent)
    : QMainWindow(parent), m_recentFiles(recentFiles) {
    InitEditorResources();
    if (!m_recentFiles) {
        m_ownRecentFiles = std::make_unique<RecentFileList>(kRecentCount);
        m_ownRecentFiles->ReadList();
        m_recentFiles = m_ownRecentFiles.get();
    }
    m_openDocument = [this](const std::string& path) { OpenDocument(path); };

    SetTitle("ZenVu");
    setWindowIcon(QIcon(QStringLiteral(":/editor/icons/128_48.png")));

    const QRect placement = ReadPlacement(CreationDefaults());
    move(placement.topLeft());
    resize(placement.size());

    if (viewFactory) m_view = viewFactory(*this, this);
    if (m_view && m_view->Widget()) setCentralWidget(m_view->Widget());

    m_fileMenu = nullptr;
    for (const MenuItem& popup : MainMenu()) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(popup.text));
        if (!m_fileMenu) m_fileMenu = menu;
        BuildMenu(menu, popup.items);
    }
    BuildToolBar();
    BuildStatusBar();
    BuildGifBar();
    BuildAccelerators();
    BuildMenuKeys();

    m_pGifBar->hide();
    restoreState(GetProfileBinary(kBarStateSection, kBarStateEntry));
    m_pGifBar->hide();
    m_wndToolBar->show();
    statusBar()->show();
    if (!m_pGifBar->isFloating()) {
        m_pGifBar->setFloating(true);
        m_pGifBar->move(20, 20);
    }
    WriteGifSizeBoxes();

    connect(&m_updateTimer, &QTimer::timeout, this, &CZenVuFrm::UpdateToolbarState);
    m_updateTimer.start(kToolbarUpdateMs);
    UpdateToolbarState();
}

CZenVuFrm::~CZenVuFrm() {
    m_updateTimer.stop();
    // The view goes first, while the frame it may call is still whole.
    m_view.reset();
}

QAction* CZenVuFrm::MakeAction(int id, const char* menuText) {
    auto it = m_actions.find(id);
    if (it != m_actions.end()) return it->second;
    const std::string tooltip = CommandTooltip(id);
    auto* action = new QAction(this);
    action->setText(menuText ? QString::fromLatin1(menuText) : Text(tooltip));
    action->setData(id);
    action->setStatusTip(Text(CommandPrompt(id)));
    if (!tooltip.empty()) action->setToolTip(Text(tooltip));
    const QString iconPath = QStringLiteral(":/editor/toolbar/%1.png").arg(id);
    if (QFile::exists(iconPath)) action->setIcon(QIcon(iconPath));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, id] { DispatchCommand(id); });
    m_actions[id] = action;
    return action;
}

void CZenVuFrm::BuildMenu(QMenu* menu, const std::vector<MenuItem>& items) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenuState(menu); });
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::Separator:
                menu->addSeparator();
                break;
            case MenuItem::Kind::Popup:
                BuildMenu(menu->addMenu(QString::fromLatin1(item.text)), item.items);
                break;
            case MenuItem::Kind::Command:
                if (item.id == cmd::kRecentFile) {
                    // The entries stand in place of the greyed "Recent File" item.
                    m_recentPlaceholder = new QAction(QString::fromLatin1(item.text), this);
                    m_recentPlaceholder->setData(item.id);
                    m_recentPlaceholder->setEnabled(false);
                    menu->addAction(m_recentPlaceholder);
                    for (int i = 0; i < kRecentCount; ++i) {
                        const int id = cmd::kRecentFile + i;
                        QAction* entry = MakeAction(id, nullptr);
                        menu->addAction(entry);
                    }
                    RefreshRecentFileItems();
                } else {
                    menu->addAction(MakeAction(item.id, item.text));
                }
                break;
        }
    }
}

void CZenVuFrm::BuildToolBar() {
    m_wndToolBar = new QToolBar(QStringLiteral("Zenvu"), this);
    m_wndToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_wndToolBar->setIconSize(QSize(16, 15));
    for (int id : ToolbarButtons()) {
        if (id == 0) {
            m_wndToolBar->addSeparator();
        } else {
            m_wndToolBar->addAction(MakeAction(id, nullptr));
        }
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
}

void CZenVuFrm::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    m_panes[0] = new QLabel(QString::fromLatin1(LoadStringResource(kIdsIdleMessage)));
    m_panes[0]->setMinimumWidth(150);
    bar->addWidget(m_panes[0], 1);
    const int sizing[2] = {kIdsPaneObjects, kIdsPaneMode};
    for (int i = 0; i < 2; ++i) {
        const QString text = QString::fromLatin1(LoadStringResource(sizing[i]));
        auto* pane = new QLabel(text);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 2 * pane->frameWidth() + 8);
        bar->addPermanentWidget(pane);
        m_panes[i + 1] = pane;
    }
}

void CZenVuFrm::BuildGifBar() {
    m_pGifBar = new CGifBar(this);
    addDockWidget(Qt::TopDockWidgetArea, m_pGifBar);
    connect(m_pGifBar, &CGifBar::CommandRequested, this, [this](int id) { DispatchCommand(id); });
    connect(m_pGifBar, &CGifBar::ClosedByUser, this, [this] {
        if (m_bGifLayout) LeaveSpecialLayout();
    });
}

void CZenVuFrm::BuildAccelerators() {
    for (const Accelerator& accelerator : Accelerators()) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(QString::fromLatin1(accelerator.keys)));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setData(accelerator.id);
        const int id = accelerator.id;
        // A key of a disabled command does nothing, as with the menu item.
        connect(action, &QAction::triggered, this, [this, id] {
            if (QueryCommandState(id).enabled) DispatchCommand(id);
        });
        addAction(action);
        m_accelerators.push_back(action);
    }
}

void CZenVuFrm::RefreshRecentFileItems() {
    const auto& entries = m_recentFiles->Entries();
    m_recentPlaceholder->setVisible(entries.empty());
    for (int i = 0; i < kRecentCount; ++i) {
        QAction* action = m_actions.at(cmd::kRecentFile + i);
        const bool used = static_cast<size_t>(i) < entries.size();
        action->setVisible(used);
        action->setText(used ? Text(m_recentFiles->MenuText(i)) : QString());
    }
}

QLabel* CZenVuFrm::StatusPane(int pane) const {
    return pane >= 0 && pane < 3 ? m_panes[pane] : nullptr;
}

void CZenVuFrm::SetOpenDocumentHandler(std::function<void(const std::string&)> handler) {
    m_openDocument = handler ? std::move(handler) : [this](const std::string& path) { OpenDocument(path); };
}

bool CZenVuFrm::DispatchCommand(int id) {
    bool handled = false;
    if (m_view && m_view->HasCommand(id)) {
        handled = m_view->OnCommand(id);
    } else if (HasCommand(id)) {
        handled = OnCommand(id);
    } else if (m_appTarget && m_appTarget->HasCommand(id)) {
        handled = m_appTarget->OnCommand(id);
    }
    if (handled) UpdateToolbarState();
    ClearStalePrompt();
    return handled;
}

// An item's prompt stays in pane 0 only while the pointer is on it. A command
// that opened a box or a dialog, or a window that covered the frame (the
// splash), takes the pointer off it without the item hearing of it: then the
// idle prompt comes back here.
void CZenVuFrm::ClearStalePrompt() {
    if (!m_bPromptShown || !m_panes[0]) return;
    if (m_wndToolBar && m_wndToolBar->isVisible() &&
        m_wndToolBar->rect().contains(m_wndToolBar->mapFromGlobal(QCursor::pos())))
        return;
    m_bPromptShown = false;
    m_panes[0]->setText(QString::fromLatin1(LoadStringResource(kIdsIdleMessage)));
}

CommandState CZenVuFrm::QueryCommandState(int id) const {
    CommandState state;
    state.enabled =
        (m_view && m_view->HasCommand(id)) || HasCommand(id) || (m_appTarget && m_appTarget->HasCommand(id));
    if (m_view && m_view->OnUpdateCommand(id, state)) return state;
    if (const_cast<CZenVuFrm*>(this)->OnUpdateCommand(id, state)) return state;
    if (m_appTarget) m_appTarget->OnUpdateCommand(id, state);
    return state;
}

QAction* CZenVuFrm::Action(int id) const {
    if (id == cmd::kRecentFile && m_recentFiles->Entries().empty()) return m_recentPlaceholder;
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CZenVuFrm::ApplyState(QAction* action, int id) {
    const CommandState state = QueryCommandState(id);
    action->setEnabled(state.enabled);
    if (!state.text.empty()) {
        // The new text keeps the item's shortcut label.
        const QString text = action->text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        action->setText(Text(state.text) + (tab >= 0 ? text.mid(tab) : QString()));
    }
    const bool checkable = state.checkable || state.checked;
    action->setCheckable(checkable);
    if (checkable) action->setChecked(state.checked);
}

void CZenVuFrm::UpdateToolbarState() {
    for (int id : ToolbarButtons()) {
        if (id != 0) ApplyState(m_actions.at(id), id);
    }
    for (int id : CGifBar::kButtonIds) {
        if (QPushButton* button = m_pGifBar->Button(id)) button->setEnabled(QueryCommandState(id).enabled);
    }
    SyncWindowModified();
}

void CZenVuFrm::UpdateMenuState(QMenu* menu) {
    if (menu == m_fileMenu) RefreshRecentFileItems();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu() || action == m_recentPlaceholder) continue;
        bool ok = false;
        const int id = action->data().toInt(&ok);
        if (ok && id != 0) ApplyState(action, id);
    }
}

void CZenVuFrm::OpenDocument(const std::string& path) {
    // A recent-file entry is a full path, and the current directory may be any
    // folder. The scene's folder becomes current, as the Open dialog leaves it,
    // so that the meshes and images it names by bare name are found beside it.
    const QFileInfo file(QString::fromStdString(path));
    if (file.isAbsolute() && file.absoluteDir().exists()) QDir::setCurrent(file.absolutePath());
    if (m_view) m_view->OpenScene(path);
}

int CZenVuFrm::RecentIndex(int id) const {
    const int index = id - cmd::kRecentFile;
    if (index < 0 || index >= kRecentCount) return -1;
    return static_cast<size_t>(index) < m_recentFiles->Entries().size() ? index : -1;
}

bool CZenVuFrm::HasCommand(int id) const {
    return id == cmd::kViewToolbar || id == cmd::kViewStatusBar || id == cmd::kCreateGifLayout ||
           RecentIndex(id) >= 0;
}

bool CZenVuFrm::OnCommand(int id) {
    if (id == cmd::kViewToolbar) {
        m_wndToolBar->setVisible(m_wndToolBar->isHidden());
    } else if (id == cmd::kViewStatusBar) {
        statusBar()->setVisible(statusBar()->isHidden());
    } else if (id == cmd::kCreateGifLayout) {
        EnterGifLayout();
    } else if (const int index = RecentIndex(id); index >= 0) {
        // A copy: opening adds to the list and may reorder it.
        const std::string path = m_recentFiles->Entries()[static_cast<size_t>(index)];
        m_openDocument(path);
    } else {
        return false;
    }
    return true;
}

bool CZenVuFrm::OnUpdateCommand(int id, CommandState& state) {
    if (id == cmd::kViewToolbar || id == cmd::kViewStatusBar) {
        QWidget* bar = id == cmd::kViewToolbar ? static_cast<QWidget*>(m_wndToolBar) : statusBar();
        state.checkable = true;
        state.checked = !bar->isHidden();
        return true;
    }
    return false;
}

QRect CZenVuFrm::CreationDefaults() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    return QRect(width / 2 - 200, height / 2 - 175, 400, 350);
}

QRect CZenVuFrm::LeavingDefaults() {
    return QRect(50, 50, 600, 400);
}

QRect CZenVuFrm::ReadPlacement(const QRect& defaults) const {
    return QRect(GetProfileInt(kPlacementSection, "Left", defaults.left()),
                 GetProfileInt(kPlacementSection, "Top", defaults.top()),
                 GetProfileInt(kPlacementSection, "Width", defaults.width()),
                 GetProfileInt(kPlacementSection, "Height", defaults.height()));
}

void CZenVuFrm::WritePlacement() const {
    const QPoint position = pos();
    WriteProfileInt(kPlacementSection, "Left", position.x());
    WriteProfileInt(kPlacementSection, "Top", position.y());
    WriteProfileInt(kPlacementSection, "Width", width());
    WriteProfileInt(kPlacementSection, "Height", height());
}

void CZenVuFrm::MeasureDecoration() {
    if (windowFlags().testFlag(Qt::FramelessWindowHint)) return;
    const QRect outer = frameGeometry(), inner = geometry();
    m_decoration = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                            outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

void CZenVuFrm::SetFrameless(bool on) {
    SetWindowFlagInPlace(Qt::FramelessWindowHint, on);
}

// Changing a QWidget's window flags re-creates its native window, which a
// window manager then places and decorates anew (and which, re-shown before
// the manager has framed it, lands at the wrong place). The flags go to the
// native window as it stands instead, as a style change does on Windows.
void CZenVuFrm::SetWindowFlagInPlace(Qt::WindowType flag, bool on) {
    if (windowFlags().testFlag(flag) == on) return;
    const Qt::WindowFlags flags = on ? windowFlags() | flag : windowFlags() & ~flag;
    QWindow* window = windowHandle();
    if (!window) {
        const bool visible = isVisible();
        setWindowFlags(flags);
        if (visible) show();
        return;
    }
    overrideWindowFlags(flags);
    window->setFlags(flags);
}

void CZenVuFrm::ShowPlacement(const QRect& placement) {
    // The placement's corner is that of the decorated window. The decorations
    // a special layout took off come back now, and Qt would take the margins
    // of the window as it is (none) to place it: the client area goes where
    // it lay when the decorations were measured.
    setGeometry(
        QRect(placement.topLeft() + QPoint(m_decoration.left(), m_decoration.top()), placement.size()));
    show();
    raise();
}

void CZenVuFrm::EnterFullScreen() {
    if (m_bFullScreen) return;
    if (m_bGifLayout) LeaveSpecialLayout();
    MeasureDecoration();
    WritePlacement();
    menuBar()->hide();
    m_wndToolBar->hide();
    statusBar()->hide();
    SetFrameless(true);
    ShowPlacement(QRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    setWindowState(windowState() | Qt::WindowFullScreen);
    m_bFullScreen = true;
    m_leaveFullScreen->setEnabled(true);
}

void CZenVuFrm::LeaveSpecialLayout() {
    if (!m_bFullScreen && !m_bGifLayout) return;
    const bool wasGifLayout = m_bGifLayout;
    menuBar()->show();
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    SetFrameless(false);
    ShowPlacement(ReadPlacement(LeavingDefaults()));
    m_wndToolBar->show();
    statusBar()->show();
    m_pGifBar->hide();
    if (wasGifLayout && m_view) {
        m_view->RestoreAllOrientations();
        m_view->RestorePivotOrientation();
    }
    m_bFullScreen = false;
    m_bGifLayout = false;
    m_leaveFullScreen->setEnabled(false);
    if (m_view) m_view->SetGifMode(false);
}

void CZenVuFrm::EnterGifLayout() {
    if (!m_view || m_view->ObjectCount() == 0) {
        AfxMessageBox("No objects loaded.", MB_OK);
        return;
    }
    if (m_bGifLayout) return;
    menuBar()->hide();
    m_wndToolBar->hide();
    statusBar()->hide();
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    // The window keeps the top-left corner it had with its decorations; the
    // placement stored is the normal one, which leaving the layout restores.
    MeasureDecoration();
    const QPoint corner = pos();
    WritePlacement();
    SetFrameless(true);
    setGeometry(QRect(corner, size()));
    ResizeToGifSize();
    m_pGifBar->SetControlText(kFrameCountEdit, QString::number(m_view->GifFrameCount()));
    m_pGifBar->show();
    m_bFullScreen = false;
    m_bGifLayout = true;
    m_view->SetGifMode(true);
    m_view->SaveAllOrientations();
    m_view->SavePivotOrientation();
}

// A pane is one line high: a line break in a text (the zoom read-out ends with
// one) would make the status bar, and so the view above it, change height.
static QString OneLine(const std::string& text) {
    QString shown = Text(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
    return shown;
}

void CZenVuFrm::SetStatusText(int pane, const std::string& text) {
    QLabel* label = StatusPane(pane);
    if (!label) return;
    m_paneTexts[pane] = text;
    label->setText(OneLine(text));
    if (pane == 0) m_bPromptShown = false;
}

std::string CZenVuFrm::GetStatusText(int pane) const {
    const QLabel* label = StatusPane(pane);
    if (!label) return std::string();
    // The text as given, unless something else (a menu prompt) has replaced it since.
    if (OneLine(m_paneTexts[pane]) == label->text()) return m_paneTexts[pane];
    return label->text().toStdString();
}

void CZenVuFrm::SetTitle(const std::string& title) {
    // "[*]" is where the window shows its unsaved-changes mark.
    setWindowTitle(Text(title) + QStringLiteral("[*]"));
}

void CZenVuFrm::AddToRecentFiles(const std::string& path) {
    m_recentFiles->Add(path);
    RefreshRecentFileItems();
}

void CZenVuFrm::PostClose() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

std::string CZenVuFrm::GetGifBarText(int id) const {
    return m_pGifBar->ControlText(id).toStdString();
}

void CZenVuFrm::SetGifBarText(int id, const std::string& text) {
    m_pGifBar->SetControlText(id, Text(text));
}

void CZenVuFrm::SetGifSize(int width, int height) {
    m_nGifWidth = width;
    m_nGifHeight = height;
}

void CZenVuFrm::ResizeToGifSize() {
    // The layout has no menu, bars or frame: the window is all client area.
    // The layout sets the window's minimum size; it must know now that the
    // bars are gone, or a small GIF size would be refused.
    if (layout()) layout()->activate();
    resize(m_nGifWidth + 2 * GetSystemMetrics(SM_CXDLGFRAME),
           m_nGifHeight + 2 * GetSystemMetrics(SM_CYDLGFRAME));
    show();
    raise();
}

void CZenVuFrm::SetTopMost(bool on) {
    SetWindowFlagInPlace(Qt::WindowStaysOnTopHint, on);
}

bool CZenVuFrm::StartWindowDrag() {
    QWindow* window = windowHandle();
    return window && window->startSystemMove();
}

void CZenVuFrm::WriteGifSizeBoxes() {
    if (!m_pGifBar) return;
    // The client area of a Windows frame excludes its menu bar.
    const int menuHeight = menuBar()->isHidden() ? 0 : menuBar()->sizeHint().height();
    m_pGifBar->SetControlText(kWidthEdit, QString::number(width()));
    m_pGifBar->SetControlText(kHeightEdit, QString::number(height() - menuHeight));
}

bool CZenVuFrm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && m_view && m_view->Widget()) {
        // The frame's focus belongs to the view.
        m_view->Widget()->setFocus(Qt::ActiveWindowFocusReason);
    }
    if (event->type() == QEvent::WindowActivate) ClearStalePrompt();
    if (event->type() == QEvent::StatusTip) {
        // Prompts go to pane 0; leaving an item brings the idle prompt back.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        m_bPromptShown = !tip.isEmpty();
        if (m_panes[0]) {
            m_panes[0]->setText(tip.isEmpty() ? QString::fromLatin1(LoadStringResource(kIdsIdleMessage))
                                              : tip);
        }
        return true;
    }
    return QMainWindow::event(event);
}

void CZenVuFrm::closeEvent(QCloseEvent* event) {
    // One question per close: a close asked for again while the question is up
    // waits for it, and one after the frame has closed (the program ending) is
    // let through as it is.
    if (m_nCloseState == CloseState::Asking) {
        event->ignore();
        return;
    }
    if (m_nCloseState == CloseState::Closed) {
        event->accept();
        return;
    }
    // Closing in full screen or the GIF layout first goes back to the normal
    // layout: the objects return to their snapshot before the save question
    // (a save then writes the scene as the layout found it), the question
    // shows in the normal window, and the placement kept is the normal one
    // that entering the layout stored, so the next start does not open at the
    // screen's or the GIF's size. Leaving now also keeps the Gif Settings bar,
    // which closes with the frame, from leaving the layout (and showing the
    // frame) again later. A save the user asked for that did not happen (a
    // cancelled name dialog, a failed write) keeps the window open.
    const bool special = m_bFullScreen || m_bGifLayout;
    LeaveSpecialLayout();
    m_nCloseState = CloseState::Asking;
    if (m_view && !m_view->SaveChangesPrompt()) {
        m_nCloseState = CloseState::Open;
        event->ignore();
        return;
    }
    if (!special) WritePlacement();
    WriteProfileBinary(kBarStateSection, kBarStateEntry, saveState());
    m_nCloseState = CloseState::Closed;
    event->accept();
}

void CZenVuFrm::showEvent(QShowEvent* event) {
    // Shown again after a close: the next close asks again.
    if (m_nCloseState == CloseState::Closed) m_nCloseState = CloseState::Open;
    QMainWindow::showEvent(event);
}

void CZenVuFrm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    WriteGifSizeBoxes();
}

void CZenVuFrm::focusInEvent(QFocusEvent* event) {
    QMainWindow::focusInEvent(event);
    if (m_view && m_view->Widget()) m_view->Widget()->setFocus();
}

}  // namespace zv
