// The program folder. On Windows the editor keeps its scenes beside its
// executable; on Linux that folder is no place for user files, so the program
// folder is "<documents>/<name>/" (QStandardPaths::DocumentsLocation), made at the
// first start and filled with the sample meshes, textures, scenes and help page.
//
// Samples are copied from a data folder (the source tree's examples/ or an installed
// copy); files are flattened into the program folder, since scenes name their files
// by bare name. A file already present is never overwritten, so the user's changes
// stay. Paths end with "/".
#pragma once

#include <string>
#include <vector>

namespace zv {

// "<documents>/<name>/".
std::string DocumentsProgramDir(const std::string& name);
// The first existing folder of the candidates, or empty.
std::string FindDataDir(const std::vector<std::string>& candidates);
// Copies the sample files (meshes, images, scenes, packages, help pages) found under
// from (recursively, skipping "tools") into to, unless to holds a file of that name.
// Returns the number copied.
int CopySampleFiles(const std::string& from, const std::string& to);
// Makes dir (with its parents) and copies the samples of dataDir into it; true when
// the folder exists afterwards.
bool PrepareProgramDir(const std::string& dir, const std::string& dataDir);

// The process's program folder, set by the start-up (empty before).
void SetProgramDir(const std::string& dir);
const std::string& ProgramDir();

}  // namespace zv
