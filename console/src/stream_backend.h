// The console on plain streams (standard input or output is not a terminal), so the
// program can be scripted: characters go out as UTF-8, a line feed as "\n"; carriage
// return, backspace, bell, colours, clearing and cursor moves write nothing, but the
// cursor is still modelled exactly. Line input and key waits take whole input lines.
//
// A read of standard input that fails ends line input and key waits with InputFailed
// (console.h), whatever came of the line before it; standard input as a data file reports
// it as a read error.
//
// Two settings of it: report mode, where standard input is never read (the command
// line's own output), and the line terminal (LineTerminalBackend below).
#pragma once

#include <cstddef>
#include <string>

#include "console/src/backend.h"
#include "console/src/output_buffer.h"

namespace console {

// One buffer in front of an input descriptor, shared by line input, key waits and
// standard input as a data file, so none of them loses what another read ahead.
struct InputBuffer {
    int fd = 0;
    std::string data; // bytes read: [pos, data.size()) not consumed yet
    std::size_t pos = 0;
    bool ended = false;     // the descriptor reported its end
    bool endIsFinal = true; // false: an end ends one line only (a terminal's Ctrl+D)
    int readError = 0;      // the errno of the last read that failed
};

class StreamBackend : public Backend {
  public:
    // The output buffer's capacity is for tests, which make it fill often.
    StreamBackend(int inputFd, int outputFd, int width = kDefaultWidth, int height = kDefaultHeight,
                  std::size_t outputCapacity = OutputBuffer::kCapacity);
    ~StreamBackend() override;

    // Report mode: standard input is never read for answers. Key waits answer Enter at
    // once, line input gives an empty line (and echoes nothing), standard input as a data
    // file is at its end.
    void useReportMode() { reportMode_ = true; }

    void write(std::string_view bytes, std::size_t dataLength, DataEncoding encoding) override;
    bool writeDataLines(const DataLines& lines) override;
    void writeFormText(std::string_view text) override;
    void writeFormRow(std::string_view before, std::string_view bytes, std::string_view escaped,
                      char escape, DataEncoding encoding, std::string_view after) override;
    // The first byte of the next input line; 13 for an empty line and at the end.
    Key nextKey() override;
    // The next input line (a carriage return before its line feed dropped, at most 254
    // characters kept), echoed and followed by a line feed.
    std::string readLine() override;
    // The rest of the input, after what line input and key waits have taken.
    sysio::ReadStatus readStandardInput(std::string& chunk) override;
    // In front of what is not read yet.
    void giveBackStandardInput(std::string_view unread) override;
    void flush() override;

  protected:
    int inputFd() const { return in_.fd; }
    // An end of the input ends the line being read, not the input (a terminal in its own
    // line mode, where Ctrl+D gives one read of what is typed, nothing on an empty line).
    void takeEachEndForALine() { in_.endIsFinal = false; }
    // The answers of line input and of a key wait; false when the input ended before the
    // line's line feed came.
    bool takeAnswerLine(std::string& line);
    bool takeKeyLine(Key& key);
    // A read of the answers failed (the error's errno): nothing of the line is used.
    [[noreturn]] virtual void answersUnreadable(int error);

  private:
    struct Drawing; // what the glyphs and controls of a write put out
    // The write in one piece when it stays on the row (a list's line); false, with nothing
    // done, otherwise.
    bool writeOnTheRow(std::string_view bytes, std::size_t dataLength, DataEncoding encoding);
    // Takes the next line without its line end, keeping at most its first `keep` bytes:
    // the rest is dropped as it arrives, so an endless line costs no memory. False when
    // the input ended first (`line` then holds what was left, possibly nothing).
    bool takeLine(std::string& line, std::size_t keep);

    FileDevice device_;
    OutputBuffer out_;
    InputBuffer in_;
    bool reportMode_ = false;
};

// Stream mode on a terminal that takes no escape sequences (TERM unset or "dumb"): the
// terminal stays in its own line mode, so it echoes what is typed and edits the line
// itself, and the program writes characters and line feeds only, as on a stream.
//
// What differs from a stream is the echo. Line input writes nothing back (the terminal
// has shown the line and its Enter) but the screen model follows it. The Enter that
// ends the line of a key wait has moved the terminal to a new row too, so the line feed
// written next, the dialogue's line end after the key, is not sent again. Ctrl+D ends a
// line where it stands, without a line end on the terminal: then the program writes it.
// It never ends the input: Ctrl+D on an empty line is an empty answer (an empty name:
// standard input as the data), and for standard input as a data file, read a typed line
// at a time, the end of the data, so the questions after it are answered as usual. A
// failed read is a terminal that went away (TerminalGone, as on the drawn screen).
class LineTerminalBackend : public StreamBackend {
  public:
    LineTerminalBackend(int inputFd, int outputFd);

    void write(std::string_view bytes, std::size_t dataLength, DataEncoding encoding) override;
    // Its writes follow what the terminal has echoed: the lines go one by one.
    bool writeDataLines(const DataLines&) override { return false; }
    std::string readLine() override;
    Key nextKey() override;
    sysio::ReadStatus readStandardInput(std::string& chunk) override;
    // The terminal gave a typed line whole; what followed an end-of-data mark on it is
    // dropped, as line input on a drawn terminal never delivers the mark at all.
    void giveBackStandardInput(std::string_view) override {}

  private:
    [[noreturn]] void answersUnreadable(int error) override;

    bool echoing_ = false;       // the terminal has shown what is written now
    bool lineEndEchoed_ = false; // a key line's Enter stands for the next line feed
};

} // namespace console
