// make_demo_scene: writes the demo scene file demo.zvw into the demo folder,
// from the meshes and textures already there, with the scene core's own
// writer. Objects name their files by bare name, as the editor stores them.
//
//   make_demo_scene <examples/demo folder>
//
// The output is deterministic, so the committed file can be regenerated and
// compared.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "scene/message_sink.h"
#include "scene/scene_document.h"
#include "scene/scene_file.h"
#include "scene/standard_scene.h"
#include "scene/visual_object.h"

namespace {

struct DemoObject {
    const char* mesh;
    const char* texture;  // empty for the mesh's own colours
    float x, y, z;
    float scale;
    zv::MotionType motion;
    float velocity;
    std::int32_t wrapType;
};

// A ring of shapes round a knot, each with its own motion.
const DemoObject kObjects[] = {
    {"knot.x", "marble.bmp", 0.0f, 2.0f, 0.0f, 1.3f, zv::kMotionSpinY, 0.02f, 2},
    {"torus.x", "wood.bmp", -13.0f, 5.0f, 2.0f, 2.2f, zv::kMotionSpinX, 0.03f, 1},
    {"sphere.x", "checker.bmp", 13.0f, 5.0f, 2.0f, 2.5f, zv::kMotionDriftRight, 0.005f, 2},
    {"cube.x", "wood.bmp", -9.0f, -8.0f, -4.0f, 2.5f, zv::kMotionCrazySpin, 0.01f, 0},
    {"cone.x", "", 9.0f, -8.0f, -4.0f, 2.5f, zv::kMotionSpinZ, 0.04f, 0},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_scene <examples/demo folder>\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "make_demo_scene: cannot enter %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }

    zv::StderrMessageSink messages;
    zv::SceneContext context;
    context.m_pMessages = &messages;
    if (!zv::CreateSceneRoot(context) ||
        !zv::SetUpStandardScene(context, context.m_pD3DRM->CreateDevice(64, 64))) {
        std::fprintf(stderr, "make_demo_scene: the engine could not set up a scene\n");
        return 1;
    }
    zv::SceneDocument document(context);
    const rm::Frame* scene = context.m_pScene.get();

    for (const DemoObject& d : kObjects) {
        auto object = std::make_unique<zv::CVisualObject>(context);
        if (!object->Load(d.mesh, "")) {
            std::fprintf(stderr, "make_demo_scene: %s: %s\n", d.mesh, object->m_szError.c_str());
            return 1;
        }
        object->m_nWrapType = d.wrapType;
        if (*d.texture && !object->LoadTexture(d.texture)) {
            std::fprintf(stderr, "make_demo_scene: %s: %s\n", d.texture, object->m_szError.c_str());
            return 1;
        }
        object->SetPosition(scene, d.x, d.y, d.z);
        object->SetScale(d.scale);
        object->m_nMotion = d.motion;
        object->m_fVelocity = d.velocity;
        document.AddObject(std::move(object));
    }

    context.m_pScene->SetSceneBackgroundRGB(0.1f, 0.1f, 0.3f);
    if (!zv::ShowBackgroundImage(context, "sky.bmp")) {
        std::fprintf(stderr, "make_demo_scene: sky.bmp cannot be loaded\n");
        return 1;
    }
    document.m_strBackgroundImage = "sky.bmp";
    document.m_bSceneRotation = 1;
    document.m_fRotationSpeed = 0.01f;
    // A view from a little above the scene.
    context.m_pPivot->SetOrientation(scene, {0.0f, -0.25f, 1.0f}, {0.0f, 1.0f, 0.0f});

    std::string why;
    if (!zv::WriteSceneFile(document, "demo.zvw", &why)) {
        std::fprintf(stderr, "make_demo_scene: demo.zvw: %s\n", why.c_str());
        return 1;
    }
    std::printf("wrote %s/demo.zvw with %d objects\n", argv[1], document.m_nObjectCount);
    return 0;
}
