// Profile settings in the style of the framework's GetProfileInt/String and
// WriteProfileInt/String, kept by QSettings under the organisation "NQD" and the
// program title as application (~/.config/NQD/ZenVu.conf, or under XDG_CONFIG_HOME).
//
// Sections become groups. A backslash inside a section name separates subgroups and
// trailing backslashes are dropped: "Postiton\" (the window placement, written with
// its one backslash) is the group "Postiton", and "Postiton\Toolbar" the group
// "Postiton/Toolbar". Values come back as text from the file: an entry whose text
// is not a whole number reads as the default.
#pragma once

#include <string>

#include <QByteArray>
#include <QString>

namespace zv {

// The QSettings group of a section name.
QString ProfileGroup(const std::string& section);

int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue = {});
QByteArray GetProfileBinary(const std::string& section, const std::string& entry);
// True when the value reached the settings file.
bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
bool WriteProfileBinary(const std::string& section, const std::string& entry, const QByteArray& value);

}  // namespace zv
