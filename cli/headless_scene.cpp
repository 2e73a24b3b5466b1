/*
 * Loads and draws a scene without a window, for commands that need the loaded document or a
 * picture. SetUp comes first: it makes the engine, device, scene root and standard scene in the
 * shared context, and then the document. ReadScene fills that document from inside the scene's
 * folder, and Render draws the context's scene through its viewport. Messages raised on the way go
 * to stderr with the command and scene path in front.
 */
#include "cli/headless_scene.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/scene_check.h"
#include "scene/standard_scene.h"

namespace zv::cli {

namespace {

bool ParseSide(const char* first, const char* last, int& value) {
    if (first == last) return false;
    // std::from_chars would accept a minus sign, so everything but digits is refused first. Too
    // large a number, such as 99999999999, passes this loop and fails on the error code below.
    for (const char* p = first; p != last; ++p)
        if (*p < '0' || *p > '9') return false;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && value >= 1 && value <= kMaxPictureSide;
}

// Moves the current directory for the lifetime of the guard and moves it back.
class DirectoryGuard {
  public:
    explicit DirectoryGuard(const std::filesystem::path& folder) {
        // An empty folder means the scene is in the current directory: nothing moves and Error()
        // stays clear.
        if (folder.empty()) return;
        m_old = std::filesystem::current_path(m_error);
        if (m_error) return;
        std::filesystem::current_path(folder, m_error);
        m_moved = !m_error;
    }
    ~DirectoryGuard() {
        std::error_code ignored;
        // Moves back only if the constructor moved, and with an error code, because a destructor
        // must not throw.
        if (m_moved) std::filesystem::current_path(m_old, ignored);
    }
    DirectoryGuard(const DirectoryGuard&) = delete;
    DirectoryGuard& operator=(const DirectoryGuard&) = delete;

    const std::error_code& Error() const { return m_error; }

  private:
    std::filesystem::path m_old;
    std::error_code m_error;
    bool m_moved = false;
};

}  // namespace

bool ParseSize(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    const char* s = text.data();
    // Splits at the first x: 640x480 gives 640 and 480, while 640x480x2 fails on "480x2". Width
    // may already be changed when the result is false.
    return ParseSide(s, s + x, width) && ParseSide(s + x + 1, s + text.size(), height);
}

void HeadlessScene::Messages::ShowMessage(const std::string& text) {
    std::fprintf(stderr, "zvtool %s: %s: %s\n", m_command.c_str(), m_scene.c_str(), OneLine(text).c_str());
}

bool HeadlessScene::SetUp(int width, int height, std::string* error) {
    auto fail = [error](const char* what) {
        if (error) *error = what;
        return false;
    };
    m_context.m_pMessages = &m_sink;
    m_context.m_pD3DRM = rm::Engine::Create();
    if (!m_context.m_pD3DRM) return fail("the engine could not be made");
    rm::Engine& engine = *m_context.m_pD3DRM;

    auto device = engine.CreateDevice(width, height);
    if (!device) return fail("the drawing device could not be made");
    device->SetQuality(rm::kRenderGouraud);
    device->SetShades(256);
    engine.SetDefaultTextureColors(64);
    engine.SetDefaultTextureShades(256);
    device->SetDither(false);

    if (!CreateSceneRoot(m_context)) return fail("the scene frame could not be made");
    if (!SetUpStandardScene(m_context, device))
        return fail("the lights, camera or viewport could not be made");
    // Made last, as it is built on the context the steps above have filled.
    m_pDocument = std::make_unique<SceneDocument>(m_context);
    return true;
}

SceneReadResult HeadlessScene::ReadScene(const std::string& path) {
    m_sink.m_scene = path;
    const std::filesystem::path scene(path);
    std::error_code ec;
    if (std::filesystem::is_directory(scene, ec)) {
        SceneReadResult result;
        result.status = SceneReadStatus::CannotOpen;
        result.message = path + ": a folder, not a scene file";
        return result;
    }
    DirectoryGuard here(scene.parent_path());
    if (here.Error()) {
        SceneReadResult result;
        result.status = SceneReadStatus::CannotOpen;
        result.message = path + ": cannot enter its folder: " + here.Error().message();
        return result;
    }
    // After the move only the file name is right: a/b.zvw looked up from inside a would mean
    // a/a/b.zvw. The guard moves back once the read has returned.
    return ReadSceneFile(*m_pDocument, scene.has_parent_path() ? scene.filename().string() : path);
}

bool HeadlessScene::Render() {
    rm::Viewport* viewport = m_context.m_pViewport.get();
    if (!viewport || !m_context.m_pScene) return false;
    return viewport->Clear() && viewport->Render(*m_context.m_pScene);
}

}  // namespace zv::cli
