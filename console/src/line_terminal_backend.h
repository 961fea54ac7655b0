// Stream mode on a terminal that takes no escape sequences (TERM unset or "dumb"): the
// terminal stays in its own line mode, so it echoes what is typed and edits the line
// itself, and the program writes characters and line feeds only, as on a stream.
//
// What differs from a stream is the echo. Line input writes nothing back (the terminal
// has shown the line and its Enter) but the screen model follows it. The Enter that
// ends the line of a key wait has moved the terminal to a new row too, so the line feed
// written next, the dialogue's line end after the key, is not sent again. Standard input
// as a data file is read a typed line at a time; Ctrl+D on an empty line ends the data,
// not the input, so the questions after it are answered as usual.
#pragma once

#include "console/src/stream_backend.h"

namespace console {

class LineTerminalBackend : public StreamBackend {
  public:
    LineTerminalBackend(int inputFd, int outputFd);

    void write(std::string_view bytes, std::size_t dataLength) override;
    std::string readLine() override;
    Key nextKey() override;
    InputResult readStandardInput(std::string& chunk) override;
    // The terminal gave a typed line whole; what followed an end-of-data mark on it is
    // dropped, as line input on a drawn terminal never delivers the mark at all.
    void giveBackStandardInput(std::string_view) override {}

  private:
    bool echoing_ = false;       // the terminal has shown what is written now
    bool lineEndEchoed_ = false; // a key line's Enter stands for the next line feed
};

} // namespace console
