// BusyCursor: the wait cursor over the whole application for the length of a
// scope. Guards nest.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace zv {

class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace zv
