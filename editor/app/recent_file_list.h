// The recent-file list of the File menu: up to four full paths, newest first, kept
// in the profile section "Recent File List" as "File1" to "File4". Every change is
// written at once. Opening an entry that fails does not remove it.
#pragma once

#include <string>
#include <vector>

namespace zv {

class RecentFileList {
  public:
    explicit RecentFileList(int size = 4);

    void ReadList();
    void WriteList() const;
    // Puts path (made absolute against the current directory) first; an equal entry
    // moves up instead of appearing twice.
    void Add(const std::string& path);

    const std::vector<std::string>& Entries() const { return m_entries; }
    int Size() const { return m_size; }
    // The menu text of entry index: "&1 /path/scene.zvw", ampersands doubled.
    std::string MenuText(int index) const;

  private:
    int m_size;
    std::vector<std::string> m_entries;
};

}  // namespace zv
