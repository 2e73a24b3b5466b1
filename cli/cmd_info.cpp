// zvtool info: the header and records of a scene file as stored, or with
// --load the document the editor would hold after opening it, as text or JSON.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/commands.h"
#include "cli/headless_scene.h"
#include "cli/scene_check.h"
#include "scene/scene_file_info.h"
#include "scene/scene_format.h"

namespace zv::cli {

namespace {

// One printed value. Null stands for an item the file's form does not store.
struct Colour {
    // A struct of its own keeps colours apart from the plain integers of Value, so that Format can
    // print them in hexadecimal.
    std::uint32_t value;
};
using Value = std::variant<std::monostate, std::int64_t, float, rm::Vector3, std::string, Colour>;

// The name is a pointer that is not owned: HeaderFields and RecordFields set it to string
// literals, which outlive every copy of a Field.
struct Field {
    const char* name;
    Value value;
};

// A stored item, or null when the form lacks it.
template <class T>
Value Stored(bool present, const T& v) {
    if (!present) return std::monostate{};
    // Integral types, bool among them, are widened to the one integer alternative of Value, so a
    // true flag prints as 1. Other types must be alternatives themselves, such as float or
    // rm::Vector3.
    if constexpr (std::is_integral_v<T>)
        return static_cast<std::int64_t>(v);
    else
        return v;
}

// The header's items, those its form lacks as null; with `everything` (the
// document of --load, which holds every value) none is null.
std::vector<Field> HeaderFields(const SceneHeader& h, bool everything) {
    // Two separate tests, because a file may have a version, and so the shadow plane, and still be
    // too old for the camera and rotation items.
    const bool versioned = everything || h.version != kLegacySceneVersion;
    const bool camera = everything || SceneVersionHasCamera(h.version);
    // The order here is the order of the output, and the names become the JSON keys. The list has
    // the same length for every form, since an item that is lacking is entered as null, not left
    // out.
    return {
        {"m_nFileVersion", static_cast<std::int64_t>(h.version)},
        {"backgroundColor", Colour{h.background}},
        {"m_vShadowPoint", Stored(versioned, h.shadowPoint)},
        {"m_vShadowNormal", Stored(versioned, h.shadowNormal)},
        {"m_bSceneRotation", Stored(camera, h.sceneRotation)},
        {"m_fRotationSpeed", Stored(camera, h.rotationSpeed)},
        {"cameraDir", Stored(camera, h.cameraDir)},
        {"cameraUp", Stored(camera, h.cameraUp)},
        {"m_strBackgroundImage", h.backgroundImage},
        {"m_nObjectCount", static_cast<std::int64_t>(h.objectCount)},
    };
}

// A record is judged by the version passed in, which the callers take from the header. With
// `everything` set the version has no effect. Only the shadow flag, motion and velocity can become
// null; the other items are printed for every form.
std::vector<Field> RecordFields(const SceneRecord& r, std::int32_t version, bool everything) {
    const bool shadow = everything || SceneVersionHasShadowFlag(version);
    const bool motion = everything || SceneVersionHasMotion(version);
    return {
        {"m_vPosition", r.position},
        {"m_szMeshFile", r.meshFile},
        {"m_szTextureFile", r.textureFile},
        {"orientDir", r.orientDir},
        {"orientUp", r.orientUp},
        {"m_color", Colour{r.color}},
        {"m_fScale", r.scale},
        {"m_fPower", r.power},
        {"m_fSpecularR", r.specularR},
        {"m_fSpecularG", r.specularG},
        {"m_fSpecularB", r.specularB},
        {"m_fEmissiveR", r.emissiveR},
        {"m_fEmissiveG", r.emissiveG},
        {"m_fEmissiveB", r.emissiveB},
        {"m_vWrapOrigin", r.wrapOrigin},
        {"m_vWrapUp", r.wrapUp},
        {"m_vWrapDir", r.wrapDir},
        {"m_fWrapOriginU", r.wrapOriginU},
        {"m_fWrapOriginV", r.wrapOriginV},
        {"m_fWrapScaleU", r.wrapScaleU},
        {"m_fWrapScaleV", r.wrapScaleV},
        {"m_bTransparent", static_cast<std::int64_t>(r.transparent)},
        {"m_bShadow", Stored(shadow, r.shadow)},
        {"m_nMotion", Stored(motion, r.motion)},
        {"m_fVelocity", Stored(motion, r.velocity)},
    };
}

// Stored names are bytes of the system's ANSI code page: bytes from 0x80 are
// written as the Latin-1 characters they read as, so the output stays ASCII.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    // The bytes must be read as unsigned: where char is signed, 0xE9 would be negative, match c <
    // 0x20 and format as FFFFFFE9 instead of 00E9.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// %.9g reads back as the same float; JSON has no NaN or infinity.
std::string Number(float f, bool json) {
    // In JSON such a float becomes null, the same as an item the form lacks; the text output keeps
    // the two apart.
    if (!std::isfinite(f)) return json ? "null" : (std::isnan(f) ? "nan" : (f > 0 ? "inf" : "-inf"));
    char buf[32];
    // Nine significant digits can show the rounding of the float: 0.1f prints as 0.100000001,
    // while 0.5f stays 0.5.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    return buf;
}

// std::visit picks the overload by the type held, so a type added to Value needs an operator()
// here as well. Strings go through Quoted in both outputs, so a line break inside a stored name
// cannot split a line of the text.
std::string Format(const Value& v, bool json) {
    struct Visitor {
        bool json;
        std::string operator()(std::monostate) const { return json ? "null" : "(not in this form)"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(float f) const { return Number(f, json); }
        std::string operator()(const rm::Vector3& v) const {
            if (json)
                return "[" + Number(v.x, true) + ", " + Number(v.y, true) + ", " + Number(v.z, true) + "]";
            return Number(v.x, false) + " " + Number(v.y, false) + " " + Number(v.z, false);
        }
        std::string operator()(const std::string& s) const { return Quoted(s); }
        std::string operator()(Colour c) const {
            // JSON has no hexadecimal numbers, so the colour is written in decimal: 0xFF000000
            // becomes 4278190080.
            if (json) return std::to_string(c.value);
            char buf[16];
            // The padding keeps all eight digits, so the top byte can be read off even when it is
            // zero: 255 prints as 0x000000FF.
            std::snprintf(buf, sizeof buf, "0x%08X", c.value);
            return buf;
        }
    };
    return std::visit(Visitor{json}, v);
}

// The offset is used by PrintText alone; the JSON output leaves it out.
struct ObjectOut {
    std::vector<Field> fields;
    long long offset = -1;  // of the record in the file; -1 when not from a file
};

// The whole text is built before anything is written, so running out of memory on the way leaves
// stdout empty instead of holding half an object. Field names go in without escaping and must
// therefore be plain identifiers.
void PrintJson(const std::vector<Field>& header, const std::vector<ObjectOut>& objects) {
    std::string out = "{\n";
    for (const Field& f : header)
        out += std::string("  \"") + f.name + "\": " + Format(f.value, true) + ",\n";
    // This key always follows the header's, which is why each header line can end in a comma.
    out += "  \"objects\": [";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The separator goes in front of every item but the first, because JSON allows no comma
        // after the last one. The fields below follow the same rule.
        out += i ? ",\n    {" : "\n    {";
        const auto& fields = objects[i].fields;
        for (std::size_t k = 0; k < fields.size(); ++k)
            out += std::string(k ? ",\n      \"" : "\n      \"") + fields[k].name +
                   "\": " + Format(fields[k].value, true);
        out += "\n    }";
    }
    // Without objects the bracket closes on the same line, giving "objects": [].
    out += objects.empty() ? "]\n}\n" : "\n  ]\n}\n";
    std::fputs(out.c_str(), stdout);
}

void PrintText(const std::string& title, const std::vector<Field>& header,
               const std::vector<ObjectOut>& objects) {
    std::printf("%s\n", title.c_str());
    // The width of 22 equals the two spaces and 20 columns used for object fields below, so all
    // values start in one column. Longer names are not cut; they only push their value to the
    // right.
    for (const Field& f : header) std::printf("%-22s %s\n", f.name, Format(f.value, false).c_str());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Zero would count as a real offset; only the default of -1 leaves the position out.
        // Objects are numbered from 1.
        if (objects[i].offset >= 0)
            std::printf("object %zu, at byte %lld\n", i + 1, objects[i].offset);
        else
            std::printf("object %zu\n", i + 1);
        for (const Field& f : objects[i].fields)
            std::printf("  %-20s %s\n", f.name, Format(f.value, false).c_str());
    }
}

void Print(bool json, const std::string& title, const std::vector<Field>& header,
           const std::vector<ObjectOut>& objects) {
    if (json)
        PrintJson(header, objects);
    else
        PrintText(title, header, objects);
    // The callers may go on to report an early end on stderr. Flushing first keeps that line after
    // the printed scene when both streams go to the same place.
    std::fflush(stdout);
}

// Works from ReadSceneFileInfo alone and needs no engine. What was read is printed first and the
// file's completeness is judged afterwards, so a file cut off in its third record still shows two
// before the command returns 1.
int InfoAsStored(const char* cmd, const std::string& path, bool json) {
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be examined counts as no folder
    // here, and the read below then reports why it does not open.
    if (std::filesystem::is_directory(path, ec))
        return Fail(cmd, "cannot open " + path + ": a folder, not a scene file");
    const SceneFileInfo info = ReadSceneFileInfo(path);
    if (!info.opened) return Fail(cmd, "cannot open " + info.error);
    if (const std::string why = NotASceneFile(path, info); !why.empty()) return Fail(cmd, why);
    if (info.headerComplete) {
        std::vector<ObjectOut> objects;
        // The records are formatted by the header's version, with false so that items this form
        // lacks come out as null.
        for (const SceneRecordInfo& rec : info.records)
            objects.push_back(
                {RecordFields(rec.record, info.header.version, false), static_cast<long long>(rec.offset)});
        const std::string title =
            path + ": " + std::to_string(info.size) + " bytes, " +
            (info.header.version == kLegacySceneVersion ? std::string("legacy form (no version)")
                                                        : "version " + std::to_string(info.header.version));
        Print(json, title, HeaderFields(info.header, false), objects);
    }
    if (info.complete) return 0;
    return Fail(cmd, WhereItEnds(path, info));
}

// Rebuilds a SceneHeader and records from the live scene and passes them to the same printing code
// as the stored form, so both outputs have the same keys.
int InfoLoaded(const char* cmd, const std::string& path, bool json) {
    // Checked before the engine and device are made, so a refused file costs no set-up.
    if (const std::string why = NotLoadable(path); !why.empty()) return Fail(cmd, why);
    HeadlessScene view(cmd);
    std::string error;
    // Nothing is drawn here, so a picture of one pixel is enough; the set-up is still needed,
    // because it makes the document that ReadScene fills.
    if (!view.SetUp(1, 1, &error)) return Fail(cmd, error);
    const SceneReadResult read = view.ReadScene(path);
    if (read.status == SceneReadStatus::CannotOpen) return Fail(cmd, "cannot open " + read.message);

    SceneContext& ctx = view.Context();
    SceneDocument& doc = view.Document();
    SceneHeader h;
    h.version = doc.m_nFileVersion;
    // The background and, below, the camera's orientation are asked of the scene objects rather
    // than the document, so they show what is in force after loading.
    h.background = ctx.m_pScene->GetSceneBackground();
    h.shadowPoint = doc.m_vShadowPoint;
    h.shadowNormal = doc.m_vShadowNormal;
    h.sceneRotation = doc.m_bSceneRotation;
    h.rotationSpeed = doc.m_fRotationSpeed;
    ctx.m_pPivot->GetOrientation(ctx.m_pScene.get(), h.cameraDir, h.cameraUp);
    h.backgroundImage = doc.m_strBackgroundImage;
    h.objectCount = doc.m_nObjectCount;
    std::vector<ObjectOut> objects;
    // The offset keeps its default of -1, since these records are made from loaded objects and
    // have no place in a file.
    for (const auto& object : doc.m_objects)
        objects.push_back({RecordFields(object->MakeRecord(), h.version, true)});
    Print(json, path + ": as loaded", HeaderFields(h, true), objects);
    // An early end is reported only after printing, and gives status 1 although the output holds
    // what was loaded.
    if (read.status == SceneReadStatus::EndOfFile) return Fail(cmd, read.message);
    return 0;
}

}  // namespace

