// The Create-GIF workflow of the scene view: the Gif Settings bar's Set,
// Preview, Create, Reset and Exit, and Ctrl+Alt+G, which creates at once in
// any layout.
//
// Creation runs the capture loop that zvtool gif runs (scene/animation_capture.h)
// on the view's own rendered frames, keeps the frames in memory in the encoder,
// then asks where to save the GIF. A progress dialog counts the frames; its
// Cancel ends the capture and nothing is written. While a preview or a capture
// runs the view takes no render passes from the idle loop, so every engine step
// is one of the animation's.
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QThread>

#include "editor/commands/command_ids.h"
#include "editor/view/scene_view.h"
#include "export/gif_encoder.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/progress_dialog.h"
#include "platform/wait_cursor.h"
#include "scene/animation_capture.h"

namespace zv {

namespace {

constexpr int kFrameCountEdit = 1036;
constexpr int kWidthEdit = 1041;
constexpr int kHeightEdit = 1042;
constexpr int kMinGifSide = 25, kMaxGifSide = 256;
constexpr int kMinGifFrames = 2, kMaxGifFrames = CGifEncoder::kMaxFrames;

// The number the leading decimal digits of text spell, as atoi reads them;
// none when text does not start with a digit. A run too long for an int gives
// a value above every limit, never an overflow.
std::optional<int> LeadingNumber(const std::string& text) {
    std::size_t end = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == 0) return std::nullopt;
    long long value = 0;
    for (std::size_t i = 0; i < end; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 1'000'000'000) return 1'000'000'000;
    }
    return static_cast<int>(value);
}

std::string Format(const char* format, int a, int b = 0, int c = 0, int d = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Writes the GIF to name (relative to the current folder). The encoder writes
// through a temporary renamed over name only when complete: a failure (a
// folder that cannot be written, a full disk) leaves no half file and keeps
// whatever stood under the name. Empty on success, else the text to show:
// the failure and its reason.
std::string WriteGifFile(CGifEncoder& encoder, const std::string& name) {
    if (encoder.Write(name)) return {};
    const std::string& detail = encoder.GetErrorDetail();
    return "Unable to save file\n\n" + (detail.empty() ? encoder.GetErrorText() : detail);
}

}  // namespace

void CZenVuWnd::RegisterGifCommands() {
    RegisterCommand(cmd::kGifSetSize, [this] { OnGifSetSize(); });
    RegisterCommand(cmd::kGifPreview, [this] { OnGifPreview(); });
    RegisterCommand(cmd::kGifCreate, [this] { OnGifCreate(); });
    RegisterCommand(cmd::kCreateGifNow, [this] { CreateGif(); });
    RegisterCommand(cmd::kGifReset, [this] { RestoreAllOrientations(); });
    RegisterCommand(cmd::kGifExit, [this] { m_host->LeaveSpecialLayout(); });
}

void CZenVuWnd::OnGifSetSize() {
    const auto invalidSize = [this] {
        AfxMessageBox("Invalid size.", MB_OK);
        m_host->SetGifBarText(kWidthEdit, std::to_string(width()));
        m_host->SetGifBarText(kHeightEdit, std::to_string(height()));
    };
    const auto outOfRange = [] {
        AfxMessageBox(Format("Valid x ranges = %d thru %d\nValid y ranges = %d thru %d", kMinGifSide,
                             kMaxGifSide, kMinGifSide, kMaxGifSide),
                      MB_OK);
    };
    const std::optional<int> x = LeadingNumber(m_host->GetGifBarText(kWidthEdit));
    if (!x) return invalidSize();
    if (*x < kMinGifSide || *x > kMaxGifSide) return outOfRange();
    // A valid width stays stored even when the height is refused.
    m_host->SetGifSize(*x, m_host->GifHeight());
    const std::optional<int> y = LeadingNumber(m_host->GetGifBarText(kHeightEdit));
    if (!y) return invalidSize();
    if (*y < kMinGifSide || *y > kMaxGifSide) return outOfRange();
    m_host->SetGifSize(*x, *y);
    // The frame's resize writes the new client size into the size boxes.
    m_host->ResizeToGifSize();
}

bool CZenVuWnd::CheckGifFrameCount() {
    const std::optional<int> n = LeadingNumber(m_host->GetGifBarText(kFrameCountEdit));
    if (!n) {
        AfxMessageBox("Invalid frame count.", MB_OK);
        return false;
    }
    if (*n > kMaxGifFrames) {
        AfxMessageBox(Format("Frame count must not be greater than %d.", kMaxGifFrames), MB_OK);
        return false;
    }
    if (*n < kMinGifFrames) {
        AfxMessageBox(Format("Frame count must not be less than %d.", kMinGifFrames), MB_OK);
        return false;
    }
    m_nGifFrames = *n;
    return true;
}

void CZenVuWnd::OnGifPreview() {
    if (!CheckGifFrameCount()) return;
    m_bGifRunning = true;
    QElapsedTimer shown;
    for (int i = 0; i < m_nGifFrames; ++i) {
        shown.start();
        AdvanceAnimation(m_document);
        // Painted now: the loop holds the thread until the last step.
        repaint();
        const qint64 left = m_nPreviewStepMs - shown.elapsed();
        if (left > 0) QThread::msleep(static_cast<unsigned long>(left));
    }
    m_bGifRunning = false;
    OnStopAnimating();
}

void CZenVuWnd::OnGifCreate() {
    if (!CheckGifFrameCount()) return;
    const std::string text = Format("Image size: %d x %d\n Frame count: %d\nThis may take several minutes.",
                                    m_host->GifWidth(), m_host->GifHeight(), m_nGifFrames);
    if (AfxMessageBox(text, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) CreateGif();
}

void CZenVuWnd::CreateGif() {
    const int frames = m_nGifFrames;
    const int w = width(), h = height();
    RenderContext& c = Context();
    if (!c.m_pDevice || !c.m_pViewport || !c.m_pScene || w <= 0 || h <= 0) return;
    // Ctrl+Alt+G works in any layout, so the view may be as large as the screen.
    if (static_cast<long long>(w) * h * frames > kMaxCapturedPixels) {
        AfxMessageBox(Format("%d frames of %d x %d are too many to keep in memory.", frames, w, h), MB_OK);
        return;
    }

    CGifEncoder encoder;
    bool cancelled = false;
    std::string failure;
    m_host->SetTopMost(true);
    {
        CWaitCursor wait;
        m_bGifRunning = true;
        // The first frame is what the view shows: drawn afresh without a step,
        // so that a device made since the last pass holds it too.
        c.m_pViewport->Clear();
        c.m_pViewport->Render(*c.m_pScene);
        c.m_pDevice->Update();
        CProgressDialog progress(Format("Capturing frame 1 of %d", frames), frames, m_host->MainWindow());
        try {
            CaptureAnimation(m_document, std::as_const(*c.m_pDevice), frames,
                             [&](const std::uint32_t* framebuffer, int fw, int fh, int index) {
                                 // The view shows the device's frame at the client size.
                                 bool added;
                                 if (fw == w && fh == h) {
                                     added = encoder.AddFrame(framebuffer, fw, fh);
                                 } else {
                                     const QImage image = ClientImage();
                                     added = encoder.AddFrame(
                                         reinterpret_cast<const std::uint32_t*>(image.constBits()), w, h);
                                 }
                                 if (!added) {
                                     failure = encoder.GetErrorText();
                                     return false;
                                 }
                                 repaint();
                                 if (!progress.SetProgress(
                                         index + 1, Format("Capturing frame %d of %d", index + 1, frames))) {
                                     cancelled = true;
                                     return false;
                                 }
                                 return true;
                             });
        } catch (const std::bad_alloc&) {
            failure = Format("%d frames of %d x %d are too many to keep in memory.", frames, w, h);
        }
        m_bGifRunning = false;
    }
    m_host->SetTopMost(false);
    OnStopAnimating();
    if (!failure.empty()) {
        AfxMessageBox(failure, MB_OK);
        return;
    }
    if (cancelled) return;

    CFileDialog dialog(false, "*.gif", {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Gif Files (*.gif)|*.gif||");
    if (dialog.DoModal() != IDOK) return;
    std::string error;
    {
        CWaitCursor wait;
        // The dialog has made the chosen folder current.
        error = WriteGifFile(encoder, dialog.GetFileName());
    }
    if (!error.empty()) AfxMessageBox(error, MB_OK);
}

}  // namespace zv
