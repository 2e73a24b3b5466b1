/*
 * Builds a small samples tree in a temporary directory and checks how it is found and copied into
 * a program folder. The copy is run repeatedly on the same target, so each step depends on the
 * files the one before left there.
 */
#include "platform/program_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zv {
namespace {

// Creates missing parent directories first, as QFile does not.
void Write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A missing file reads as empty, the same as an empty one.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ProgramDirTest, LivesInTheDocumentsFolder) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(DocumentsProgramDir("ZenVu"), documents.toStdString() + "/ZenVu/");
}

TEST(ProgramDirTest, SamplesAreFlattenedAndTheUsersFilesKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("examples");
    Write(data + "/demo.zvw", "scene");
    Write(data + "/meshes/Teapot.x", "mesh");
    Write(data + "/textures/wood.bmp", "bitmap");
    Write(data + "/tools/make_meshes.cpp", "source");
    Write(data + "/CMakeLists.txt", "cmake");
    const QString target = dir.filePath("Documents/ZenVu");

    // The empty and the missing candidate are passed over, and the directory found comes back in
    // canonical form.
    EXPECT_EQ(FindDataDir({"", dir.filePath("nowhere").toStdString(), data.toStdString()}),
              QDir(data).canonicalPath().toStdString());
    ASSERT_TRUE(PrepareProgramDir(target.toStdString() + "/", data.toStdString()));
    // Subdirectories are gone, and the .cpp and .txt files were not taken along. Upper case sorts
    // first, hence Teapot.x before demo.zvw.
    EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name),
              (QStringList{"Teapot.x", "demo.zvw", "wood.bmp"}));

    // The user changed the demo scene and deleted the texture: the change stays.
    Write(target + "/demo.zvw", "mine");
    // The result counts the files copied: 0 while all three names exist, then 1 when the deleted
    // wood.bmp is put back.
    EXPECT_EQ(CopySampleFiles(data.toStdString(), target.toStdString()), 0);
    EXPECT_EQ(Read(target + "/demo.zvw"), "mine");
    QFile::remove(target + "/wood.bmp");
    EXPECT_EQ(CopySampleFiles(data.toStdString(), target.toStdString()), 1);

    // Without samples the folder is still made.
    EXPECT_TRUE(PrepareProgramDir(dir.filePath("Other/ZenVu/").toStdString(), ""));
    EXPECT_TRUE(QDir(dir.filePath("Other/ZenVu")).exists());
}

}  // namespace
}  // namespace zv
