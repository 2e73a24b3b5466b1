// A scene as the editor shows it right after opening a scene file, without a
// window: zvtool's render, gif and info --load build it here.
//
// Set-up order as in the editor: the engine, the scene frame and the pivot,
// a device of the requested size with the view's settings (Gouraud lit solid,
// 256 shades, 64 texture colours, 256 texture shades, dither off: a 32-bit
// display), then the standard lights, the camera 50 units in front of the
// pivot, the viewport and the white background. ReadScene then reads the file
// the way the editor's Open leaves things: the current directory moved into
// the scene's folder while it reads, so meshes, textures and the background
// image are found beside the scene; the old directory is back afterwards.
// Objects whose mesh does not load are dropped, their message on stderr as
// "zvtool CMD: SCENE: text" on one line (cli/scene_check.h, OneLine).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "scene/message_sink.h"
#include "scene/scene_context.h"
#include "scene/scene_document.h"
#include "scene/scene_file.h"

namespace zv::cli {

// The largest width and height the commands accept for a rendered picture.
inline constexpr int kMaxPictureSide = 8192;

// Parses "WxH" (decimal digits only, each side 1 to kMaxPictureSide).
bool ParseSize(const std::string& text, int& width, int& height);

class HeadlessScene {
  public:
    // command names the tool's command in the messages on stderr.
    explicit HeadlessScene(std::string command) : m_sink(std::move(command)) {}
    HeadlessScene(const HeadlessScene&) = delete;
    HeadlessScene& operator=(const HeadlessScene&) = delete;

    // Builds engine, frames, device and the standard scene. False with the
    // reason in *error.
    bool SetUp(int width, int height, std::string* error);

    // Reads the scene file into the (empty) document. The status tells a file
    // that could not be opened, or one that ended early (what was read stays).
    SceneReadResult ReadScene(const std::string& path);

    // Clears the viewport and renders the scene into the device.
    bool Render();

    SceneContext& Context() { return m_context; }
    SceneDocument& Document() { return *m_pDocument; }
    rm::Device& Device() { return *m_context.m_pDevice; }

  private:
    // Says which command and scene a message of the core is about.
    class Messages : public MessageSink {
      public:
        explicit Messages(std::string command) : m_command(std::move(command)) {}
        void ShowMessage(const std::string& text) override;
        std::string m_command, m_scene;
    };

    Messages m_sink;
    SceneContext m_context;
    std::unique_ptr<SceneDocument> m_pDocument;
};

}  // namespace zv::cli
