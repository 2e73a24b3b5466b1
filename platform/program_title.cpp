/*
 * Keeps one process-wide title in a function-local static, built on first use, so an early read
 * finds the default.
 */
#include "platform/program_title.h"

namespace zv {

namespace {
std::string& TitleStorage() {
    static std::string title = "ZenVu";
    return title;
}
}  // namespace

void SetProgramTitle(const std::string& title) {
    TitleStorage() = title;
}

const std::string& ProgramTitle() {
    return TitleStorage();
}

}  // namespace zv
