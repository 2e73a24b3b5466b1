// Ending on SIGTERM, SIGINT and SIGHUP. XScreenSaver stops a hack with SIGTERM
// and expects it gone at once. The signal handler only writes a byte into a
// pipe; the event loop reads it and runs the cleanup given (removing the unpack
// folder), then the process ends by the same signal, as if it had not been
// caught. The cleanup runs on the GUI thread, where it may do anything.
#pragma once

#include <functional>

namespace zv {

// Installs the handlers; cleanup runs once, before the process ends. Needs a
// QCoreApplication. Installing again replaces the cleanup; an empty one takes
// it away (the signals then end the process at once).
void EndOnTerminationSignals(std::function<void()> cleanup);

}  // namespace zv
