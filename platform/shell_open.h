// Opening a file or an address with the desktop's opener (the shell's "open"
// verb). The result is a code in the style of the Windows shell, so that the link
// control can report it: above 32 success, kShellFileNotFound (2) when a file target
// does not exist, kShellNoAssociation (31) when nothing could open it.
//
// A target with a scheme ("http:", "https:", "mailto:", "file:") is an address;
// anything else is a file path, relative to the current directory. The opening goes
// through a UrlOpener: by default the generic opener below and its answer, or
// QDesktopServices where there is none; a RecordingUrlOpener in tests.
//
// When the desktop could not open a target, a link falls back to the desktop's
// generic opener, "xdg-open", started on the target as one argument (no shell
// between, so no target can be read as a command): StartGenericOpener.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QUrl;

namespace zv {

inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellNoAssociation = 31;
inline constexpr int kShellOpened = 42;

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    virtual bool Open(const QUrl& url) = 0;
    // The generic opener started on target (an address, or a file path made
    // absolute). Empty when there is no such program; else kShellOpened when it took
    // the target, kShellFileNotFound when it found no such file, kShellNoAssociation
    // when nothing could open it. An opener still running after a moment counts as
    // having taken the target and is left to run.
    virtual std::optional<int> OpenWithGenericOpener(const std::string& target);
};

// Installs the opener; nullptr restores QDesktopServices. Returns the previous one.
UrlOpener* SetUrlOpener(UrlOpener* opener);

int ShellOpen(const std::string& target);
// The fallback through the current opener; empty when the desktop has no generic opener.
std::optional<int> StartGenericOpener(const std::string& target);

// Test double: installs itself while it lives; records the addresses asked for and
// answers true unless told otherwise. It has no generic opener unless given a result
// for it; the targets handed to it are recorded apart.
class RecordingUrlOpener : public UrlOpener {
  public:
    RecordingUrlOpener();
    ~RecordingUrlOpener() override;
    RecordingUrlOpener(const RecordingUrlOpener&) = delete;
    RecordingUrlOpener& operator=(const RecordingUrlOpener&) = delete;

    void SetResult(bool result) { m_result = result; }
    void SetGenericOpenerResult(std::optional<int> result) { m_genericResult = result; }
    bool Open(const QUrl& url) override;
    std::optional<int> OpenWithGenericOpener(const std::string& target) override;
    const std::vector<std::string>& Opened() const { return m_opened; }
    const std::vector<std::string>& GenericOpened() const { return m_genericOpened; }

  private:
    UrlOpener* m_previous = nullptr;
    bool m_result = true;
    std::optional<int> m_genericResult;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_genericOpened;
};

}  // namespace zv
