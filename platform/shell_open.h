// Opening a file or an address with the desktop's opener (the shell's "open"
// verb). The result is a code in the style of the Windows shell, so that the link
// control can report it: above 32 success, kShellFileNotFound (2) when a file target
// does not exist, kShellNoAssociation (31) when nothing could open it.
//
// A target with a scheme ("http:", "https:", "mailto:", "file:") is an address;
// anything else is a file path, relative to the current directory. The opening goes
// through a UrlOpener: QDesktopServices by default, a RecordingUrlOpener in tests.
#pragma once

#include <deque>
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
};

// Installs the opener; nullptr restores QDesktopServices. Returns the previous one.
UrlOpener* SetUrlOpener(UrlOpener* opener);

int ShellOpen(const std::string& target);

// Test double: installs itself while it lives; records the addresses asked for and
// answers true unless told otherwise.
class RecordingUrlOpener : public UrlOpener {
  public:
    RecordingUrlOpener();
    ~RecordingUrlOpener() override;
    RecordingUrlOpener(const RecordingUrlOpener&) = delete;
    RecordingUrlOpener& operator=(const RecordingUrlOpener&) = delete;

    void SetResult(bool result) { m_result = result; }
    bool Open(const QUrl& url) override;
    const std::vector<std::string>& Opened() const { return m_opened; }

  private:
    UrlOpener* m_previous = nullptr;
    bool m_result = true;
    std::vector<std::string> m_opened;
};

}  // namespace zv
