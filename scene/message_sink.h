// MessageSink: where the scene core sends the texts it must show the user (an
// object whose mesh cannot be loaded while a scene file is read). Each program
// installs its own: the editor and the screensaver show a message box with an
// OK button, zvtool prints to standard error, tests record the texts.
//
// The core never owns a sink; whoever installs one keeps it alive while the
// scene is in use. Without a sink the texts are dropped.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zv {

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // Shows text to the user and returns once it has been acknowledged.
    virtual void ShowMessage(const std::string& text) = 0;
};

// Prints each text on its own line to standard error, for headless programs.
class StderrMessageSink : public MessageSink {
  public:
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

// Keeps every text in order, for tests.
class RecordingMessageSink : public MessageSink {
  public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    std::vector<std::string> m_messages;
};

}  // namespace zv
