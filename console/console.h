// The console as the program sees it: a window of character cells with a cursor and
// a one-byte text attribute. Positions are 1-based and relative to the window.
//
// These free functions act on the console that is installed at the time: the real
// terminal or standard streams (see session.h), or an in-memory console in tests
// (see memory_console.h). All of them share one screen model, which is the only truth
// for the cursor position.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sysio/file_io.h"

namespace console {

// The window's size where the device tells none (a stream, say).
inline constexpr int kDefaultWidth = 80;
inline constexpr int kDefaultHeight = 25;

// Thrown by a key wait or line input (readLine, waitKey, readStandardInput) when the
// terminal went away (closed, hung up): the program ends at once, acting on nothing half
// typed. The message is for standard error.
struct TerminalGone : std::runtime_error {
    TerminalGone() : std::runtime_error("a terminál megszűnt") {}
};

// Thrown by line input and key waits in stream mode when a read of standard input fails
// (EIO, say; its end is no failure): the program ends at once, acting on nothing half read.
// what() says so in the program's language, with the system's reason.
struct InputFailed : std::runtime_error {
    explicit InputFailed(int error); // the errno of the failed read
};

// The attribute becomes (c AND 143) OR (attribute AND 112): foreground and bit 7 from
// c, background kept. Nothing on screen is repainted.
void setTextColor(std::uint8_t c);
// Every cell becomes a blank in the current attribute; the cursor goes to 1,1.
void clearScreen();
int cursorColumn();
int cursorRow();
int windowWidth();
int windowHeight();
// Does nothing when x or y lies outside the window.
void moveCursor(int x, int y);

// Writes bytes at the cursor. 13 returns to column 1, 10 moves one row down (scrolling
// at the bottom), 8 moves one column left (never past column 1), 7 does nothing; every
// other byte is drawn in one cell (a UTF-8 sequence of a one-cell character, see
// src/display.h, in one cell) and moves the cursor right, continuing at column 1 of the
// next row past the edge.
void write(std::string_view bytes);

// How the bytes of a data file are drawn, the file's own kind: a file that is valid UTF-8
// is drawn as write draws (a UTF-8 sequence of a one-cell character in one cell as that
// character, every other byte as its own glyph); in any other every byte is its own glyph,
// 128..255 the code page 852 characters, and no two bytes are ever taken together.
enum class DataEncoding : std::uint8_t { Utf8, CodePage852 };

// Bytes from a data file: written as above in their encoding, but every byte below 32 is
// drawn as its glyph, the controls 7, 8, 10 and 13 too, so data never moves the cursor.
void writeData(std::string_view bytes, DataEncoding encoding);
// A text whose first `dataLength` bytes come from a data file (see writeData).
void writeWithData(std::string_view bytes, std::size_t dataLength, DataEncoding encoding);
void writeNumber(std::int64_t n); // decimal, as many characters as needed
void endLine();                   // writes 13, 10

// Lines of a report put together away from the console, on any thread, and written in one
// piece (writeDataLines): each line is what writeWithData(data + text, data.size(),
// encoding) writes on a stream from a row's first column.
struct DataLines {
    std::string bytes; // the lines; bytes past `size` are room
    std::size_t size = 0;
    std::size_t lines = 0;
    std::size_t widest = 0; // the cells of the widest line
};
// Adds such a line: `data` in its encoding, then `text`, printable ASCII ending in CR LF;
// false, adding nothing, for any other text.
bool addDataLine(DataLines& lines, std::string_view data, DataEncoding encoding,
                 std::string_view text);
// Adds, for the forms, text as writeFormText writes it, or a row as writeFormRow writes it
// (the lines' count and widest are not kept for these).
void addFormText(DataLines& lines, std::string_view text);
void addFormRow(DataLines& lines, std::string_view before, std::string_view bytes,
                std::string_view escaped, char escape, DataEncoding encoding,
                std::string_view after);
// Writes the lines as writeWithData would write each in turn; false, writing nothing,
// when the installed console cannot take them so (one that draws a screen, a cursor not
// at a row's first column, a line as wide as a row): they are then to be written one by
// one.
bool writeDataLines(const DataLines& lines);

// Number of cells the bytes take when written (controls aside).
int displayWidth(std::string_view bytes);
// What the console shows for bytes of a data file (writeData), as UTF-8: the same
// characters stream mode writes for them. Needs no installed console. (A typed name or an
// argument is shown as data in the UTF-8 encoding: as the terminal or system delivered it.)
std::string dataAsUtf8(std::string_view bytes, DataEncoding encoding);

// Batch mode's forms for other programs (csv, json) on the console's output, in report
// mode only (otherwise std::logic_error): `text` written as it is.
void writeFormText(std::string_view text);
// A row of a form in one piece: `before` and `after` as writeFormText writes them, and
// between them a city's bytes as dataAsUtf8 gives them, each ASCII byte of `escaped`
// preceded by `escape`.
void writeFormRow(std::string_view before, std::string_view bytes, std::string_view escaped,
                  char escape, DataEncoding encoding, std::string_view after);

// Line input: echo at the edit position, at most 254 characters, handed over on Enter
// without the line end.
std::string readLine();
// Waits for one key. A key without a character gives 0 now and its BIOS extended code
// at the next wait.
std::uint8_t waitKey();

// Standard input as a data file (an empty file name). Appends the next piece of input
// to `chunk` (Data), or tells the end of the input (End) or a failure of the system's
// read (Failed). On a terminal each piece is one typed line (line input, then "\n") and
// Ctrl+D on an empty line ends the input; in stream mode the pieces are the rest of the
// piped input, after what line input and key waits have taken.
sysio::ReadStatus readStandardInput(std::string& chunk);
// Puts bytes taken by readStandardInput but not used back in front of the input, for line
// input, key waits and readStandardInput to take next. (On a terminal line input never
// gives byte 26, where a data file ends early, so there is nothing to put back.)
void giveBackStandardInput(std::string_view unread);

// Writes everything gathered so far to the device.
void flush();

// Output that cannot be written: thrown by the first write to the device that fails
// (flush, or any output call that fills the buffer); nothing is written after it. what()
// says so in the program's language, with the system's reason.
struct OutputFailed : std::runtime_error {
    explicit OutputFailed(int error); // the errno of the failed write
};

} // namespace console
