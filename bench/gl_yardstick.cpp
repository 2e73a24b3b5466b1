// gl_yardstick: the yardstick of render_bench, a mesh drawn by Mesa's software
// OpenGL renderer (llvmpipe) the way render_bench draws it with ours:
//
//   gl_yardstick --mesh FILE [--size WxH] [--frames N] [--threads T] [--save FOLDER]
//
// prints one line in render_bench's format (the median milliseconds of a
// frame), after the renderer's name. With --save FOLDER the last frame is
// written as FOLDER/llvmpipe_<T>thr.png. bench/llvmpipe_bench runs it beside
// render_bench and prints the ratios.
//
// The same work as render_bench's model run: the file read by assimp, every
// node's meshes placed by its transform into one mesh, centred and scaled
// into a sphere of radius 4, twelve units in front of the camera, with the
// view's half-width 0.5 at the front plane 1 (back plane 100) on the larger
// side; one white directional light and an ambient light of 0.35, lit per
// vertex (Gouraud) from the material's diffuse colour (or the vertex colours
// where the file has them), emissive and specular colours and power, with
// the colours interpolated linearly on the screen; textures modulated,
// sampled nearest, mapped affinely; depth test, back faces culled, colour and
// depth cleared every frame, and the model turning by 0.02 radians a frame.
// The triangles go in one indexed draw per texture from buffers on the GL
// side, which is llvmpipe's fastest path; a model without emissive or
// specular colours, or without textures, gets shaders without them, as ours
// skips that work too. A frame ends with glFinish, so that it is timed
// finished, not queued.
//
// Offscreen through EGL on Mesa's surfaceless platform, drawing into a frame
// buffer object: no X server needed. LIBGL_ALWAYS_SOFTWARE=1 and
// GALLIUM_DRIVER=llvmpipe are set, LP_NUM_THREADS is --threads (llvmpipe's
// rasterizer threads; vertex work and set-up run on the calling thread), and
// a renderer that is not llvmpipe is refused.
//
// Built only where EGL's and OpenGL's development files are found; it needs
// Mesa's EGL and drivers at run time. scripts/setup installs them all (Debian:
// libegl-dev, libopengl-dev, libegl-mesa0, libgl1-mesa-dri).
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image.h>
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
    int threads = 1;  // llvmpipe's rasterizer threads
    std::string save;
};

struct Vertex {
    float position[3];
    float normal[3];
    std::uint8_t color[4];  // the diffuse colour; alpha unused
};

// What a vertex takes from its material beyond the diffuse colour, kept only
// for models that have some.
struct Extra {
    float emissive[3];
    float specular[4];  // colour and power; power 0: none
};

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // bottom row first, as GL and assimp's texture coordinates count
};

// The triangles of one texture (-1: none), in one run of the index buffer.
struct Batch {
    int texture = -1;
    std::uint32_t first = 0, count = 0;
};

struct Model {
    std::vector<Vertex> vertices;
    std::vector<std::array<float, 2>> uvs;  // only when some face is textured
    std::vector<Extra> extras;              // only when some material is emissive or specular
    std::vector<std::uint32_t> indices;
    std::vector<Batch> batches;
    std::vector<Picture> pictures;
};

using Mat4 = std::array<float, 16>;  // column-major, for column vectors, as GL takes them

Mat4 Multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

Mat4 Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// A turn by `angle` radians about the unit axis a.
Mat4 Rotation(const float a[3], float angle) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Mat4 r = Identity();
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) {
            // t a a^T + c I + s [a]x, where [a]x v = a x v
            float v = t * a[row] * a[col] + (row == col ? c : 0);
            const int k = 3 - row - col;  // the third axis, when row != col
            if (row != col) v += ((col - row + 3) % 3 == 1 ? -s : s) * a[k];
            r[col * 4 + row] = v;
        }
    return r;
}

