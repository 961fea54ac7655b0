// The console on plain streams (standard input or output is not a terminal), so the
// program can be scripted: characters go out as UTF-8, a line feed as "\n"; carriage
// return, backspace, bell, colours, clearing and cursor moves write nothing, but the
// cursor is still modelled exactly. Line input and key waits take whole input lines.
#pragma once

#include "console/src/backend.h"
#include "console/src/input_buffer.h"
#include "console/src/output_buffer.h"

namespace console {

class StreamBackend : public Backend {
  public:
    StreamBackend(int inputFd, int outputFd, int width = kDefaultWidth,
                  int height = kDefaultHeight);
    ~StreamBackend() override;

    void write(std::string_view bytes, std::size_t dataLength) override;
    // The first byte of the next input line; 13 for an empty line and at the end.
    Key nextKey() override;
    // The next input line (a carriage return before its line feed dropped, at most 254
    // characters kept), echoed and followed by a line feed.
    std::string readLine() override;
    // The rest of the input, after what line input and key waits have taken.
    InputResult readStandardInput(std::string& chunk) override;
    // In front of what is not read yet.
    void giveBackStandardInput(std::string_view unread) override;
    void flush() override;

  protected:
    int inputFd() const { return in_.fd; }

  private:
    struct Drawing; // what the units of a write put out (stream_backend.cpp)
    // Takes the next line without its line end, keeping at most its first `keep` bytes:
    // the rest is dropped as it arrives, so an endless line costs no memory. False when
    // the input ended first (`line` then holds what was left, possibly nothing).
    bool takeLine(std::string& line, std::size_t keep);

    FileDevice device_;
    OutputBuffer out_{device_};
    InputBuffer in_;
};

} // namespace console
