/*
 * Turns the bytes of a scene into one SceneFileInfo without a document. Both ReadSceneFileInfo
 * overloads wrap their input in an Archive and hand it to ReadInfo, which fills the result field
 * by field, so an end-of-file exception leaves in place what was read before it.
 * SceneFileReferences then works from that result alone.
 */
#include "scene/scene_file_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include "scene/archive.h"

namespace zv {

namespace {

// The first word is read through the archive like the rest, so that a file
// that cannot be read twice (a pipe) gives the same values as one that can.
SceneFileInfo ReadInfo(Archive& ar, std::uint64_t size) {
    SceneFileInfo info;
    info.opened = true;
    info.size = size;
    try {
        info.firstWord = ar.ReadInt32();
        info.header = ReadSceneHeader(ar, info.firstWord);
        info.headerComplete = true;
        info.recordsOffset = ar.GetPosition();
        // A count of zero or below reads no record and still sets complete, so the sign of the
        // count has to be tested apart from it.
        for (std::int32_t i = 0; i < info.header.objectCount; ++i) {
            SceneRecordInfo rec;
            rec.offset = ar.GetPosition();
            // A record cut short throws before push_back, so the broken one is number
            // records.size() + 1.
            rec.record = ReadSceneRecord(ar, info.header.version);
            info.records.push_back(std::move(rec));
        }
        info.complete = true;
    } catch (const ArchiveEndOfFile& eof) {
        info.error = eof.what();
    }
    info.endOffset = ar.GetPosition();
    return info;
}

}  // namespace

SceneFileInfo ReadSceneFileInfo(std::span<const std::uint8_t> bytes) {
    Archive ar(bytes);
    return ReadInfo(ar, bytes.size());
}

SceneFileInfo ReadSceneFileInfo(const std::string& path) {
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        SceneFileInfo info;
        info.error = path + ": " + std::strerror(errno);
        return info;
    }
    Archive ar(file, Archive::Mode::Load);
    // A length of UINT64_MAX becomes size 0, which the checks in scene_file_check.cpp take as not
    // known.
    return ReadInfo(ar, file.GetLength() == UINT64_MAX ? 0 : file.GetLength());
}

std::vector<std::string> SceneFileReferences(const SceneFileInfo& info) {
    std::vector<std::string> names;
    auto add = [&names](const std::string& name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    add(info.header.backgroundImage);
    for (const auto& rec : info.records) {
        add(rec.record.meshFile);
        add(rec.record.textureFile);
    }
    return names;
}

}  // namespace zv