std::uint8_t Byte(float v) {
    if (!(v > 0)) return 0;
    return v >= 1 ? 255 : static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// Whether assimp made the material up for meshes that the file gave none:
// those are drawn plain white, as render_bench draws them. Its DirectX reader
// leaves such a material unnamed, the others name it "DefaultMaterial".
bool MadeUp(const aiMaterial& mat, bool directX) {
    aiString name;
    const bool named = mat.Get(AI_MATKEY_NAME, name) == aiReturn_SUCCESS && name.length > 0;
    return (directX && !named) || (named && std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0);
}

bool IsDirectX(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    return dot != std::string::npos && dot + 2 == path.size() &&
           (path[dot + 1] == 'x' || path[dot + 1] == 'X');
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A texture as our loader finds it: packed in the file, or a picture file by
// its name as given (in the model's folder unless absolute), then by its
// last part in the model's folder.
bool LoadPicture(const aiScene& scene, const std::string& name, const std::string& folder, Picture& picture) {
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = nullptr;
    stbi_set_flip_vertically_on_load(1);
    if (const aiTexture* packed = scene.GetEmbeddedTexture(name.c_str())) {
        if (packed->mHeight == 0)
            pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(packed->pcData),
                                           static_cast<int>(packed->mWidth), &w, &h, &n, 4);
    } else {
        std::string file = name;
        std::replace(file.begin(), file.end(), '\\', '/');
        while (file.rfind("./", 0) == 0) file.erase(0, 2);
        const std::size_t slash = file.find_last_of('/');
        const std::string given = !file.empty() && file[0] == '/' ? file : folder + "/" + file;
        for (const std::string& tried : {given, folder + "/" + file.substr(slash + 1)})
            if (!pixels && !file.empty()) pixels = stbi_load(tried.c_str(), &w, &h, &n, 4);
    }
    if (!pixels) return false;
    picture.width = w;
    picture.height = h;
    picture.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

// Every mesh of every node, placed by the node's transform, in one mesh,
// as triangles, grouped by texture.
bool LoadModel(const std::string& path, Model& model) {
    const bool directX = IsDirectX(path);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                                       aiProcess_GenSmoothNormals | aiProcess_SortByPType);
    if (!scene || !scene->mRootNode) {
        std::fprintf(stderr, "gl_yardstick: cannot load %s: %s\n", path.c_str(), importer.GetErrorString());
        return false;
    }
    // Per material: its colours, and its texture's index in model.pictures.
    struct Look {
        aiColor4D diffuse{1, 1, 1, 1};
        Extra extra{};
        int texture = -1;
    };
    std::vector<Look> looks(scene->mNumMaterials);
    std::vector<std::string> textureNames;
    bool extras = false;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const aiMaterial& mat = *scene->mMaterials[i];
        Look& look = looks[i];
        if (MadeUp(mat, directX)) continue;
        aiColor4D emissive(0, 0, 0, 0), specular(0, 0, 0, 0);
        float power = 0;
        aiGetMaterialColor(&mat, AI_MATKEY_COLOR_DIFFUSE, &look.diffuse);
        aiGetMaterialColor(&mat, AI_MATKEY_COLOR_EMISSIVE, &emissive);
        aiGetMaterialColor(&mat, AI_MATKEY_COLOR_SPECULAR, &specular);
        mat.Get(AI_MATKEY_SHININESS, power);
        look.extra = {{emissive.r, emissive.g, emissive.b}, {specular.r, specular.g, specular.b, 0}};
        // Highlights only with a power and a colour, as ours.
        if (power > 0 && (specular.r > 0 || specular.g > 0 || specular.b > 0)) look.extra.specular[3] = power;
        extras = extras || emissive.r > 0 || emissive.g > 0 || emissive.b > 0 || look.extra.specular[3] > 0;
        aiString file;
        if (mat.GetTexture(aiTextureType_DIFFUSE, 0, &file) != aiReturn_SUCCESS || file.length == 0) continue;
        const auto known = std::find(textureNames.begin(), textureNames.end(), file.C_Str());
        if (known != textureNames.end()) {
            look.texture = static_cast<int>(known - textureNames.begin());
            continue;
        }
        Picture picture;
        if (!LoadPicture(*scene, file.C_Str(), Folder(path), picture)) {
            std::printf("gl_yardstick: texture %s not found, its faces stay untextured\n", file.C_Str());
            continue;
        }
        look.texture = static_cast<int>(model.pictures.size());
        textureNames.push_back(file.C_Str());
        model.pictures.push_back(std::move(picture));
    }
    const bool textured = !model.pictures.empty();

    std::vector<std::vector<std::uint32_t>> byTexture(model.pictures.size() + 1);  // [0]: untextured
    struct Item {
        const aiNode* node;
        aiMatrix4x4 parent;
    };
    std::vector<Item> stack{{scene->mRootNode, aiMatrix4x4()}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const aiMatrix4x4 global = item.parent * item.node->mTransformation;
        aiMatrix3x3 normalMatrix(global);
        // A mirroring transform turns the faces over: their order is reversed to keep them facing out.
        const bool mirrored = normalMatrix.Determinant() < 0;
        normalMatrix.Inverse().Transpose();
        for (unsigned m = 0; m < item.node->mNumMeshes; ++m) {
            const aiMesh& mesh = *scene->mMeshes[item.node->mMeshes[m]];
            if (!(mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
            const Look& look = looks[mesh.mMaterialIndex];
            const auto first = static_cast<std::uint32_t>(model.vertices.size());
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                Vertex out{};
                const aiVector3D p = global * mesh.mVertices[v];
                aiVector3D n = mesh.mNormals ? normalMatrix * mesh.mNormals[v] : aiVector3D(0, 0, 1);
                n.NormalizeSafe();
                const aiColor4D c = mesh.mColors[0] ? mesh.mColors[0][v] : look.diffuse;
                out.position[0] = p.x, out.position[1] = p.y, out.position[2] = p.z;
                out.normal[0] = n.x, out.normal[1] = n.y, out.normal[2] = n.z;
                out.color[0] = Byte(c.r), out.color[1] = Byte(c.g), out.color[2] = Byte(c.b);
                out.color[3] = 255;
                model.vertices.push_back(out);
                if (textured) {
                    const aiVector3D t = mesh.mTextureCoords[0] ? mesh.mTextureCoords[0][v] : aiVector3D();
                    model.uvs.push_back({t.x, t.y});
                }
                if (extras) model.extras.push_back(look.extra);
            }
            std::vector<std::uint32_t>& indices = byTexture[static_cast<std::size_t>(look.texture + 1)];
            for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
                const aiFace& face = mesh.mFaces[f];
                if (face.mNumIndices != 3) continue;
                for (int k = 0; k < 3; ++k) indices.push_back(first + face.mIndices[mirrored ? 2 - k : k]);
            }
        }
        for (unsigned c = item.node->mNumChildren; c-- > 0;)
            stack.push_back({item.node->mChildren[c], global});
    }
    for (std::size_t t = 0; t < byTexture.size(); ++t) {
        if (byTexture[t].empty()) continue;
        model.batches.push_back({static_cast<int>(t) - 1, static_cast<std::uint32_t>(model.indices.size()),
                                 static_cast<std::uint32_t>(byTexture[t].size())});
        model.indices.insert(model.indices.end(), byTexture[t].begin(), byTexture[t].end());
    }
    if (model.indices.empty()) {
        std::fprintf(stderr, "gl_yardstick: %s holds no triangles\n", path.c_str());
        return false;
    }
    return true;
}

