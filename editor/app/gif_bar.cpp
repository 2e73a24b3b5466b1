/*
 * Builds a small floating window of edits and buttons and keeps both in maps keyed by control id,
 * so that other code can reach them by number. A click does no work here: it leaves as
 * CommandRequested with the button's id. An accepted close of the visible bar is reported through
 * ClosedByUser, after the base class has handled the event.
 */
#include "editor/app/gif_bar.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editor/commands/command_ids.h"

namespace zv {

const int CGifBar::kButtonIds[5] = {cmd::kGifPreview, cmd::kGifCreate, cmd::kGifSetSize, cmd::kGifReset,
                                    cmd::kGifExit};

namespace {
constexpr int kFrameCountEdit = 1036;
constexpr int kWidthEdit = 1041;
constexpr int kHeightEdit = 1042;
}  // namespace

CGifBar::CGifBar(QWidget* parent) : QDockWidget(QStringLiteral("Gif Settings"), parent) {
    setObjectName(QStringLiteral("GifBar"));
    setAllowedAreas(Qt::NoDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    // Docking is not allowed: a bar put back into the frame floats again.
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        // Floating again emits topLevelChanged once more, this time with true, and the check ends
        // the exchange there.
        if (!floating) setFloating(true);
    });

    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    // The edit is made without a parent; the layout it is added to hands it to the widget tree.
    // The map's pointer therefore does not own it.
    auto makeEdit = [this](int id) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("edit%1").arg(id));
        edit->setMaximumWidth(48);
        m_edits[id] = edit;
        return edit;
    };
    auto makeButton = [this](int id, const char* text) {
        auto* button = new QPushButton(QString::fromLatin1(text));
        button->setObjectName(QStringLiteral("button%1").arg(id));
        button->setAutoDefault(false);
        // The id is captured by value because the connection outlives this call of makeButton.
        connect(button, &QPushButton::clicked, this, [this, id] { emit CommandRequested(id); });
        m_buttons[id] = button;
        return button;
    };

    grid->addWidget(new QLabel(QStringLiteral("Frame Count:")), 0, 0);
    grid->addWidget(makeEdit(kFrameCountEdit), 0, 1);
    grid->addWidget(makeButton(cmd::kGifPreview, "&Preview"), 0, 2);
    grid->addWidget(makeButton(cmd::kGifCreate, "&Create"), 0, 3);

    auto* sizeGroup = new QGroupBox(QStringLiteral("Gif Size"));
    auto* sizeRow = new QHBoxLayout(sizeGroup);
    sizeRow->addWidget(makeEdit(kWidthEdit));
    sizeRow->addWidget(new QLabel(QStringLiteral("X")));
    sizeRow->addWidget(makeEdit(kHeightEdit));
    sizeRow->addWidget(makeButton(cmd::kGifSetSize, "&Set"));
    // The group spans the two columns of the frame count label and edit, so Reset and Exit stand
    // under Preview and Create.
    grid->addWidget(sizeGroup, 1, 0, 1, 2);
    grid->addWidget(makeButton(cmd::kGifReset, "&Reset"), 1, 2);
    grid->addWidget(makeButton(cmd::kGifExit, "&Exit"), 1, 3);
    setWidget(body);
}

QString CGifBar::ControlText(int id) const {
    const QLineEdit* edit = Edit(id);
    return edit ? edit->text() : QString();
}

void CGifBar::SetControlText(int id, const QString& text) {
    if (QLineEdit* edit = Edit(id)) edit->setText(text);
}

// Looks up with find, so an unknown id gives null and adds no entry to the map.
QLineEdit* CGifBar::Edit(int id) const {
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

QPushButton* CGifBar::Button(int id) const {
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CGifBar::closeEvent(QCloseEvent* event) {
    // A close event that reaches an already hidden bar, or that is refused, sends no signal.
    const bool wasVisible = isVisible();
    QDockWidget::closeEvent(event);
    if (wasVisible && event->isAccepted()) emit ClosedByUser();
}

}  // namespace zv
