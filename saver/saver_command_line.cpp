/*
 * Turns the argument list into a SaverCommandLine. The first argument alone picks the grammar: if
 * it is an XScreenSaver option name, ParseOptions walks the whole list, otherwise only a letter P
 * or C in it counts. Both ways send window ids through ParseWindowId. Nothing is reported here: a
 * bad id leaves windowId empty beside its text, and an option not understood is recorded for the
 * caller.
 */
#include "saver/saver_command_line.h"

#include <limits>

namespace zv {

namespace {

// The option's name without its one or two leading dashes; empty when it is not
// spelt as an option.
QString OptionName(const QString& arg) {
    // Two dashes are tested first, since the single-dash test would match them too and leave a
    // dash in the name.
    if (arg.startsWith(QLatin1String("--"))) return arg.mid(2);
    if (arg.startsWith(QLatin1Char('-'))) return arg.mid(1);
    return {};
}

bool IsXScreenSaverOption(const QString& name) {
    return name == QLatin1String("root") || name == QLatin1String("window-id") ||
           name == QLatin1String("window") || name == QLatin1String("package") ||
           name == QLatin1String("random");
}

void SetWindow(SaverCommandLine& line, const QString& text) {
    line.windowArgument = text.toStdString();
    line.windowId = ParseWindowId(line.windowArgument);
}

SaverCommandLine ParseOptions(const QStringList& args, const char* xscreensaverWindow) {
    SaverCommandLine line;
    for (int i = 1; i < args.size(); ++i) {
        const QString name = OptionName(args[i]);
        const bool hasValue = i + 1 < args.size();
        if (name == QLatin1String("root")) {
            line.mode = SaverMode::Root;
            if (xscreensaverWindow && *xscreensaverWindow)
                SetWindow(line, QString::fromUtf8(xscreensaverWindow));
        } else if (name == QLatin1String("window-id")) {
            line.mode = SaverMode::WindowId;
            // Clears what an earlier -root may have stored, so that a missing ID leaves no window
            // instead of the earlier one.
            line.windowId.reset();
            line.windowArgument.clear();
            if (hasValue) SetWindow(line, args[++i]);
        } else if (name == QLatin1String("window")) {
            line.mode = SaverMode::Window;
        } else if (name == QLatin1String("package") && hasValue) {
            line.package = args[++i].toStdString();
        } else if (name == QLatin1String("random")) {
            line.random = true;
        } else if (line.unknownOption.empty()) {
            // -package as the last argument also ends up here, as it has no value. Later unknown
            // options are passed over, because only the first is kept.
            line.unknownOption = args[i].toStdString();
        }
    }
    return line;
}

}  // namespace

std::optional<std::uint32_t> ParseWindowId(const std::string& text) {
    if (text.empty()) return std::nullopt;
    int base = 10;
    std::size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    // The sum is 64 bits wide and checked after each digit, so it cannot wrap before the check
    // sees it. "0x1F" gives 1 * 16 + 15 = 31; "0x" alone is too short for the prefix test, is read
    // as decimal and fails at the x.
    std::uint64_t value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // X window ids are 32 bits.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

SaverCommandLine ParseSaverCommandLine(const QStringList& args, const char* xscreensaverWindow) {
    if (args.size() < 2) return {};
    if (IsXScreenSaverOption(OptionName(args[1]))) return ParseOptions(args, xscreensaverWindow);

    SaverCommandLine line;
    const QString first = args[1].toUpper();
    if (first.contains(QLatin1Char('P'))) {
        line.mode = SaverMode::Preview;
        if (args.size() > 2) SetWindow(line, args[2]);
    } else if (first.contains(QLatin1Char('C'))) {
        line.mode = SaverMode::Settings;
    }
    return line;
}

}  // namespace zv
