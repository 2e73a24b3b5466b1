#include "scene/scene_file_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include "scene/archive.h"

namespace zv {

namespace {

// The header is read again from the start so that the raw reader and the
// document share ReadSceneHeader; only the first word is peeked at here.
SceneFileInfo ReadInfo(Archive& ar, std::uint64_t size, std::int32_t firstWord) {
    SceneFileInfo info;
    info.opened = true;
    info.size = size;
    info.firstWord = firstWord;
    try {
        info.header = ReadSceneHeader(ar);
        info.headerComplete = true;
        for (std::int32_t i = 0; i < info.header.objectCount; ++i) {
            SceneRecordInfo rec;
            rec.offset = ar.GetPosition();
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

std::int32_t FirstWord(const std::uint8_t* b, std::size_t n) {
    if (n < 4) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                     static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

}  // namespace

SceneFileInfo ReadSceneFileInfo(std::span<const std::uint8_t> bytes) {
    Archive ar(bytes);
    return ReadInfo(ar, bytes.size(), FirstWord(bytes.data(), bytes.size()));
}

SceneFileInfo ReadSceneFileInfo(const std::string& path) {
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        SceneFileInfo info;
        info.error = path + ": " + std::strerror(errno);
        return info;
    }
    std::uint8_t first[4] = {};
    std::size_t n = std::fread(first, 1, 4, file.Handle());
    std::rewind(file.Handle());
    Archive ar(file, Archive::Mode::Load);
    return ReadInfo(ar, file.GetLength() == UINT64_MAX ? 0 : file.GetLength(), FirstWord(first, n));
}

std::vector<std::string> SceneFileReferences(const SceneFileInfo& info) {
    std::vector<std::string> names;
    auto add = [&names](const std::string& name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    add(info.header.backgroundImage);
    for (const auto& rec : info.records) {
        add(rec.record.meshFile);
        add(rec.record.textureFile);
    }
    return names;
}

}  // namespace zv
