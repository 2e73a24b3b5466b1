/*
 * Holds a bounded list of paths, newest first, and mirrors it to numbered profile entries. Reading
 * rebuilds the list from the profile, while adding reorders it in memory and then writes every
 * slot back. Paths are compared as exact text.
 */
#include "editor/app/recent_file_list.h"

#include <algorithm>

#include <QFileInfo>

#include "platform/profile.h"

namespace zv {

namespace {
const char* const kSection = "Recent File List";
std::string EntryName(int index) {
    return "File" + std::to_string(index + 1);
}
}  // namespace

RecentFileList::RecentFileList(int size) : m_size(size) {}

void RecentFileList::ReadList() {
    m_entries.clear();
    for (int i = 0; i < m_size; ++i) {
        // Empty and repeated slots are skipped, so File1 and File3 without a File2 become entries
        // 0 and 1.
        const std::string path = GetProfileString(kSection, EntryName(i));
        if (!path.empty() && std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end()) {
            m_entries.push_back(path);
        }
    }
}

void RecentFileList::WriteList() const {
    for (int i = 0; i < m_size; ++i) {
        const size_t index = static_cast<size_t>(i);
        // Slots past the end are written empty, which clears what a longer list left there.
        WriteProfileString(kSection, EntryName(i),
                           index < m_entries.size() ? m_entries[index] : std::string());
    }
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    const std::string full = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    // Erasing first keeps the length: adding C to A, B, C gives C, A, B.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), full), m_entries.end());
    m_entries.insert(m_entries.begin(), full);
    if (m_entries.size() > static_cast<size_t>(m_size)) m_entries.resize(static_cast<size_t>(m_size));
    WriteList();
}

std::string RecentFileList::MenuText(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return {};
    std::string text = "&" + std::to_string(index + 1) + " ";
    for (char c : m_entries[static_cast<size_t>(index)]) {
        text += c;
        // For the first entry, "/a&b.zvw" becomes "&1 /a&&b.zvw", so only the number is a menu
        // mnemonic.
        if (c == '&') text += '&';
    }
    return text;
}

}  // namespace zv
