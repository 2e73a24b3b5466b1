// Reading a scene file into plain values without loading anything: the header,
// every record read whole, and where and why the reading stopped. For zvtool's
// info and pack, and for anything that must look at a file it does not trust.
// Never throws; a damaged file gives what could be read before the damage.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scene/scene_format.h"

namespace zv {

struct SceneRecordInfo {
    std::uint64_t offset = 0;  // of the record's first byte
    SceneRecord record;        // items a form lacks hold the initial values
};

struct SceneFileInfo {
    bool opened = false;                   // false: the file could not be read at all
    std::uint64_t size = 0;                // bytes in the file
    std::int32_t firstWord = 0;            // the first int32 as stored
    bool headerComplete = false;           // the header up to the object count was there
    SceneHeader header;                    // version is kLegacySceneVersion for the legacy form
    std::uint64_t recordsOffset = 0;       // where the first record starts, once the header is complete
    std::vector<SceneRecordInfo> records;  // every record read whole
    bool complete = false;                 // every announced record was there
    std::uint64_t endOffset = 0;           // where reading stopped
    std::string error;                     // why it stopped early, empty when complete
};

SceneFileInfo ReadSceneFileInfo(std::span<const std::uint8_t> bytes);
SceneFileInfo ReadSceneFileInfo(const std::string& path);

// Every file a scene names in the order it names them (background image, then
// each record's mesh and texture), empty names left out, duplicates kept once.
std::vector<std::string> SceneFileReferences(const SceneFileInfo& info);

}  // namespace zv
