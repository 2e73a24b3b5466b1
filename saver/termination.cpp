/*
 * Moves the reaction to a termination signal out of the handler, where very few calls are allowed,
 * into the event loop. The pipe, its notifier and the handlers are set up by the first call that
 * gets that far; later calls only swap the stored cleanup.
 */
#include "saver/termination.h"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace zv {

namespace {

int g_pipe[2] = {-1, -1};
std::function<void()>* g_cleanup = nullptr;

void OnSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Nothing more can be done here if the pipe is full: a byte is already waiting.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
}

void EndBySignal(int signal) {
    if (g_cleanup && *g_cleanup) (*g_cleanup)();
    // The default action must be back before the raise, or OnSignal would merely catch the signal
    // again. Should raise return, _exit gives the shell's usual code, such as 143 for SIGTERM (128
    // + 15).
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    _exit(128 + signal);
}

}  // namespace

void EndOnTerminationSignals(std::function<void()> cleanup) {
    static std::function<void()> stored;
    // Taking the cleanup away needs no handlers.
    if (!cleanup && g_pipe[0] < 0) return;
    stored = std::move(cleanup);
    g_cleanup = &stored;
    if (g_pipe[0] >= 0) return;
    // Non-blocking, so that a full pipe cannot hang the handler; close-on-exec keeps both ends out
    // of programs started from here.
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;

    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char byte = 0;
        if (read(g_pipe[0], &byte, 1) == 1) EndBySignal(byte);
    });

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace zv
