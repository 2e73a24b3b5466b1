#include "scene/scene_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <filesystem>

#include "scene/motion.h"

namespace zv {

// ---- document to and from a file ----

bool WriteSceneFile(SceneDocument& document, const std::string& path, std::string* error) {
    // A name that is a symbolic link saves into the file it points to, and the
    // saved file keeps the permissions the old one had.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    const std::string target = ec ? path : real.string();
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    // The temporary is created afresh, so nothing planted under its name is
    // written through.
    File file;
    std::string temp;
    for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
        temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        if (!file.Open(temp, File::Mode::CreateNew) && errno != EEXIST) break;
    }
    if (!file.IsOpen()) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (replacing) ::fchmod(::fileno(file.Handle()), old.st_mode & 07777);
    bool ok;
    {
        Archive ar(file, Archive::Mode::Store);
        document.Serialize(ar);
        ok = ar.Close();
    }
    ok = file.Close() && ok;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        if (error) *error = path + ": the file could not be written";
        std::remove(temp.c_str());
    }
    return ok;
}

SceneReadResult ReadSceneFile(SceneDocument& document, const std::string& path) {
    SceneReadResult result;
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        result.status = SceneReadStatus::CannotOpen;
        result.message = path + ": " + std::strerror(errno);
        return result;
    }
    Archive ar(file, Archive::Mode::Load);
    try {
        document.Serialize(ar);
    } catch (const ArchiveEndOfFile& eof) {
        result.status = SceneReadStatus::EndOfFile;
        result.message = eof.what();
    }
    return result;
}

// ---- the screensaver's reader ----

int SceneRecordStream::OpenScene(SceneDocument& document, const std::string& path, std::string& message) {
    Close();
    if (!m_file.Open(path, File::Mode::Read)) return 0;
    SceneContext& ctx = document.Context();
    // A stream opened again keeps one motion step on the scene, not one per open.
    RemoveMotionStep();
    if (ctx.m_pScene) {
        m_nMoveCallbackId =
            ctx.m_pScene->AddMoveCallback([&document](rm::Frame&, float) { MotionStep(document); });
        m_pCallbackFrame = ctx.m_pScene;
    }
    m_pArchive = std::make_unique<Archive>(m_file, Archive::Mode::Load);
    try {
        Archive& ar = *m_pArchive;
        const std::int32_t version = ar.ReadInt32();
        // Only 3 and 4 are versions here: a larger first int32 is the colour of
        // a legacy file, not a version this reader knows.
        if (version != 3 && version != 4) {
            message = path + " was not created with\nZenVu version 3 or greater.";
            Abandon();
            return 0;
        }
        const SceneHeader header = ReadSceneHeader(ar, version);
        document.ApplyHeader(header);
        m_nRecords = header.objectCount;
        m_nRecordsRead = 0;
    } catch (const ArchiveEndOfFile& eof) {
        message = eof.what();
        Abandon();
        return 0;
    }
    return 1;
}

bool SceneRecordStream::ReadNextRecord(SceneDocument& document) {
    if (!HasPending()) return false;
    auto object = std::make_unique<CVisualObject>(document.Context());
    try {
        object->Serialize(*m_pArchive);
    } catch (const ArchiveEndOfFile&) {
        // Nothing more can be read: the objects so far are the scene.
        m_nRecordsRead = m_nRecords;
        return true;
    }
    if (object->m_bLoaded) document.AddObject(std::move(object));
    ++m_nRecordsRead;
    return true;
}

void SceneRecordStream::Abandon() {
    // A scene that could not be opened leaves nothing running over it.
    RemoveMotionStep();
    Close();
}

void SceneRecordStream::RemoveMotionStep() {
    auto frame = m_pCallbackFrame.lock();
    if (frame && m_nMoveCallbackId) frame->DeleteMoveCallback(m_nMoveCallbackId);
    m_pCallbackFrame.reset();
    m_nMoveCallbackId = 0;
}

void SceneRecordStream::Close() {
    m_pArchive.reset();
    m_file.Close();
}

}  // namespace zv
