/*
 * Builds, in memory, the files that name the package type and give it an icon on a
 * freedesktop-style desktop. Each entry pairs a relative path with its whole content; nothing is
 * written to disk here.
 */
#include "saver/saver_shell.h"

#include <QFile>

#include "saver/saver_resources.h"

namespace zv {

std::vector<ShellFile> SaverShellFiles() {
    InitSaverResources();
    std::vector<ShellFile> files;
    files.push_back(
        {"mime/packages/zvsaver.xml",
         MimePackageXml({{kPackageMimeType, "Zenvu Package File", {"*.zvp"}, "zvsaver-package"}})});
    for (int size : {32, 48, 128}) {
        QFile icon(QStringLiteral(":/saver/icons/zvsaver_%1.png").arg(size));
        // A size whose picture cannot be opened is left out, so the list holds one to four
        // entries.
        if (!icon.open(QIODevice::ReadOnly)) continue;
        const QByteArray png = icon.readAll();
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        files.push_back({"icons/hicolor/" + dim + "/mimetypes/zvsaver-package.png",
                         std::string(png.constData(), static_cast<size_t>(png.size()))});
    }
    return files;
}

}  // namespace zv
