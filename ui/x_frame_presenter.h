// Putting finished frames into a window straight through the X server, with
// no copy on our side (used by CRenderWnd on X).
//
// The device draws its frame into memory shared with the server (MIT-SHM,
// XFrameMemory); presenting then asks the server to copy a rectangle of it into
// the window, and the pixels never go through the connection. The copy is the
// server's and runs while we go on: Wait, called before the device writes the
// memory again, returns once the server has read it, so that a frame is never
// shown half drawn over. Where the memory cannot be shared (no MIT-SHM, a
// server on another machine, no segment to be had) the frame goes over the
// connection in row strips from the device's own buffer.
//
// Only windows whose pixels are 32-bit 0x..RRGGBB, least significant byte
// first (the framebuffer's own layout) are served: Usable says so for the
// screen, before any window is made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QColor>
#include <QRect>

#include "engine/device.h"

struct xcb_connection_t;

namespace zv {

// A shared memory segment for a frame of width x height pixels, attached by
// the server; null when there is none (see above). It stays attached while the
// returned memory's owner lives.
rm::ColorMemory XFrameMemory(int width, int height);

class XFramePresenter {
  public:
    // True when the application runs on X and frames can be put into its
    // windows as they are (the screen's format above). Shared memory is not
    // needed for it.
    static bool Usable();

    // For the native window with that id; null when not Usable or the window's
    // format is another.
    static std::unique_ptr<XFramePresenter> ForWindow(std::uint32_t window);
    ~XFramePresenter();
    XFramePresenter(const XFramePresenter&) = delete;
    XFramePresenter& operator=(const XFramePresenter&) = delete;

    // The part area of a frame of width x height pixels at pixels, shown at the
    // same place in the window. Shared memory when pixels is what XFrameMemory
    // gave, else over the connection.
    void Put(const std::uint32_t* pixels, int width, int height, const QRect& area);
    // Fills area of the window with colour.
    void Fill(const QRect& area, const QColor& colour);
    // Sends what was asked for since the last time; Wait then knows when the
    // server is done with it.
    void Flush();
    // Returns once the server has done every Put flushed so far.
    void Wait();

  private:
    XFramePresenter(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth);

    xcb_connection_t* m_connection;
    std::uint32_t m_window;
    std::uint32_t m_gc;
    std::uint8_t m_depth;
    std::vector<std::uint32_t> m_packed;  // rows of a rectangle sent over the connection
    bool m_pending = false;
    unsigned int m_pendingSequence = 0;
};

}  // namespace zv
