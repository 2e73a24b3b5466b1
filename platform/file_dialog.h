// File dialogs in the style of the framework's CFileDialog. Filters are the
// framework's filter strings ("ZenVu Files (*.zvw)|*.zvw||": description and
// pattern pairs separated by bars, ended by two bars), turned into Qt name filters.
//
// After OK the current directory moves to the chosen file's folder (unless
// OFN_NOCHANGEDIR is given) and GetFileName() answers the bare file name: callers open
// the file by that name relative to the current directory, and scenes record their
// meshes, textures and images by bare name, as on Windows.
//
// Default extension: the text given ("*.zvw", ".zvw" or "zvw") names an extension
// that a save dialog adds to a name typed without any extension ("scene" becomes
// "scene.zvw"; "scene.old" stays). Open dialogs add nothing: they name files that exist.
//
// The choosing itself goes through a FileChooser: the default one runs a QFileDialog;
// tests install a ScriptedFileChooser. CFileDialog does the directory change and the
// extension for either, so callers behave the same under a double.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <QString>

class QWidget;

namespace zv {

inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;
inline constexpr unsigned OFN_NOCHANGEDIR = 0x8;

struct FileFilterEntry {
    std::string description;
    std::vector<std::string> patterns;  // "*.zvw", ...
};

// The pairs of a filter string; the pairs end at the first description without a pattern.
std::vector<FileFilterEntry> ParseMfcFilter(const std::string& filter);
// Qt's form: "ZenVu Files (*.zvw)", entries joined by ";;". A description that does not
// end with its own patterns in parentheses gets them appended, since Qt reads the
// patterns from there.
QString QtFilterFromMfc(const std::string& filter);
// The extension named by a default-extension text, without "*" and "." ("*.zvw" -> "zvw").
std::string DefaultExtensionSuffix(const std::string& defaultExt);
// path with "." + the suffix appended when its file name has no extension.
std::string AddDefaultExtension(const std::string& path, const std::string& defaultExt);

struct FileDialogRequest {
    bool open = true;
    std::string defaultExt;
    std::string fileName;  // initial file name
    unsigned flags = 0;
    std::string filter;  // the framework's form
    std::string initialDir;
    QWidget* parent = nullptr;
};

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // The chosen file's path, or nothing when cancelled.
    virtual std::optional<std::string> Choose(const FileDialogRequest& request) = 0;
};

// Installs the chooser every dialog goes through; nullptr restores the QFileDialog one.
FileChooser* SetFileChooser(FileChooser* chooser);

class CFileDialog {
  public:
    CFileDialog(bool openFileDialog, const std::string& defaultExt = {}, const std::string& fileName = {},
                unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const std::string& filter = {},
                QWidget* parent = nullptr);

    // The folder the dialog starts in (lpstrInitialDir); empty: the current directory.
    void SetInitialDir(const std::string& dir) { m_request.initialDir = dir; }
    const FileDialogRequest& Request() const { return m_request; }

    // IDOK or IDCANCEL.
    int DoModal();
    // After IDOK: the bare file name, the full path, and the extension without its dot.
    std::string GetFileName() const;
    std::string GetPathName() const { return m_path; }
    std::string GetFileExt() const;

  private:
    FileDialogRequest m_request;
    std::string m_path;
};

// Test double: installs itself while it lives, records every request and answers
// from the queue (a path, relative paths taken from the current directory, or a
// cancel); with the queue empty it cancels.
class ScriptedFileChooser : public FileChooser {
  public:
    ScriptedFileChooser();
    ~ScriptedFileChooser() override;
    ScriptedFileChooser(const ScriptedFileChooser&) = delete;
    ScriptedFileChooser& operator=(const ScriptedFileChooser&) = delete;

    void Answer(const std::string& path) { m_answers.emplace_back(path); }
    void Cancel() { m_answers.emplace_back(std::nullopt); }
    std::optional<std::string> Choose(const FileDialogRequest& request) override;
    const std::vector<FileDialogRequest>& Requests() const { return m_requests; }

  private:
    FileChooser* m_previous = nullptr;
    std::deque<std::optional<std::string>> m_answers;
    std::vector<FileDialogRequest> m_requests;
};

}  // namespace zv
