/*
 * Puts 32-bit frames into an X window over the application's own xcb connection. XFrameMemory
 * creates a shared segment and records its address in a mutex-guarded map; Put looks the frame's
 * address up there and either names the segment to the server or sends the pixels themselves. Put
 * and Fill only queue requests, Flush sends them with a marker request behind, and Wait blocks on
 * the marker's reply. A caller that reuses shared memory must therefore go Put, Flush, Wait, and
 * only then write.
 */
#include "ui/x_frame_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include <qguiapplication_platform.h>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace zv {

namespace {

// Asked anew at each use rather than cached, so destructors can compare the result with the
// connection they stored and notice that the application has gone. Null without a GUI application,
// on a platform other than X, or after a connection error.
xcb_connection_t* XConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

// The visual's pixels are 0x..RRGGBB in 32 bits, least significant byte first.
bool FrameLayout(xcb_connection_t* c, std::uint8_t depth, xcb_visualid_t visual) {
    // Depth and pixel size differ: depth 24 passes only if the server stores it in 32 bits with
    // rows padded to 32, so that a row is exactly width * 4 bytes and needs no conversion.
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool format = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) format = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    if (!format || (depth != 24 && depth != 32)) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                const xcb_visualtype_t& t = *v.data;
                if (t.visual_id != visual) continue;
                return (t._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                        t._class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
                       t.red_mask == 0xFF0000u && t.green_mask == 0xFF00u && t.blue_mask == 0xFFu;
            }
        }
    }
    return false;
}

// A segment the server has attached; it is detached and freed when it goes.
struct Segment {
    xcb_connection_t* connection = nullptr;
    xcb_shm_seg_t id = 0;
    void* address = nullptr;
    ~Segment();
};

// Which memory belongs to which attached segment.
std::mutex g_segmentsMutex;
std::map<const void*, xcb_shm_seg_t> g_segments;

// The map entry goes before shmdt: once unmapped, the same address can be handed to a new segment,
// and a late erase would remove that one's entry.
Segment::~Segment() {
    {
        const std::lock_guard<std::mutex> lock(g_segmentsMutex);
        g_segments.erase(address);
    }
    // The connection is the application's: gone with it.
    if (connection && XConnection() == connection) {
        xcb_shm_detach(connection, id);
        xcb_flush(connection);
    }
    shmdt(address);
}

// Shared memory the server can attach; null when it cannot (no MIT-SHM, a
// server on another machine: it is refused a segment only we may read).
std::shared_ptr<Segment> AttachSegment(xcb_connection_t* c, std::size_t bytes) {
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present) return nullptr;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    auto segment = std::make_shared<Segment>();
    segment->address = address;
    segment->id = xcb_generate_id(c);
    // The checked attach waits for the server's answer, so success or failure is known before the
    // segment is marked for removal below.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_shm_attach_checked(c, segment->id, static_cast<std::uint32_t>(id), 0));
    // Marked for removal now: it goes once both sides have let it go.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        return nullptr;  // detaches only on our side
    }
    segment->connection = c;
    return segment;
}

// Matches only the exact start address of a segment; a pointer into the middle of one gives 0,
// which sends Put over the connection.
xcb_shm_seg_t SegmentOf(const void* pixels) {
    const std::lock_guard<std::mutex> lock(g_segmentsMutex);
    const auto it = g_segments.find(pixels);
    return it == g_segments.end() ? 0 : it->second;
}

}  // namespace

// An empty result means the caller has to supply ordinary memory. In the braced return the address
// is read before the segment is moved from, because such lists are evaluated left to right.
rm::ColorMemory XFrameMemory(int width, int height) {
    xcb_connection_t* c = XConnection();
    if (!c || width <= 0 || height <= 0) return {};
    // Four bytes a pixel, widened before multiplying so the product is not computed in int: 1920 x
    // 1080 gives 8,294,400.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::shared_ptr<Segment> segment = AttachSegment(c, bytes);
    if (!segment) return {};
    {
        const std::lock_guard<std::mutex> lock(g_segmentsMutex);
        g_segments[segment->address] = segment->id;
    }
    // Page-aligned, so cache-line aligned too.
    return {static_cast<std::uint32_t*>(segment->address), std::move(segment)};
}

bool XFramePresenter::Usable() {
    xcb_connection_t* c = XConnection();
    if (!c) return false;
    // Looks at the first screen of the setup only; ForWindow checks the actual window again.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen && FrameLayout(c, screen->root_depth, screen->root_visual);
}

std::unique_ptr<XFramePresenter> XFramePresenter::ForWindow(std::uint32_t window) {
    xcb_connection_t* c = XConnection();
    if (!c || window == 0) return nullptr;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    // Either reply is null if its request failed, for example because the window no longer exists.
    // The depth is copied out before the replies are freed.
    const bool ok = geometry && attributes && FrameLayout(c, geometry->depth, attributes->visual);
    const std::uint8_t depth = geometry ? geometry->depth : 0;
    std::free(geometry);
    std::free(attributes);
    if (!ok) return nullptr;
    return std::unique_ptr<XFramePresenter>(new XFramePresenter(c, window, depth));
}

