/*
 * Gathers in memory the files that make the editor known to a desktop: an application entry, a
 * mime package and the icon images. The icons come out of the compiled-in Qt resources, so those
 * are initialised before the first read. The caller gets each file as a relative path with its
 * contents.
 */
#include "editor/app/editor_shell.h"

#include <QFile>

#include "editor/app/editor_resources.h"

namespace zv {

namespace {

// A resource that cannot be opened gives an empty string, which the icon loop takes as a missing
// image.
std::string Resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

std::vector<ShellFile> EditorShellFiles(const std::string& exePath) {
    InitEditorResources();
    std::vector<ShellFile> files;
    files.push_back(
        {"applications/zenvu.desktop", DesktopEntryText({"ZenVu",
                                                         "Compose and show 3D scenes of DirectX meshes",
                                                         exePath,
                                                         "zenvu",
                                                         {kSceneMimeType, kMeshMimeType},
                                                         "Graphics;3DGraphics;"})});
    files.push_back({"mime/packages/zenvu.xml",
                     MimePackageXml({{kSceneMimeType, "ZenVu file", {"*.zvw"}, "zenvu-scene"},
                                     {kMeshMimeType, "Mesh file", {"*.x"}, "zenvu-mesh", {"xof "}}})});
    const struct {
        const char* group;
        const char* folder;
        const char* name;
    } icons[] = {
        {"128", "apps", "zenvu"}, {"149", "mimetypes", "zenvu-scene"}, {"153", "mimetypes", "zenvu-mesh"}};
    for (const auto& icon : icons) {
        for (int size : {32, 48, 128}) {
            const std::string png =
                Resource(QStringLiteral(":/editor/icons/%1_%2.png").arg(icon.group).arg(size));
            // Group 149 at size 48 reads 149_48.png and becomes
            // icons/hicolor/48x48/mimetypes/zenvu-scene.png. A size without an image is left out,
            // not registered as an empty file.
            if (png.empty()) continue;
            const std::string dim = std::to_string(size) + "x" + std::to_string(size);
            files.push_back({"icons/hicolor/" + dim + "/" + icon.folder + "/" + icon.name + ".png", png});
        }
    }
    return files;
}

}  // namespace zv
