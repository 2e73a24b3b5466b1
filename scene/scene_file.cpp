#include "scene/scene_file.h"

#include <cerrno>
#include <cstring>

#include "common/atomic_file.h"
#include "scene/motion.h"

namespace zv {

// ---- document to and from a file ----

bool WriteSceneFile(SceneDocument& document, const std::string& path, std::string* error) {
    // A scene is a few hundred bytes per object: it is stored in memory first,
    // so that nothing touches the disk unless the whole of it could be made.
    std::vector<std::uint8_t> bytes;
    {
        Archive ar(&bytes);
        document.Serialize(ar);
        if (!ar.Close()) {
            if (error) *error = path + ": the scene could not be stored";
            return false;
        }
    }
    return WriteFileAtomically(path, bytes, error);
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
