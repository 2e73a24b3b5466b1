// zvtool's commands. Each command is a function run with the arguments after
// "zvtool": argv[0] is the command's own name. It returns the exit status: 0
// on success, 1 when the work failed, 2 for a bad command line, after one line
// on stderr that starts with "zvtool CMD: ". Every command answers "--help".
//
// To add a command: declare its function here, write it in a file of its own
// (cli/cmd_NAME.cpp) and add one line to the table in cli/main.cpp.
#pragma once

#include <string>

namespace zv::cli {

struct Command {
    const char* m_name;
    const char* m_summary;  // one line for "zvtool --help"
    int (*m_run)(int argc, char** argv);
};

// The GIF encoder keeps every frame until it writes the file: gif and
// encode-gif refuse more pixels than this in all, before reading any.
inline constexpr long long kMaxGifPixels = 256LL * 1024 * 1024;

// True when the arguments ask for the command's help.
bool WantsHelp(int argc, char** argv);
// Prints "zvtool CMD: text" on stderr and returns status.
int Fail(const char* command, const std::string& text, int status = 1);

int RunPack(int argc, char** argv);
int RunUnpack(int argc, char** argv);
int RunList(int argc, char** argv);
int RunEncodeGif(int argc, char** argv);
int RunRender(int argc, char** argv);
int RunGif(int argc, char** argv);
int RunInfo(int argc, char** argv);

}  // namespace zv::cli
