/*
 * Works on windows of other programs, and on the X server itself, through the connection that Qt
 * already holds. Each function gets that connection first; without a GUI application or on a
 * platform other than X11 there is none, and the result is empty, 0 or false, or nothing happens.
 * Embedding starts with the size query, which also shows whether the window exists.
 */
#include "saver/foreign_window.h"

#include <cstdlib>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace zv {

namespace {

xcb_connection_t* Connection() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

std::optional<QSize> ForeignWindowSize(std::uint32_t windowId) {
    xcb_connection_t* connection = Connection();
    if (!connection || windowId == 0) return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    // Waits for the server's answer. An id without a window gives a null reply and an error, both
    // allocated by xcb and freed here; free accepts null.
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, windowId), &error);
    std::free(error);
    if (!reply) return std::nullopt;
    const QSize size(reply->width, reply->height);
    std::free(reply);
    return size;
}

std::uint32_t RootWindowId() {
    xcb_connection_t* connection = Connection();
    if (!connection) return 0;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : 0;
}

void ResetServerScreenSaver() {
    xcb_connection_t* connection = Connection();
    if (!connection) return;
    xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
    // Requests are buffered, and no reply is awaited here, so without the flush this one could
    // stay unsent.
    xcb_flush(connection);
}

bool EmbedInForeignWindow(QWidget& widget, std::uint32_t windowId) {
    const std::optional<QSize> size = ForeignWindowSize(windowId);
    if (!size) return false;
    QWindow* parent = QWindow::fromWinId(windowId);
    if (!parent) return false;
    widget.setAttribute(Qt::WA_NativeWindow);
    // Asking for the id creates the native window; before that windowHandle() may be null.
    widget.winId();
    widget.windowHandle()->setParent(parent);
    widget.setGeometry(0, 0, size->width(), size->height());
    widget.show();
    return true;
}

}  // namespace zv
