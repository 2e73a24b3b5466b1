// render_bench: frames per second of the software rasterizer.
//
//   render_bench                      the standard scenarios (below)
//   render_bench --mesh FILE [--size WxH] [--frames N] [--threads T]
//   ... [--save FOLDER]               also writes the last frame of each run as PNG
//   ... [--only S1|S2|S3|S4|S5|Clear] just one of the standard scenarios
//   ... [--cold]                      the caches emptied before every timed frame
//
// Standard scenarios, each with 1, 2, 4 and 8 threads and every hardware thread:
//   S1  one textured Gouraud-lit trefoil knot (5376 triangles) at 640x480
//   S2  the same at 1920x1080
//   S3  ten of them with shadows over a background image at 1920x1080
//   S4  a large model at 1920x1080: Debian's assimp-testmodels 2CylinderEngine
//       (121 k triangles) when installed, else a knot of as many triangles
//       from our generator
//   S5  a small model at 640x480: Debian's assimp-testmodels BCN_Epileptic.X
//       (5126 triangles), when installed
//   and Viewport::Clear alone at 1920x1080 (colour and image).
// A frame is Clear + Render + Update, with the objects turning between frames.
// Clear alone is timed after a frame drawn all over, so that it clears every
// pixel (it skips the tiles it knows still clear).
//
// A small machine, as far as one can be played on a large one: two cores, and
// with --cold frame buffers that are out of the cache at the start of every
// frame, as when the last-level cache is smaller than their 16.6 MB:
//   taskset -c 0,1 render_bench --threads 2 --cold
//
// Mesa's software renderer drawing the same frames, for comparison:
// bench/llvmpipe_bench runs render_bench --mesh beside bench/gl_yardstick.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "examples/tools/shapes.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string mesh;
    int width = 1920, height = 1080;
    int frames = 0;   // 0: as many as fit in about a second
    int threads = 0;  // 0: every hardware thread
    std::string save;
    std::string only;  // run just this scenario: S1 to S5 or Clear
};

// With --cold every timed frame starts with the frame buffers out of the
// caches, as on a small machine whose last-level cache cannot hold them
// (1920x1080 colour and depth are 16.6 MB). Writing a buffer well beyond the
// largest last-level cache pushes everything else out.
void EvictCaches() {
    static std::vector<std::uint64_t> junk(std::size_t{128} << 17);  // 128 MiB
    static std::uint64_t pass = 0;
    ++pass;
    for (std::size_t i = 0; i < junk.size(); i += 8) junk[i] = pass;
}
bool g_cold = false;  // --cold: evict the caches before every timed frame