// Colours are interpolated linearly on the screen, and textures mapped
// affinely, as ours does: `noperspective`, which is also llvmpipe's cheaper way.
// TEXTURED and EXTRA (emissive and specular colours) make the variants.
const char* const kVertexShader = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 color;
uniform mat4 modelViewProjection;
uniform mat3 normalMatrix;
uniform vec3 toLight;
uniform vec3 lightColor;
uniform vec3 ambient;
noperspective out vec3 lit;
#ifdef TEXTURED
layout(location = 3) in vec2 uv;
noperspective out vec2 texCoord;
#endif
#ifdef EXTRA
layout(location = 4) in vec3 emissive;
layout(location = 5) in vec4 specular;
uniform mat4 model;
uniform vec3 eye;
noperspective out vec3 highlight;
#endif
void main() {
    vec3 n = normalize(normalMatrix * normal);
    vec3 light = ambient + lightColor * max(dot(n, toLight), 0.0);
#ifdef EXTRA
    lit = clamp(emissive + color * light, 0.0, 1.0);
    highlight = vec3(0.0);
    if (specular.w > 0.0) {
        vec3 toEye = normalize(eye - (model * vec4(position, 1.0)).xyz);
        float along = max(dot(n, normalize(toLight + toEye)), 0.0);
        highlight = clamp(specular.rgb * lightColor * pow(along, specular.w), 0.0, 1.0);
    }
#else
    lit = clamp(color * light, 0.0, 1.0);
#endif
#ifdef TEXTURED
    texCoord = uv;
#endif
    gl_Position = modelViewProjection * vec4(position, 1.0);
}
)";

