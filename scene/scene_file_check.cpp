#include "scene/scene_file_check.h"

#include <cstdint>

#include "scene/scene_format.h"

namespace zv {

namespace {

bool HasVersionWord(std::int32_t first) {
    return first == 2 || first == 3 || first == 4;
}

// The first word was read: the file has at least four bytes.
bool FirstWordRead(const SceneFileInfo& info) {
    return info.headerComplete || info.endOffset >= 4;
}

std::uint8_t Byte(std::int32_t word, int index) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(word) >> (8 * index));
}

// "xof ": every DirectX file starts so.
bool StartsLikeDirectX(std::int32_t first) {
    return Byte(first, 0) == 'x' && Byte(first, 1) == 'o' && Byte(first, 2) == 'f' && Byte(first, 3) == ' ';
}

// The two bytes that open a zlib stream, as a scene package does: deflate
// with a window of at most 32 KB, no preset dictionary, the check bits right.
bool StartsLikeZlib(std::int32_t first) {
    const unsigned cmf = Byte(first, 0), flg = Byte(first, 1);
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

// What makes a file without a version not a whole scene file; empty when it is one.
std::string WhyNotWholeLegacy(const SceneFileInfo& info) {
    const bool sizeKnown = info.size > 0;  // a pipe's size is not known
    if (!info.headerComplete)
        return "it ends early, at byte " + std::to_string(info.endOffset) + ", in the header";
    const std::int32_t count = info.header.objectCount;
    if (count < 0) return "its object count is " + std::to_string(count);
    if (sizeKnown && info.size >= info.recordsOffset &&
        static_cast<std::uint64_t>(count) >
            (info.size - info.recordsOffset) / MinSceneRecordSize(info.header.version))
        return "it announces " + std::to_string(count) + " objects, more than its " +
               std::to_string(info.size) + " bytes could hold";
    if (!info.complete)
        return "it ends early, at byte " + std::to_string(info.endOffset) + ", in object record " +
               std::to_string(info.records.size() + 1) + " of " + std::to_string(count);
    if (sizeKnown && info.endOffset != info.size)
        return "its header and " + std::to_string(count) + " object record(s) end at byte " +
               std::to_string(info.endOffset) + " of " + std::to_string(info.size);
    return {};
}

bool EndsInZvp(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".zvp";
}

}  // namespace

std::string NotASceneFile(const std::string& path, const SceneFileInfo& info) {
    // Too short for a first word: the caller says where it ends.
    if (!FirstWordRead(info)) return {};
    if (HasVersionWord(info.firstWord)) {
        if (info.headerComplete && info.header.objectCount < 0)
            return path + " is not a whole scene file: its object count is " +
                   std::to_string(info.header.objectCount);
        return {};
    }
    const std::string why = WhyNotWholeLegacy(info);
    if (why.empty()) return {};
    if (StartsLikeDirectX(info.firstWord)) return path + " is a DirectX mesh file, not a scene file";
    if (StartsLikeZlib(info.firstWord) || EndsInZvp(path))
        return path + " is a scene package, not a scene file (zvtool list " + path + " shows its files)";
    return path + " is not a scene file: read as one of the old form (no version), " + why;
}

bool PlainlyNotASceneFile(const SceneFileInfo& info) {
    if (!FirstWordRead(info)) return true;
    if (HasVersionWord(info.firstWord)) return false;
    if (!info.headerComplete) return true;
    const std::int32_t count = info.header.objectCount;
    if (count < 0) return true;
    // A count beyond what the bytes can hold, with not one record whole: a scene
    // cut short keeps the records before the cut.
    if (info.records.empty() && info.size > 0 && info.size >= info.recordsOffset &&
        static_cast<std::uint64_t>(count) >
            (info.size - info.recordsOffset) / MinSceneRecordSize(info.header.version))
        return true;
    return (StartsLikeDirectX(info.firstWord) || StartsLikeZlib(info.firstWord)) &&
           !WhyNotWholeLegacy(info).empty();
}

std::string WhereItEnds(const std::string& path, const SceneFileInfo& info) {
    const std::string where = info.headerComplete
                                  ? "in object record " + std::to_string(info.records.size() + 1) + " of " +
                                        std::to_string(info.header.objectCount)
                                  : "in the header";
    return path + " ends early, at byte " + std::to_string(info.endOffset) + ", " + where;
}

}  // namespace zv