std::shared_ptr<rm::Texture> MakeTexture(int w, int h, bool sky) {
    std::vector<std::uint32_t> px(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t r, g, b;
            if (sky) {  // rows bottom first: bright at the horizon, deep blue on top
                const float t = static_cast<float>(y) / static_cast<float>(h - 1);
                r = static_cast<std::uint32_t>(200 - 170 * t);
                g = static_cast<std::uint32_t>(220 - 150 * t);
                b = static_cast<std::uint32_t>(250 - 90 * t);
            } else {
                const bool check = ((x / 16) + (y / 16)) % 2 != 0;
                const std::uint32_t v = static_cast<std::uint32_t>((x ^ y) & 63);
                r = check ? 230 - v : 60 + v;
                g = check ? 190 - v : 90 + v;
                b = check ? 120 : 170 + v;
            }
            px[static_cast<size_t>(y * w + x)] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return std::make_shared<rm::Texture>(w, h, std::move(px));
}

std::shared_ptr<rm::MeshBuilder> MakeKnot(const std::shared_ptr<rm::Texture>& texture,
                                          const zv::shapes::Shape& shape = zv::shapes::TrefoilKnot()) {
    auto mesh = std::make_shared<rm::MeshBuilder>();
    for (size_t i = 0; i < shape.positions.size(); ++i) {
        rm::MeshVertex v;
        v.position = {shape.positions[i].x, shape.positions[i].y, shape.positions[i].z};
        v.normal = {shape.normals[i].x, shape.normals[i].y, shape.normals[i].z};
        v.u = shape.uvs[i][0] * 4.0f;
        v.v = 1.0f - shape.uvs[i][1];
        mesh->AddVertex(v);
    }
    for (const auto& f : shape.faces) mesh->AddFace(std::span<const std::uint32_t>(f.data(), f.size()));
    mesh->SetTexture(texture);
    auto material = std::make_shared<rm::Material>(5.0f);
    material->SetSpecular(0.6f, 0.6f, 0.6f);
    mesh->SetMaterial(material);
    mesh->SetColorRGB(1.0f, 0.9f, 0.7f);
    return mesh;
}

struct Scene {
    std::shared_ptr<rm::Engine> engine = rm::Engine::Create();
    std::shared_ptr<rm::Device> device;
    std::shared_ptr<rm::Frame> root, camera;
    std::shared_ptr<rm::Viewport> viewport;
    std::vector<std::shared_ptr<rm::Frame>> objects;
    std::size_t triangles = 0;

    Scene(int w, int h, int threads) {
        device = engine->CreateDevice(w, h);
        if (!device) {
            std::fprintf(stderr, "render_bench: cannot make a %dx%d device\n", w, h);
            std::exit(2);
        }
        device->SetThreadCount(threads);
        device->SetQuality(rm::kRenderGouraud);
        root = engine->CreateFrame(nullptr);
        root->SetSceneBackgroundRGB(0.2f, 0.2f, 0.25f);
        camera = engine->CreateFrame(root);
        viewport = engine->CreateViewport(device, camera, 0, 0, w, h);
    }
    std::shared_ptr<rm::Light> AddLights() {
        auto frame = engine->CreateFrame(root);
        frame->SetOrientation(nullptr, {0.4f, -1.0f, 0.6f}, {0, 0, 1});
        auto sun = engine->CreateLightRGB(rm::LightType::Directional, 1, 1, 1);
        frame->AddLight(sun);
        frame->AddLight(engine->CreateLightRGB(rm::LightType::Ambient, 0.35f, 0.35f, 0.35f));
        return sun;
    }
    void Frame() {
        for (auto& o : objects) o->AddRotation(rm::CombineType::Before, 0.3f, 1.0f, 0.2f, 0.02f);
        viewport->Clear();
        viewport->Render(*root);
        device->Update();
    }
};

int ResolveThreads(int t) {
    return t > 0 ? t : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Median milliseconds per call of fn, after a few calls to warm up. The median
// keeps the figure steady on a machine that is busy with other work.
template <typename Fn>
double TimePerCall(int frames, Fn fn) {
    for (int i = 0; i < 5; ++i) fn();
    std::vector<double> times;
    double elapsed = 0;  // of the timed calls alone
    do {
        if (g_cold) EvictCaches();
        const auto t0 = Clock::now();
        fn();
        const auto t1 = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        elapsed += times.back();
    } while (frames > 0 ? static_cast<int>(times.size()) < frames : (elapsed < 1000.0 || times.size() < 20));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Save(const Options& opt, const rm::Device& device, const std::string& name) {
    if (opt.save.empty()) return;
    const int w = device.GetWidth(), h = device.GetHeight();
    std::vector<unsigned char> rgb(static_cast<size_t>(w * h * 3));
    for (int i = 0; i < w * h; ++i) {
        const std::uint32_t p = device.Framebuffer()[i];
        rgb[static_cast<size_t>(i * 3)] = static_cast<unsigned char>(p >> 16);
        rgb[static_cast<size_t>(i * 3 + 1)] = static_cast<unsigned char>(p >> 8);
        rgb[static_cast<size_t>(i * 3 + 2)] = static_cast<unsigned char>(p);
    }
    const std::string path = opt.save + "/" + name + ".png";
    if (!stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3))
        std::fprintf(stderr, "render_bench: cannot write %s\n", path.c_str());
}

void Report(const char* name, int w, int h, int threads, std::size_t triangles, double ms) {
    std::printf("%-34s %5dx%-5d %3d thr %8zu tris %8.2f ms %8.1f fps\n", name, w, h, threads, triangles, ms,
                1000.0 / ms);
    std::fflush(stdout);
}

double RunKnots(const Options& opt, const char* label, int w, int h, int threads, int count, bool shadows) {
    Scene s(w, h, threads);
    auto sun = s.AddLights();
    auto texture = MakeTexture(128, 128, false);
    if (count == 1) {
        s.camera->SetPosition(nullptr, 0, 0, -11);
        auto frame = s.engine->CreateFrame(s.root);
        frame->AddVisual(MakeKnot(texture));
        s.objects.push_back(frame);
        s.triangles = 5376;
    } else {
        s.root->SetSceneBackgroundImage(MakeTexture(256, 128, true));
        s.camera->SetPosition(nullptr, 0, 6, -26);
        s.camera->SetOrientation(nullptr, {0, -0.3f, 1}, {0, 1, 0});
        for (int i = 0; i < count; ++i) {
            auto frame = s.engine->CreateFrame(s.root);
            frame->SetPosition(nullptr, static_cast<float>(i % 5) * 7.0f - 14.0f,
                               static_cast<float>(i / 5) * 6.5f - 1.0f, static_cast<float>(i / 5) * 6.0f);
            auto mesh = MakeKnot(texture);
            frame->AddVisual(mesh);
            if (shadows) frame->AddVisual(s.engine->CreateShadow(mesh, sun, 0, -6, 0, 0, 1, 0));
            s.objects.push_back(frame);
            s.triangles += 5376 * (shadows ? 2 : 1);
        }
    }
    const double ms = TimePerCall(opt.frames, [&] { s.Frame(); });
    Report(label, w, h, threads, s.triangles, ms);
    char name[64];
    std::snprintf(name, sizeof name, "%s_%dthr", label, threads);
    for (char* c = name; *c; ++c)
        if (*c == ' ') *c = '_';
    Save(opt, *s.device, name);
    return ms;
}

double RunClear(const Options& opt, int threads, bool image) {
    Scene s(1920, 1080, threads);
    if (image) s.root->SetSceneBackgroundImage(MakeTexture(256, 128, true));
    // Update finishes the clear that a render would otherwise do tile by tile.
    // Asking for the writable frame buffer makes every pixel count as drawn
    // over, as after a frame full of objects: a clear of pixels it knows
    // unchanged is skipped, and would be no measure of the floor.
    const double ms = TimePerCall(opt.frames, [&] {
        s.device->Framebuffer();
        s.viewport->Clear();
        s.device->Update();
    });
    Report(image ? "Clear (image)" : "Clear (colour)", 1920, 1080, threads, 0, ms);
    return ms;
}

// Renders one mesh, centred and fitted into a sphere of radius 4 in front of
// the camera, turning. --save names its last frame saveName_<threads>thr.png.
double RunModel(const Options& opt, const char* label, const char* saveName,
                const std::shared_ptr<rm::MeshBuilder>& mesh, int w, int h, int threads) {
    Scene s(w, h, threads);
    s.AddLights();
    const rm::Box box = mesh->GetBox();
    const rm::Vector3 centre = (box.min + box.max) * 0.5f;
    const float radius = std::max(1e-6f, rm::Length(box.max - box.min) * 0.5f);
    mesh->Translate(-centre.x, -centre.y, -centre.z);
    mesh->Scale(4.0f / radius, 4.0f / radius, 4.0f / radius);
    std::size_t triangles = 0;
    for (const auto& f : mesh->Faces()) triangles += f.indexCount >= 3 ? f.indexCount - 2 : 0;
    s.camera->SetPosition(nullptr, 0, 0, -12);
    auto frame = s.engine->CreateFrame(s.root);
    frame->AddVisual(mesh);
    s.objects.push_back(frame);
    const double ms = TimePerCall(opt.frames, [&] { s.Frame(); });
    Report(label, w, h, s.device->GetThreadCount(), triangles, ms);
    Save(opt, *s.device, std::string(saveName) + "_" + std::to_string(s.device->GetThreadCount()) + "thr");
    return ms;
}

std::shared_ptr<rm::MeshBuilder> LoadModel(const std::string& path) {
    auto engine = rm::Engine::Create();
    auto mesh = engine->CreateMeshBuilder();
    std::string error;
    if (!engine->LoadMesh(*mesh, path, &error)) {
        std::fprintf(stderr, "render_bench: cannot load %s: %s\n", path.c_str(), error.c_str());
        return nullptr;
    }
    return mesh;
}

constexpr char kLargeModel[] =
    "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";

// The large model of S4, and its name.
std::shared_ptr<rm::MeshBuilder> LargeModel(std::string& name) {
    if (std::FILE* file = std::fopen(kLargeModel, "rb")) {
        std::fclose(file);
        if (auto mesh = LoadModel(kLargeModel)) {
            name = "S4 2CylinderEngine";
            return mesh;
        }
    }
    // 2160 x 28 quads: 120,960 triangles.
    name = "S4 knot of 121k triangles";
    auto mesh = MakeKnot(MakeTexture(128, 128, false), zv::shapes::TrefoilKnot(0.45f, 2160, 28));
    mesh->SetTexture(nullptr);
    return mesh;
}

constexpr char kSmallModel[] = "/usr/share/assimp/models/X/BCN_Epileptic.X";

// The small model of S5, or null when it is not installed.
std::shared_ptr<rm::MeshBuilder> SmallModel() {
    std::FILE* file = std::fopen(kSmallModel, "rb");
    if (!file) return nullptr;
    std::fclose(file);
    return LoadModel(kSmallModel);
}

int RunMesh(const Options& opt) {
    auto mesh = LoadModel(opt.mesh);
    if (!mesh) return 1;
    RunModel(opt, opt.mesh.c_str(), "model", mesh, opt.width, opt.height, ResolveThreads(opt.threads));
    return 0;
}

bool ParseSize(const char* text, int& w, int& h) {
    char tail = 0;
    return std::sscanf(text, "%dx%d%c", &w, &h, &tail) == 2 && w >= 1 && h >= 1 && w <= 16384 && h <= 16384;
}

bool ParseInt(const char* text, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: render_bench [--mesh FILE] [--size WxH] [--frames N] [--threads T] [--save FOLDER]\n"
                 "                    [--only S1|S2|S3|S4|S5|Clear] [--cold]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--mesh" && hasValue) {
            opt.mesh = argv[++i];
        } else if (arg == "--size" && hasValue) {
            if (!ParseSize(argv[++i], opt.width, opt.height)) return Usage();
        } else if (arg == "--frames" && hasValue) {
            if (!ParseInt(argv[++i], 1, 1000000, opt.frames)) return Usage();
        } else if (arg == "--threads" && hasValue) {
            if (!ParseInt(argv[++i], 1, 1024, opt.threads)) return Usage();
        } else if (arg == "--only" && hasValue) {
            opt.only = argv[++i];
        } else if (arg == "--cold") {
            g_cold = true;
        } else if (arg == "--save" && hasValue) {
            opt.save = argv[++i];
        } else {
            return Usage();
        }
    }
    if (!opt.mesh.empty()) return RunMesh(opt);

    const int all = ResolveThreads(0);
    std::vector<int> counts;
    for (int t : {1, 2, 4, 8})
        if (t < all) counts.push_back(t);
    counts.push_back(all);
    if (opt.threads > 0) counts = {opt.threads};
    std::string largeName;
    std::shared_ptr<rm::MeshBuilder> large, small;
    bool smallTried = false;
    std::printf("render_bench: %u hardware threads\n", std::thread::hardware_concurrency());
    auto wanted = [&](const char* name) { return opt.only.empty() || opt.only == name; };
    for (int t : counts) {
        double clear = 0, s2 = 0;
        if (wanted("Clear")) {
            clear = RunClear(opt, t, false);
            RunClear(opt, t, true);
        }
        if (wanted("S1")) RunKnots(opt, "S1 knot", 640, 480, t, 1, false);
        if (wanted("S2")) s2 = RunKnots(opt, "S2 knot", 1920, 1080, t, 1, false);
        if (wanted("S3")) RunKnots(opt, "S3 ten knots, shadows, image", 1920, 1080, t, 10, true);
        if (wanted("S4")) {
            if (!large) large = LargeModel(largeName);
            RunModel(opt, largeName.c_str(), "S4", large, 1920, 1080, t);
        }
        if (wanted("S5")) {
            if (!smallTried) small = SmallModel();
            smallTried = true;
            if (small) RunModel(opt, "S5 BCN_Epileptic", "S5", small, 640, 480, t);
        }
        if (clear > 0 && s2 > 0) std::printf("  S2 / Clear = %.2f\n", s2 / clear);
    }
    return 0;
}