const char* const kFragmentShader = R"(
noperspective in vec3 lit;
#ifdef TEXTURED
noperspective in vec2 texCoord;
uniform sampler2D picture;
#endif
#ifdef EXTRA
noperspective in vec3 highlight;
#endif
out vec4 fragColor;
void main() {
    vec3 c = lit;
#ifdef TEXTURED
    c *= texture(picture, texCoord).rgb;
#endif
#ifdef EXTRA
    c = min(c + highlight, 1.0);
#endif
    fragColor = vec4(c, 1.0);
}
)";

GLuint Compile(GLenum type, const char* source, bool textured, bool extra) {
    const std::string text = std::string("#version 330 core\n") + (textured ? "#define TEXTURED\n" : "") +
                             (extra ? "#define EXTRA\n" : "") + source;
    const char* sources[] = {text.c_str()};
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, sources, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "gl_yardstick: shader: %s\n", log);
        std::exit(1);
    }
    return shader;
}

// A shader program with its uniforms' places.
struct Program {
    GLuint id = 0;
    GLint modelViewProjection = -1, normalMatrix = -1, model = -1;
};

Program MakeProgram(bool textured, bool extra) {
    Program p;
    p.id = glCreateProgram();
    glAttachShader(p.id, Compile(GL_VERTEX_SHADER, kVertexShader, textured, extra));
    glAttachShader(p.id, Compile(GL_FRAGMENT_SHADER, kFragmentShader, textured, extra));
    glLinkProgram(p.id);
    GLint linked = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::fprintf(stderr, "gl_yardstick: the shaders do not link\n");
        std::exit(1);
    }
    glUseProgram(p.id);
    // The light travels along (0.4, -1, -0.6); the camera is at (0, 0, 12).
    const float length = std::sqrt(0.4f * 0.4f + 1.0f + 0.6f * 0.6f);
    glUniform3f(glGetUniformLocation(p.id, "toLight"), -0.4f / length, 1.0f / length, 0.6f / length);
    glUniform3f(glGetUniformLocation(p.id, "lightColor"), 1, 1, 1);
    glUniform3f(glGetUniformLocation(p.id, "ambient"), 0.35f, 0.35f, 0.35f);
    glUniform3f(glGetUniformLocation(p.id, "eye"), 0, 0, 12);
    glUniform1i(glGetUniformLocation(p.id, "picture"), 0);
    p.modelViewProjection = glGetUniformLocation(p.id, "modelViewProjection");
    p.normalMatrix = glGetUniformLocation(p.id, "normalMatrix");
    p.model = glGetUniformLocation(p.id, "model");
    return p;
}