int RunInfo(int argc, char** argv) {
    const char* cmd = "info";
    if (WantsHelp(argc, argv)) {
        std::printf(
            "usage: zvtool info SCENE.zvw [--json] [--load]\n"
            "Prints the header and every object record of a scene file as stored, without\n"
            "loading anything: as text, or with --json as one JSON object whose keys are\n"
            "the field names (the header's, then \"objects\", an array of the records).\n"
            "Vectors are [x, y, z], colours 0xAARRGGBB numbers, floats as many digits as\n"
            "read back the same; NaN and infinities are null. Names are JSON strings of\n"
            "their Latin-1 reading. Every key is always there: an item the file's form\n"
            "does not store (the camera and rotation before version 3, the shadow plane\n"
            "and the shadow flag in the legacy form, motion and velocity before version 3)\n"
            "is null. With --load the scene is read as the editor opens it (meshes and\n"
            "textures from the scene's folder; an object whose mesh does not load is left\n"
            "out with a message) and the resulting scene is printed the same way, every\n"
            "value filled in. A file that ends early prints what was read, says where it\n"
            "ended on stderr and exits with status 1. A file that is not a scene file (a\n"
            "mesh, a package, one without a version that does not read as a whole scene)\n"
            "prints nothing and exits with status 1.\n");
        return 0;
    }
    // An empty string means "not given yet", so an empty argument ends in the same message as a
    // missing one.
    std::string scene;
    bool json = false, load = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--load") {
            load = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A single "-" is too short for this test and is taken as a file name. Status 2 marks
            // a bad command line, as against 1 for work that failed.
            return Fail(cmd, "unknown option " + arg + " (zvtool info --help)", 2);
        } else if (scene.empty()) {
            scene = arg;
        } else {
            return Fail(cmd, "expects one scene file (zvtool info --help)", 2);
        }
    }
    if (scene.empty()) return Fail(cmd, "expects a scene file (zvtool info --help)", 2);
    // Covers reading as well as building the output, so running out of memory in either form ends
    // in an error line and status 1.
    try {
        return load ? InfoLoaded(cmd, scene, json) : InfoAsStored(cmd, scene, json);
    } catch (const std::bad_alloc&) {
        return Fail(cmd, "out of memory reading " + scene);
    }
}

}  // namespace zv::cli
