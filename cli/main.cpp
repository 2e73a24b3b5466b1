// zvtool: the headless tool. "zvtool CMD ARGS..." runs one command of the table.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "cli/commands.h"

namespace zv::cli {
namespace {

// The usage text lists the commands in this order. A name must match exactly, letter case
// included, and a new command needs only a row here and its run function.
const Command kCommands[] = {
    {"pack", "pack a scene file and every file it names into a scene package", RunPack},
    {"unpack", "write the files of a scene package into a folder", RunUnpack},
    {"list", "list the files of a scene package with their sizes", RunList},
    {"encode-gif", "write BMP frames as one looping animated GIF", RunEncodeGif},
    {"render", "render a scene file to a BMP or PNG picture", RunRender},
    {"gif", "render a scene's animation to a looping animated GIF", RunGif},
    {"info", "print a scene file's header and records, as text or JSON", RunInfo},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: zvtool COMMAND [ARGS...]\n       zvtool COMMAND --help\n\ncommands:\n");
    // The names are padded to 12 columns so that the summaries line up. The longest, encode-gif,
    // takes 10.
    for (const auto& c : kCommands) std::fprintf(out, "  %-12s %s\n", c.m_name, c.m_summary);
}

}  // namespace

// Starts at 1 because a command gets its own name as argv[0]. The flag counts in any position,
// even where an option's value would stand.
bool WantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
    return false;
}

int Fail(const char* command, const std::string& text, int status) {
    std::fprintf(stderr, "zvtool %s: %s\n", command, text.c_str());
    return status;
}

}  // namespace zv::cli

int main(int argc, char** argv) {
    using namespace zv::cli;
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        PrintUsage(stdout);
        return 0;
    }
    // The command's arguments begin at its own name: "zvtool info a b" calls RunInfo with argc 3
    // and argv {"info", "a", "b"}. What it returns becomes the exit status.
    for (const auto& c : kCommands)
        if (!std::strcmp(argv[1], c.m_name)) return c.m_run(argc - 1, argv + 1);
    std::fprintf(stderr, "zvtool: unknown command \"%s\" (zvtool --help lists the commands)\n", argv[1]);
    return 2;
}