// A vertex attribute from a buffer of its own.
template <typename T>
void Attribute(GLuint index, const std::vector<T>& data, GLint size, GLenum type, GLboolean normalized,
               std::size_t offset) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(T)), data.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(index, size, type, normalized, sizeof(T), reinterpret_cast<const void*>(offset));
    glEnableVertexAttribArray(index);
}

// An OpenGL 3.3 core context of llvmpipe, current without a surface.
bool MakeContext(int threads) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        std::fprintf(stderr, "gl_yardstick: EGL has no eglGetPlatformDisplayEXT\n");
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        std::fprintf(stderr, "gl_yardstick: no surfaceless EGL display (Mesa's EGL missing?)\n");
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        std::fprintf(stderr, "gl_yardstick: EGL offers no desktop OpenGL\n");
        return false;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) config = nullptr;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context =
        eglCreateContext(display, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        std::fprintf(stderr, "gl_yardstick: cannot make an OpenGL 3.3 context (EGL error 0x%x)\n",
                     eglGetError());
        return false;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("gl_yardstick: GL_RENDERER %s, LP_NUM_THREADS %d\n", renderer ? renderer : "(none)", threads);
    if (!renderer || !std::strstr(renderer, "llvmpipe")) {
        std::fprintf(stderr, "gl_yardstick: the renderer is not llvmpipe\n");
        return false;
    }
    return true;
}

void SavePng(const Options& opt) {
    if (opt.save.empty()) return;
    const int w = opt.width, h = opt.height;
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4), flipped(rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(&flipped[static_cast<std::size_t>(y) * row],
                    &rgba[static_cast<std::size_t>(h - 1 - y) * row], row);
    const std::string path = opt.save + "/llvmpipe_" + std::to_string(opt.threads) + "thr.png";
    if (!stbi_write_png(path.c_str(), w, h, 4, flipped.data(), static_cast<int>(row)))
        std::fprintf(stderr, "gl_yardstick: cannot write %s\n", path.c_str());
}

