// Scene files on disk: writing and reading a SceneDocument, and the
// screensaver's reader that takes the header at once and the records one at a
// time. scene_file_info.h reads a file without loading anything.
//
// None of these throws: a file that ends early is reported in the result, the
// objects read until then staying in the document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/archive.h"
#include "scene/scene_document.h"
#include "scene/scene_format.h"

namespace zv {

// ---- document to and from a file ----

// Writes the document as a version 4 scene file, atomically
// (common/atomic_file.h): a failed save leaves the old file as it was. A path
// that is a symbolic link saves into the file it points to; a replaced file
// keeps its permissions. False with a reason in *error.
bool WriteSceneFile(SceneDocument& document, const std::string& path, std::string* error = nullptr);

enum class SceneReadStatus {
    Ok,
    CannotOpen,  // nothing read, the document unchanged
    EndOfFile,   // the file ended early; what was read stays
};

struct SceneReadResult {
    SceneReadStatus status = SceneReadStatus::Ok;
    std::string message;  // for EndOfFile: the archive's end-of-file text
};

// Reads path into the document (which the caller has cleared) through a
// 4096-byte buffered archive.
SceneReadResult ReadSceneFile(SceneDocument& document, const std::string& path);

// ---- the screensaver's reader ----

// Reads the header of a scene file of version 3 or later into the document at
// once, hangs the motion step on the scene frame, and then reads one object
// record per ReadNextRecord, keeping file and archive open in between.
class SceneRecordStream {
  public:
    SceneRecordStream() = default;
    ~SceneRecordStream() { Close(); }
    SceneRecordStream(const SceneRecordStream&) = delete;
    SceneRecordStream& operator=(const SceneRecordStream&) = delete;

    // 1 when the header was read and the records are pending, 0 on failure:
    // a file that cannot be opened leaves message as it was; a first int32
    // other than 3 or 4 (or a header cut short) sets it to the text to show.
    // The motion step registered on the scene frame runs over document, which
    // must outlive the scene frame's callbacks; a failure takes it off again,
    // and opening again replaces the one an earlier open registered.
    int OpenScene(SceneDocument& document, const std::string& path, std::string& message);
    // True while records remain to be read.
    bool HasPending() const { return m_pArchive && m_nRecordsRead < m_nRecords; }
    // Reads the next record; a loaded object is appended to the document, one
    // that fails to load is dropped. A file that ends early stops the reading
    // (the rest counts as read). False when nothing was pending.
    bool ReadNextRecord(SceneDocument& document);
    // Closes archive and file.
    void Close();

    std::int32_t m_nRecords = 0;
    std::int32_t m_nRecordsRead = 0;
    int m_nMoveCallbackId = 0;  // of the motion step on the scene frame

  private:
    void Abandon();
    void RemoveMotionStep();

    std::weak_ptr<rm::Frame> m_pCallbackFrame;  // where m_nMoveCallbackId is registered

    File m_file;
    std::unique_ptr<Archive> m_pArchive;
};

}  // namespace zv
