/*
 * Reads and writes single settings through a QSettings object opened afresh for each call, so a
 * new program title takes effect at the next access. Readers and writers build their keys the same
 * way, from the normalised section and the entry name. The writers share one helper that flushes
 * and reports the outcome.
 */
#include "platform/profile.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "platform/program_title.h"

namespace zv {

namespace {

// A section that reduces to nothing, such as a lone backslash, puts the entry at the top level
// with no leading slash.
QString Key(const std::string& section, const std::string& entry) {
    const QString group = ProfileGroup(section);
    const QString name = QString::fromStdString(entry);
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

QSettings OpenSettings() {
    // QSettings can be neither copied nor moved; this compiles because the returned temporary is
    // built in the caller's place. A named local would not.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("NQD"),
                     QString::fromStdString(ProgramTitle()));
}

bool Write(const std::string& section, const std::string& entry, const QVariant& value) {
    QSettings settings = OpenSettings();
    settings.setValue(Key(section, entry), value);
    // setValue alone changes only memory; the status means something for this write only after the
    // sync.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace

QString ProfileGroup(const std::string& section) {
    QStringList parts;
    for (const QString& part : QString::fromStdString(section).split(QLatin1Char('\\'))) {
        if (!part.isEmpty()) parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) {
    const QVariant value = OpenSettings().value(Key(section, entry));
    if (!value.isValid()) return defaultValue;
    bool ok = false;
    // Surrounding blanks are accepted, but "4.5", "0x10" or a number beyond int fails and gives
    // the default.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue) {
    const QVariant value = OpenSettings().value(Key(section, entry));
    return value.isValid() ? value.toString().toStdString() : defaultValue;
}

QByteArray GetProfileBinary(const std::string& section, const std::string& entry) {
    // A missing entry gives an empty array, just as a stored empty one does.
    return OpenSettings().value(Key(section, entry)).toByteArray();
}

bool WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    return Write(section, entry, value);
}

bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) {
    return Write(section, entry, QString::fromStdString(value));
}

bool WriteProfileBinary(const std::string& section, const std::string& entry, const QByteArray& value) {
    return Write(section, entry, value);
}

}  // namespace zv