int Run(const Options& opt) {
    Model model;
    if (!LoadModel(opt.mesh, model)) return 1;
    if (!MakeContext(opt.threads)) return 1;

    GLuint framebuffer = 0, buffers[2] = {};
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, opt.width, opt.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, opt.width, opt.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "gl_yardstick: cannot make a %dx%d frame buffer\n", opt.width, opt.height);
        return 1;
    }

    GLuint vertexArray = 0, indexBuffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    Attribute(0, model.vertices, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, position));
    Attribute(1, model.vertices, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, normal));
    Attribute(2, model.vertices, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, color));
    if (!model.uvs.empty()) Attribute(3, model.uvs, 2, GL_FLOAT, GL_FALSE, 0);
    if (!model.extras.empty()) {
        Attribute(4, model.extras, 3, GL_FLOAT, GL_FALSE, offsetof(Extra, emissive));
        Attribute(5, model.extras, 4, GL_FLOAT, GL_FALSE, offsetof(Extra, specular));
    }
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(model.indices.size() * sizeof(std::uint32_t)), model.indices.data(),
                 GL_STATIC_DRAW);
    // Textures sampled nearest and repeated, as ours samples them.
    std::vector<GLuint> textures(model.pictures.size());
    if (!textures.empty()) glGenTextures(static_cast<GLsizei>(textures.size()), textures.data());
    for (std::size_t i = 0; i < textures.size(); ++i) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, model.pictures[i].width, model.pictures[i].height, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, model.pictures[i].rgba.data());
    }
    const bool extra = !model.extras.empty();
    const Program plain = MakeProgram(false, extra);
    const Program textured = textures.empty() ? plain : MakeProgram(true, extra);

    // Centred and fitted into a sphere of radius 4.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const Vertex& v : model.vertices)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v.position[k]);
            hi[k] = std::max(hi[k], v.position[k]);
        }
    const float radius = std::max(
        1e-6f, 0.5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                (hi[2] - lo[2]) * (hi[2] - lo[2])));
    const float scale = 4.0f / radius;
    Mat4 fit = Identity();
    fit[0] = fit[5] = fit[10] = scale;
    for (int k = 0; k < 3; ++k) fit[12 + k] = -0.5f * (lo[k] + hi[k]) * scale;

    // The camera twelve units away on +z, looking down -z; the view's
    // half-size 0.5 at the front plane on the larger side.
    const float front = 1.0f, back = 100.0f;
    const float aspect = static_cast<float>(opt.height) / static_cast<float>(opt.width);
    const float right = aspect <= 1 ? 0.5f : 0.5f / aspect, top = aspect <= 1 ? 0.5f * aspect : 0.5f;
    Mat4 projection{};
    projection[0] = front / right;
    projection[5] = front / top;
    projection[10] = -(back + front) / (back - front);
    projection[11] = -1;
    projection[14] = -2 * back * front / (back - front);
    Mat4 view = Identity();
    view[14] = -12.0f;
    const Mat4 viewProjection = Multiply(projection, view);

    glViewport(0, 0, opt.width, opt.height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glClearColor(0.2f, 0.2f, 0.25f, 1.0f);

    const float axisLength = std::sqrt(0.3f * 0.3f + 1.0f + 0.2f * 0.2f);
    const float axis[3] = {0.3f / axisLength, 1.0f / axisLength, -0.2f / axisLength};
    int turns = 0;
    auto frame = [&] {
        ++turns;
        const Mat4 turn = Rotation(axis, -0.02f * static_cast<float>(turns));
        const Mat4 world = Multiply(turn, fit);
        const Mat4 mvp = Multiply(viewProjection, world);
        // The turn is a rotation: it carries normals as it is (the uniform
        // scale of the fit does not matter, normals are renormalised).
        const float normalMatrix[9] = {turn[0], turn[1], turn[2], turn[4], turn[5],
                                       turn[6], turn[8], turn[9], turn[10]};
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const Batch& batch : model.batches) {
            const Program& p = batch.texture < 0 ? plain : textured;
            glUseProgram(p.id);
            glUniformMatrix4fv(p.modelViewProjection, 1, GL_FALSE, mvp.data());
            glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, normalMatrix);
            if (p.model >= 0) glUniformMatrix4fv(p.model, 1, GL_FALSE, world.data());
            if (batch.texture >= 0)
                glBindTexture(GL_TEXTURE_2D, textures[static_cast<std::size_t>(batch.texture)]);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.count), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(std::size_t{batch.first} * sizeof(std::uint32_t)));
        }
        glFinish();
    };

    // As render_bench: five frames to warm up, then the median of the timed ones.
    for (int i = 0; i < 5; ++i) frame();
    std::vector<double> times;
    double elapsed = 0;
    do {
        const auto t0 = Clock::now();
        frame();
        const auto t1 = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        elapsed += times.back();
    } while (opt.frames > 0 ? static_cast<int>(times.size()) < opt.frames
                            : (elapsed < 1000.0 || times.size() < 20));
    std::sort(times.begin(), times.end());
    const double ms = times[times.size() / 2];
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::fprintf(stderr, "gl_yardstick: OpenGL error 0x%x\n", error);
        return 1;
    }
    std::printf("%-34s %5dx%-5d %3d thr %8zu tris %8.2f ms %8.1f fps\n", opt.mesh.c_str(), opt.width,
                opt.height, opt.threads, model.indices.size() / 3, ms, 1000.0 / ms);
    SavePng(opt);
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
                 "usage: gl_yardstick --mesh FILE [--size WxH] [--frames N] [--threads T] [--save FOLDER]\n");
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
            if (!ParseInt(argv[++i], 1, 64, opt.threads)) return Usage();
        } else if (arg == "--save" && hasValue) {
            opt.save = argv[++i];
        } else {
            return Usage();
        }
    }
    if (opt.mesh.empty()) return Usage();
    return Run(opt);
}