XFramePresenter::XFramePresenter(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth)
    : m_connection(connection), m_window(window), m_gc(xcb_generate_id(connection)), m_depth(depth) {
    const std::uint32_t noExposures = 0;
    xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

XFramePresenter::~XFramePresenter() {
    if (XConnection() != m_connection) return;  // the application's connection is gone
    // Drops the outstanding reply instead of waiting for it, so destruction does not block on the
    // server.
    if (m_pending) xcb_discard_reply(m_connection, m_pendingSequence);
    xcb_free_gc(m_connection, m_gc);
    xcb_flush(m_connection);
}

void XFramePresenter::Put(const std::uint32_t* pixels, int width, int height, const QRect& area) {
    // Clips to the frame, not to the window: for a 100 x 50 frame, an area of 20 x 20 at (90, 40)
    // becomes 10 x 10. This keeps reads inside the buffer.
    const QRect r = area & QRect(0, 0, width, height);
    if (r.isEmpty() || !pixels) return;
    if (const xcb_shm_seg_t segment = SegmentOf(pixels)) {
        xcb_shm_put_image(m_connection, m_window, m_gc, static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(r.x()),
                          static_cast<std::uint16_t>(r.y()), static_cast<std::uint16_t>(r.width()),
                          static_cast<std::uint16_t>(r.height()), static_cast<std::int16_t>(r.x()),
                          static_cast<std::int16_t>(r.y()), m_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment,
                          0);
    } else {
        // The pixels go over the connection, as many rows a request as the
        // server takes; rows narrower than the buffer are packed first.
        const std::size_t rowBytes = static_cast<std::size_t>(r.width()) * 4;
        // The limit comes in four-byte units. With 65,535 units it is 262,140 bytes; less 64 kept
        // for the request's header, 262,076 remain, which at 4,000 bytes a row (1,000 pixels)
        // makes 65 rows. At least one row is taken so that the loop advances.
        const std::size_t maxBytes =
            static_cast<std::size_t>(xcb_get_maximum_request_length(m_connection)) * 4;
        const int rowsPerRequest =
            static_cast<int>(std::max<std::size_t>(1, (maxBytes > 64 ? maxBytes - 64 : 0) / rowBytes));
        // QRect::bottom() is the last row inside, hence the + 1 below: 150 rows from 0 at 65 a
        // request go as 65, 65 and 20.
        for (int y = r.top(); y <= r.bottom(); y += rowsPerRequest) {
            const int rows = std::min(rowsPerRequest, r.bottom() + 1 - y);
            const std::uint32_t* first = pixels + static_cast<std::size_t>(y) * width + r.x();
            // The server expects the rows back to back. Full-width rows already are; narrower ones
            // have the rest of the frame's row between them.
            if (r.width() != width) {
                m_packed.resize(static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(rows));
                for (int row = 0; row < rows; ++row)
                    std::copy_n(first + static_cast<std::size_t>(row) * width, r.width(),
                                m_packed.begin() + static_cast<std::ptrdiff_t>(row) * r.width());
                first = m_packed.data();
            }
            xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc,
                          static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(rows),
                          static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(y), 0, m_depth,
                          static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)),
                          reinterpret_cast<const std::uint8_t*>(first));
        }
    }
}

void XFramePresenter::Fill(const QRect& area, const QColor& colour) {
    if (area.isEmpty()) return;
    // QColor::rgb() always has 0xFF in the top byte, so red is 0xFFFF0000. Depth 32 keeps it, as
    // opaque alpha; at depth 24 it is cleared, giving 0x00FF0000.
    const std::uint32_t pixel = m_depth == 32 ? colour.rgb() : colour.rgb() & 0xFFFFFFu;
    xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &pixel);
    const xcb_rectangle_t rect{static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
                               static_cast<std::uint16_t>(area.width()),
                               static_cast<std::uint16_t>(area.height())};
    xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &rect);
}

void XFramePresenter::Flush() {
    // A request with a reply behind the drawing: its reply comes once the
    // server has done everything before it.
    if (m_pending) xcb_discard_reply(m_connection, m_pendingSequence);
    // The focus is of no interest, only the reply. One marker is enough, since the newest reply
    // implies that everything before it is done.
    m_pendingSequence = xcb_get_input_focus(m_connection).sequence;
    m_pending = true;
    xcb_flush(m_connection);
}

// Covers what was sent up to the last Flush; drawing queued after it is not waited for. Returns at
// once if nothing is outstanding, so repeated calls are harmless.
void XFramePresenter::Wait() {
    if (!m_pending) return;
    // Cleared first because a reply can be collected only once; the destructor and Flush must not
    // discard it again.
    m_pending = false;
    xcb_get_input_focus_cookie_t cookie{m_pendingSequence};
    std::free(xcb_get_input_focus_reply(m_connection, cookie, nullptr));
}

}  // namespace zv
