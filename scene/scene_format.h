// The scene file (".zvw") layout, declared once: the header and the object
// record as plain values, with the code that reads and writes them through an
// Archive (archive.h has the encodings). Nothing here touches the engine; the
// document and the visual objects apply these values, zvtool prints them.
//
// Header of version 4 (version 3 is the same):
//   int32 version, uint32 background (0xAARRGGBB), 3 floats shadow point,
//   3 floats shadow normal, int32 scene rotation, float rotation speed,
//   3 floats camera direction, 3 floats camera up, string background image,
//   int32 object count, then that many records.
// Version 2 has no rotation and no camera. The legacy form has no version: its
// first int32 (anything but 2, 3 or 4) is the background colour, and the
// background image, the count and the records follow at once.
//
// Record: 3 floats position, string mesh file, string texture file, 3 floats
// direction, 3 floats up, uint32 colour, float scale, float power, specular B G
// R, emissive B G R, wrap origin, up and direction (3 floats each), wrap origin
// u v, wrap scale u v, int32 transparent; then int32 shadow (not legacy), int32
// motion and float velocity (versions 3 and 4). Values a form lacks keep the
// object's initial values.
#pragma once

#include <cstdint>
#include <string>

#include "engine/rm_math.h"
#include "scene/archive.h"

namespace zv {

inline constexpr std::int32_t kSceneWriteVersion = 4;
inline constexpr std::int32_t kLegacySceneVersion = -1;

struct SceneHeader {
    std::int32_t version = kSceneWriteVersion;  // 2, 3, 4 or kLegacySceneVersion
    std::uint32_t background = 0xFFFFFFFF;
    rm::Vector3 shadowPoint{0.0f, -15.0f, 0.0f};
    rm::Vector3 shadowNormal{0.0f, 1.0f, 0.0f};
    std::int32_t sceneRotation = 1;                                       // versions 3 and 4
    float rotationSpeed = 0.02f;                                          // versions 3 and 4
    rm::Vector3 cameraDir{0.0f, 0.0f, 1.0f}, cameraUp{0.0f, 1.0f, 0.0f};  // versions 3 and 4
    std::string backgroundImage;
    std::int32_t objectCount = 0;
};

struct SceneRecord {
    rm::Vector3 position;
    std::string meshFile, textureFile;
    rm::Vector3 orientDir{0.0f, 0.0f, 1.0f}, orientUp{0.0f, 1.0f, 0.0f};
    std::uint32_t color = 0;
    float scale = 1.0f;
    float power = 5.0f;
    float specularB = 1.0f, specularG = 1.0f, specularR = 1.0f;
    float emissiveB = 0.0f, emissiveG = 0.0f, emissiveR = 0.0f;
    rm::Vector3 wrapOrigin{0.0f, 0.0f, 0.0f}, wrapUp{0.0f, 1.0f, 0.0f}, wrapDir{0.0f, 0.0f, 1.0f};
    float wrapOriginU = 0.5f, wrapOriginV = 0.5f;
    float wrapScaleU = 1.0f, wrapScaleV = 1.0f;
    std::int32_t transparent = 0;
    std::int32_t shadow = 1;  // not in the legacy form
    std::int32_t motion = 0;  // versions 3 and 4
    float velocity = 0.01f;   // versions 3 and 4
};

inline bool SceneVersionHasShadowFlag(std::int32_t version) {
    return version != kLegacySceneVersion;
}
inline bool SceneVersionHasMotion(std::int32_t version) {
    return version >= 3;
}
inline bool SceneVersionHasCamera(std::int32_t version) {
    return version >= 3;
}
// The bytes of the smallest record of a file of the given version (both names
// empty): what a file must hold after its header for each object it announces.
inline std::uint64_t MinSceneRecordSize(std::int32_t version) {
    return 2 +
           4 * (32 + (SceneVersionHasShadowFlag(version) ? 1 : 0) + (SceneVersionHasMotion(version) ? 2 : 0));
}

// Reads the header up to and including the object count. The first int32 tells
// the form; for the legacy form it is the background colour.
SceneHeader ReadSceneHeader(Archive& ar);
// The same when the first int32 has been read already.
SceneHeader ReadSceneHeader(Archive& ar, std::int32_t first);
// Writes a version 4 header (header.version is not looked at).
void WriteSceneHeader(Archive& ar, const SceneHeader& header);

// Reads one record of a file of the given version.
SceneRecord ReadSceneRecord(Archive& ar, std::int32_t version);
// Writes a version 4 record: every item.
void WriteSceneRecord(Archive& ar, const SceneRecord& record);

}  // namespace zv
