/*
 * Asks for a file name and turns the answer into an absolute path. CFileDialog gathers a request,
 * and DoModal() gives it to the installed chooser or, when none is installed, to the one that runs
 * a QFileDialog. The Qt chooser translates the bar-separated filter and keeps the dialog's size in
 * the profile. DoModal() then makes the path absolute, adds a default extension when saving and
 * moves the current directory, in that order. The chooser slot and the current directory are
 * shared by the whole process.
 */
#include "platform/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QSize>
#include <QStringList>
#include <QTreeView>

#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/wait_cursor.h"

namespace zv {

namespace {

// Empty parts between bars are kept, since the caller pairs parts by position. Text after the last
// bar counts only if there is some: "A|*.a||" gives "A", "*.a" and one empty part.
std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// Unlike SplitBars() this drops empty parts, so "*.bmp; *.dib" gives two patterns although two
// separators stand side by side.
std::vector<std::string> SplitPatterns(const std::string& text) {
    std::vector<std::string> patterns;
    std::string current;
    for (char c : text) {
        if (c == ';' || c == ' ') {
            if (!current.empty()) patterns.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) patterns.push_back(current);
    return patterns;
}

// The dialog opens at the size it had when last closed, 800 x 500 the first
// time, and its detail list gives size, type and date the room their texts
// need, the name all the rest: at Qt's own size (about 620 x 410) the dates
// and long names are cut short.
constexpr char kFileDialogSection[] = "File Dialog";
constexpr QSize kFileDialogSize(800, 500);
constexpr QSize kSmallestFileDialog(400, 300);

void ShowColumnsInFull(QFileDialog& dialog) {
    QSize size(GetProfileInt(kFileDialogSection, "Width", kFileDialogSize.width()),
               GetProfileInt(kFileDialogSection, "Height", kFileDialogSize.height()));
    // The minimum is applied before the screen limit, so the screen wins where they conflict. A
    // stored 100 x 900 becomes 400 x 900, then 400 x 700 on a screen with 700 pixels of free
    // height.
    size = size.expandedTo(kSmallestFileDialog);
    if (const QScreen* screen = dialog.screen()) size = size.boundedTo(screen->availableSize());
    dialog.resize(size);
    // The list of the widget-based dialog (a desktop's own dialog sizes itself).
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        // With this left on, the last column would also take spare width, which is meant for the
        // name in column 0.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

class QtFileChooser : public FileChooser {
  public:
    std::optional<std::string> Choose(const FileDialogRequest& request) override {
        QFileDialog dialog(request.parent);
        dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        const QString filter = QtFilterFromMfc(request.filter);
        if (!filter.isEmpty()) dialog.setNameFilters(filter.split(QStringLiteral(";;")));
        // With the suffix set, Qt completes the name while the dialog is open, so an overwrite
        // question concerns the final name. AddDefaultExtension() then finds a dot and adds
        // nothing.
        if (!request.open)
            dialog.setDefaultSuffix(QString::fromStdString(DefaultExtensionSuffix(request.defaultExt)));
        // Qt's option is the reverse of the flag: it is switched on when OFN_OVERWRITEPROMPT is
        // missing.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, (request.flags & OFN_OVERWRITEPROMPT) == 0);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setDirectory(request.initialDir.empty() ? QDir::currentPath()
                                                       : QString::fromStdString(request.initialDir));
        if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
        ShowColumnsInFull(dialog);
        const CDialogCursor pointer;
        const int result = dialog.exec();
        // Written before the result is examined, so a cancelled dialog leaves its size for the
        // next one too.
        WriteProfileInt(kFileDialogSection, "Width", dialog.width());
        WriteProfileInt(kFileDialogSection, "Height", dialog.height());
        if (result != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return std::nullopt;
        return files.front().toStdString();
    }
};

QtFileChooser& QtChooser() {
    static QtFileChooser chooser;
    return chooser;
}

FileChooser*& CurrentChooser() {
    static FileChooser* chooser = nullptr;
    return chooser;
}

}  // namespace

std::vector<FileFilterEntry> ParseMfcFilter(const std::string& filter) {
    std::vector<FileFilterEntry> entries;
    const std::vector<std::string> parts = SplitBars(filter);
    // Steps over description and pattern pairs. The bound i + 1 drops a last part without a
    // partner: for "A|*.a||" the parts number three, i = 0 gives an entry and i = 2 ends the loop.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::vector<std::string> patterns = SplitPatterns(parts[i + 1]);
        if (patterns.empty()) break;  // the closing "||", or a description left without a pattern
        entries.push_back(FileFilterEntry{parts[i], std::move(patterns)});
    }
    return entries;
}

QString QtFilterFromMfc(const std::string& filter) {
    QStringList out;
    for (const FileFilterEntry& entry : ParseMfcFilter(filter)) {
        QStringList patterns;
        for (const std::string& p : entry.patterns) patterns << QString::fromStdString(p);
        const QString joined = patterns.join(QLatin1Char(' '));
        QString description = QString::fromStdString(entry.description).trimmed();
        // Qt takes the patterns from the parenthesised part at the end of the text.
        const int open = description.lastIndexOf(QLatin1Char('('));
        bool ownPatterns = false;
        if (open >= 0 && description.endsWith(QLatin1Char(')'))) {
            // Takes the text between the parentheses; the 2 accounts for both of them. In "ZenVu
            // Files (*.zvw)" open is 12 and the size 19, so 5 characters from position 13 give
            // "*.zvw".
            const QString inside = description.mid(open + 1, description.size() - open - 2);
            QStringList given;
            for (const std::string& p : SplitPatterns(inside.toStdString()))
                given << QString::fromStdString(p);
            // Both lists come from SplitPatterns(), so "(*.bmp *.dib)" matches "*.bmp;*.dib"; the
            // order must agree as well. "Pictures (all)" with "*.bmp" doesn't match and becomes
            // "Pictures (all) (*.bmp)".
            ownPatterns = given == patterns;
        }
        if (ownPatterns) {
            out << description;
        } else if (description.isEmpty()) {
            out << QStringLiteral("(%1)").arg(joined);
        } else {
            out << QStringLiteral("%1 (%2)").arg(description, joined);
        }
    }
    return out.join(QStringLiteral(";;"));
}

std::string DefaultExtensionSuffix(const std::string& defaultExt) {
    // Leading stars and dots are skipped first: "*.bmp;*.dib" becomes "bmp;*.dib" and is then cut
    // to "bmp". "*.*" is used up here entirely and gives an empty suffix, which means that nothing
    // is added.
    size_t start = 0;
    while (start < defaultExt.size() && (defaultExt[start] == '*' || defaultExt[start] == '.')) ++start;
    std::string suffix = defaultExt.substr(start);
    // A list ("*.bmp;*.dib") names its first extension; a wildcard names none.
    const size_t end = suffix.find_first_of(";, ");
    if (end != std::string::npos) suffix.resize(end);
    if (suffix.find_first_of("*?") != std::string::npos) suffix.clear();
    return suffix;
}

std::string AddDefaultExtension(const std::string& path, const std::string& defaultExt) {
    const std::string suffix = DefaultExtensionSuffix(defaultExt);
    if (suffix.empty() || path.empty()) return path;
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the part after the last slash is tested, so a dot in a folder doesn't count:
    // "/a.b/scene" becomes "/a.b/scene.zvw". A dot anywhere in the name, even a leading one,
    // leaves the path alone.
    if (name.empty() || name.find('.') != std::string::npos) return path;
    return path + "." + suffix;
}

FileChooser* SetFileChooser(FileChooser* chooser) {
    FileChooser* previous = CurrentChooser();
    CurrentChooser() = chooser;
    return previous;
}

CFileDialog::CFileDialog(bool openFileDialog, const std::string& defaultExt, const std::string& fileName,
                         unsigned flags, const std::string& filter, QWidget* parent) {
    m_request.open = openFileDialog;
    m_request.defaultExt = defaultExt;
    m_request.fileName = fileName;
    m_request.flags = flags;
    m_request.filter = filter;
    m_request.parent = parent;
}

int CFileDialog::DoModal() {
    FileChooser* chooser = CurrentChooser();
    std::optional<std::string> chosen = chooser ? chooser->Choose(m_request) : QtChooser().Choose(m_request);
    // An empty path counts as a cancel. Either way m_path keeps its earlier value and the current
    // directory stays put.
    if (!chosen || chosen->empty()) return IDCANCEL;
    // A relative answer is resolved against the current directory, so this must come before the
    // directory changes below. The stored path stays valid afterwards because it is absolute.
    std::string path = QFileInfo(QString::fromStdString(*chosen)).absoluteFilePath().toStdString();
    if (!m_request.open) path = AddDefaultExtension(path, m_request.defaultExt);
    m_path = path;
    if ((m_request.flags & OFN_NOCHANGEDIR) == 0) {
        // The change is not checked: a folder the user could pick is one we can enter.
        QDir::setCurrent(QFileInfo(QString::fromStdString(m_path)).absolutePath());
    }
    return IDOK;
}

std::string CFileDialog::GetFileName() const {
    return QFileInfo(QString::fromStdString(m_path)).fileName().toStdString();
}

std::string CFileDialog::GetFileExt() const {
    const std::string name = GetFileName();
    // The last dot decides: "a.b.zvw" gives "zvw", while "scene." and a name without a dot both
    // give an empty string.
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

ScriptedFileChooser::ScriptedFileChooser() : m_previous(SetFileChooser(this)) {}

ScriptedFileChooser::~ScriptedFileChooser() {
    // Puts back what the constructor found, which may be null for the Qt chooser. Nested doubles
    // must therefore be destroyed in reverse order.
    SetFileChooser(m_previous);
}

std::optional<std::string> ScriptedFileChooser::Choose(const FileDialogRequest& request) {
    m_requests.push_back(request);
    if (m_answers.empty()) return std::nullopt;
    std::optional<std::string> answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

}  // namespace zv
