/*
 * Reads and writes the header and the object record field by field; the order of the calls is the
 * file layout itself. ReadSceneHeader settles the version, which the caller passes on to
 * ReadSceneRecord for each record that follows. Writing knows a single form that holds every
 * field. Values are passed through unchecked, and the archive's end-of-file exception leaves these
 * functions uncaught for the caller to handle.
 */
#include "scene/scene_format.h"

namespace zv {

namespace {

// A statement for each component fixes the order x, y, z; as arguments of one function call the
// reads could run in any order.
rm::Vector3 ReadVector(Archive& ar) {
    rm::Vector3 v;
    v.x = ar.ReadFloat();
    v.y = ar.ReadFloat();
    v.z = ar.ReadFloat();
    return v;
}

void WriteVector(Archive& ar, const rm::Vector3& v) {
    ar.WriteFloat(v.x);
    ar.WriteFloat(v.y);
    ar.WriteFloat(v.z);
}

}  // namespace

SceneHeader ReadSceneHeader(Archive& ar) {
    return ReadSceneHeader(ar, ar.ReadInt32());
}

SceneHeader ReadSceneHeader(Archive& ar, std::int32_t first) {
    SceneHeader h;
    if (first == 2 || first == 3 || first == 4) {
        h.version = first;
        h.background = ar.ReadUInt32();
        h.shadowPoint = ReadVector(ar);
        h.shadowNormal = ReadVector(ar);
        if (SceneVersionHasCamera(h.version)) {
            h.sceneRotation = ar.ReadInt32();
            h.rotationSpeed = ar.ReadFloat();
            h.cameraDir = ReadVector(ar);
            h.cameraUp = ReadVector(ar);
        }
    } else {
        h.version = kLegacySceneVersion;
        // The cast keeps the bits, so a first word of -1 is the colour 0xFFFFFFFF.
        h.background = static_cast<std::uint32_t>(first);
    }
    h.backgroundImage = ar.ReadString();
    // The count is returned as stored and may be negative or larger than the file can hold.
    h.objectCount = ar.ReadInt32();
    return h;
}

void WriteSceneHeader(Archive& ar, const SceneHeader& h) {
    // The constant is written because the fields below have the version 4 shape whatever form h
    // was read from.
    ar.WriteInt32(kSceneWriteVersion);
    ar.WriteUInt32(h.background);
    WriteVector(ar, h.shadowPoint);
    WriteVector(ar, h.shadowNormal);
    ar.WriteInt32(h.sceneRotation);
    ar.WriteFloat(h.rotationSpeed);
    WriteVector(ar, h.cameraDir);
    WriteVector(ar, h.cameraUp);
    ar.WriteString(h.backgroundImage);
    // The caller must follow this with exactly objectCount calls of WriteSceneRecord, as a reader
    // relies on the number.
    ar.WriteInt32(h.objectCount);
}

SceneRecord ReadSceneRecord(Archive& ar, std::int32_t version) {
    SceneRecord r;
    r.position = ReadVector(ar);
    r.meshFile = ar.ReadString();
    r.textureFile = ar.ReadString();
    r.orientDir = ReadVector(ar);
    r.orientUp = ReadVector(ar);
    r.color = ar.ReadUInt32();
    r.scale = ar.ReadFloat();
    r.power = ar.ReadFloat();
    r.specularB = ar.ReadFloat();
    r.specularG = ar.ReadFloat();
    r.specularR = ar.ReadFloat();
    r.emissiveB = ar.ReadFloat();
    r.emissiveG = ar.ReadFloat();
    r.emissiveR = ar.ReadFloat();
    r.wrapOrigin = ReadVector(ar);
    r.wrapUp = ReadVector(ar);
    r.wrapDir = ReadVector(ar);
    r.wrapOriginU = ar.ReadFloat();
    r.wrapOriginV = ar.ReadFloat();
    r.wrapScaleU = ar.ReadFloat();
    r.wrapScaleV = ar.ReadFloat();
    r.transparent = ar.ReadInt32();
    // The legacy version -1 fails both tests, version 2 passes the first only, and 3 and 4 pass
    // both. With both names empty that makes 130, 134 and 142 bytes, the figures
    // MinSceneRecordSize gives, so a field added here must be counted there too.
    if (SceneVersionHasShadowFlag(version)) r.shadow = ar.ReadInt32();
    if (SceneVersionHasMotion(version)) {
        r.motion = ar.ReadInt32();
        r.velocity = ar.ReadFloat();
    }
    return r;
}

// Must keep the field order of ReadSceneRecord. Fields that an older form lacked are written with
// the initial values they kept on reading.
void WriteSceneRecord(Archive& ar, const SceneRecord& r) {
    WriteVector(ar, r.position);
    ar.WriteString(r.meshFile);
    ar.WriteString(r.textureFile);
    WriteVector(ar, r.orientDir);
    WriteVector(ar, r.orientUp);
    ar.WriteUInt32(r.color);
    ar.WriteFloat(r.scale);
    ar.WriteFloat(r.power);
    ar.WriteFloat(r.specularB);
    ar.WriteFloat(r.specularG);
    ar.WriteFloat(r.specularR);
    ar.WriteFloat(r.emissiveB);
    ar.WriteFloat(r.emissiveG);
    ar.WriteFloat(r.emissiveR);
    WriteVector(ar, r.wrapOrigin);
    WriteVector(ar, r.wrapUp);
    WriteVector(ar, r.wrapDir);
    ar.WriteFloat(r.wrapOriginU);
    ar.WriteFloat(r.wrapOriginV);
    ar.WriteFloat(r.wrapScaleU);
    ar.WriteFloat(r.wrapScaleV);
    ar.WriteInt32(r.transparent);
    ar.WriteInt32(r.shadow);
    ar.WriteInt32(r.motion);
    ar.WriteFloat(r.velocity);
}

}  // namespace zv
