/*
 * Turns the view's requests, phrased as flag words, filter strings, packed colours and result
 * codes, into Qt calls and translates the answers back. A cancelled file or colour dialog comes
 * back as an empty optional. The calls share the parent widget and the process's current
 * directory, which ChooseFile moves and OpenDocument resolves relative names against.
 */
#include "editor/view/qt_view_platform.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

namespace zv {

namespace {

// Results in the manner of ShellExecute, where a value above 32 means success: 33 is the smallest
// such value and the other two fall below it.
constexpr int kShellFileNotFound = 2;
constexpr int kShellNoAssociation = 31;
constexpr int kShellOpened = 33;

}  // namespace

int QtViewPlatform::MessageBox(const std::string& text, unsigned flags) {
    QMessageBox box(m_parent);
    box.setWindowTitle(QStringLiteral("ZenVu"));
    box.setText(QString::fromStdString(text));
    // Bits 4 to 7 choose the icon here, bits 0 to 3 the buttons below.
    switch (flags & 0xF0u) {
        case mb::kIconQuestion: box.setIcon(QMessageBox::Question); break;
        case mb::kIconExclamation: box.setIcon(QMessageBox::Warning); break;
        case mb::kIconInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if ((flags & 0xFu) == mb::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton((flags & mb::kDefButton2) ? QMessageBox::No : QMessageBox::Yes);
        // Anything but Yes counts as No, closing the box included.
        return box.exec() == QMessageBox::Yes ? mb::kIdYes : mb::kIdNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return mb::kIdOk;
}

// "A (*.a)|*.a|B (*.b)|*.b||" splits into four parts, the empty tail being skipped; parts 0 and 2
// give "A (*.a);;B (*.b)". The bare patterns are dropped, so each description must carry its own
// in parentheses.
QString QtViewPlatform::QtFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList described;
    for (qsizetype i = 0; i < parts.size(); i += 2) described << parts[i];
    return described.join(QStringLiteral(";;"));
}

std::optional<std::string> QtViewPlatform::ChooseFile(const FileDialogRequest& request) {
    QFileDialog dialog(m_parent, QString(), QString::fromStdString(request.initialFolder), QtFilter(request.filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QString extension = QString::fromStdString(request.defaultExtension);
    if (extension.startsWith(QLatin1String("*."))) extension = extension.mid(2);
    dialog.setDefaultSuffix(extension);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QFileInfo chosen(dialog.selectedFiles().front());
    // Scenes name their files by bare name relative to the scene's folder.
    QDir::setCurrent(chosen.absolutePath());
    return chosen.fileName().toStdString();
}

std::optional<std::uint32_t> QtViewPlatform::ChooseColor(std::uint32_t initial) {
    // Red sits in the low byte: 0x0000FF is pure red, 0xFF0000 pure blue.
    const QColor start(static_cast<int>(initial & 0xFFu), static_cast<int>((initial >> 8) & 0xFFu),
                       static_cast<int>((initial >> 16) & 0xFFu));
    const QColor chosen = QColorDialog::getColor(start, m_parent);
    if (!chosen.isValid()) return std::nullopt;
    return static_cast<std::uint32_t>(chosen.red()) | (static_cast<std::uint32_t>(chosen.green()) << 8) |
           (static_cast<std::uint32_t>(chosen.blue()) << 16);
}

int QtViewPlatform::OpenDocument(const std::string& target) {
    const QString name = QString::fromStdString(target);
    // A path such as C:/a.txt parses with the one-letter scheme "c", so a scheme needs two letters
    // to count as a URL.
    const QUrl url = QUrl(name).scheme().size() > 1 ? QUrl(name) : QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath());
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return kShellFileNotFound;
    return QDesktopServices::openUrl(url) ? kShellOpened : kShellNoAssociation;
}

void QtViewPlatform::Beep() { QApplication::beep(); }

std::string QtViewPlatform::ProgramDir() const { return QCoreApplication::applicationDirPath().toStdString(); }

}  // namespace zv
