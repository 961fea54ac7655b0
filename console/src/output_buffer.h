// The one buffer in front of an output device, used by every device backend.
//
// Characters reach it only through the display rule's sanitiser: appendCell for one
// character, appendGlyphRun for a run of bytes that are each drawn as their own glyph
// (the fast path of long reports), appendDataAsUtf8 for a city in batch mode's forms,
// made of the two. appendControl takes the backend's own line ends and the sequences of
// terminal_backend.h, never data; appendText the forms' own text and the lines of addDataLine
// (console.h: their data through the same glyphs), never raw data. The buffer is written
// out when it is full, before every blocking read and at exit; a write loops on short writes. The
// first failure throws OutputFailed (console.h) and is kept: nothing is written after it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/src/display.h"
#include "sysio/file_io.h"

namespace console {

// Where the buffered bytes go.
class OutputDevice {
  public:
    virtual ~OutputDevice() = default;
    // Writes every byte, looping on short writes: 0, or the errno of the write the device
    // refused.
    virtual int writeAll(const char* data, std::size_t size) = 0;
};

// A file descriptor: a terminal, a pipe or a file (written by sysio/file_io.h, which
// waits while a descriptor set to not block is full).
class FileDevice : public OutputDevice {
  public:
    explicit FileDevice(int fd) : fd_(fd) {}
    int writeAll(const char* data, std::size_t size) override {
        return sysio::writeAll(fd_, data, size);
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

// The glyphs of data bytes (DataEncoding), each as the display rule draws data, put at
// `out` (room for kMaxByteUtf8 bytes per byte and one more); returns the end, and the
// glyphs (one cell each) in `glyphs`. Touches nothing else: for any thread.
char* putDataGlyphs(char* out, std::string_view bytes, DataEncoding encoding, std::size_t& glyphs);
// Printable ASCII as it is at `at` (room for its size and a word more), which moves past
// it; false at the first other byte (what came before it is put).
bool putPlainText(char*& at, std::string_view text);

class OutputBuffer {
  public:
    static constexpr std::size_t kCapacity = 64 * 1024;
    // The least a buffer holds: the longest control sequence, or one glyph and a word.
    static constexpr std::size_t kMinCapacity = 16;

    // A capacity other than the default is for tests, which make the buffer fill often.
    explicit OutputBuffer(OutputDevice& device, std::size_t capacity = kCapacity)
        : device_(device), capacity_(std::max(capacity, kMinCapacity)),
          block_(std::make_unique_for_overwrite<char[]>(capacity_)) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // One character: a displayable one as UTF-8, anything else as '?'.
    void appendCell(char32_t codePoint) {
        if (capacity_ - used_ < kMaxCharacterBytes) flush();
        char* const at = block_.get() + used_;
        used_ += static_cast<std::size_t>(putCharacter(at, codePoint) - at);
    }
    // The glyphs of the bytes at the front of `bytes` that take one cell each whatever
    // follows them (every byte but the controls 7, 8, 10 and 13 and the bytes that may
    // start a UTF-8 sequence); returns how many bytes it took.
    std::size_t appendGlyphRun(std::string_view bytes);
    // The backend's own control bytes: line ends and the sequences of terminal_backend.h,
    // a few bytes each, so they always fit into an empty buffer.
    void appendControl(std::string_view bytes) {
        if (capacity_ - used_ < bytes.size()) flush();
        std::memcpy(block_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    // For a write that goes out in one piece or not at all (StreamBackend::write): room
    // for `size` bytes more (written out first when there is not; false when even an
    // empty buffer has not), where the bytes gathered end, and the bytes put after such a
    // mark taken back. The puts below stay within the room made.
    bool makeRoom(std::size_t size);
    std::size_t mark() const { return used_; }
    void backTo(std::size_t at) { used_ = at; }
    // The glyph of each data byte, or of each one-cell sequence in UTF-8 data, as the
    // display rule draws data (console.h); returns the glyphs, one cell each. Room for
    // kMaxByteUtf8 bytes per byte and one more.
    std::size_t putDataGlyphs(std::string_view bytes, DataEncoding encoding);
    // Printable ASCII as it is; false at the first other byte (what came before it is
    // put). Room for its size and a word more.
    bool putPlainText(std::string_view text);
    void putByte(char c) { block_[used_++] = c; }

    // The program's own text of batch mode's forms (csv, json) as it is, of any length.
    void appendText(std::string_view bytes);
    // The same for text of many buffers' size: what is gathered is written out, then the
    // text straight from where it lies.
    void writeThrough(std::string_view bytes);
    // Data bytes in their encoding as the console shows them (console::dataAsUtf8: each
    // glyph's character through the sanitiser, no screen involved), each ASCII byte of
    // `escaped` preceded by `escape`: a city in the forms, with its quotes escaped.
    void appendDataAsUtf8(std::string_view bytes, std::string_view escaped, char escape,
                          DataEncoding encoding);
    // A row of a form: the text before a city, the city as appendDataAsUtf8 writes it and
    // the text after it, in one call from the program.
    void appendFormRow(std::string_view before, std::string_view bytes, std::string_view escaped,
                       char escape, DataEncoding encoding, std::string_view after);

    // Writes out what is gathered (nothing once a write has failed) and empties it;
    // throws OutputFailed when the write fails.
    void flush();
    // The same for a destructor: a failure is kept, never thrown. (Where a failure at the
    // end must be reported, the last flush is the plain one, before destruction.)
    void flushAtEnd() noexcept;
    bool failed() const { return failed_; }

  private:
    OutputDevice& device_;
    std::size_t capacity_;
    std::unique_ptr<char[]> block_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

} // namespace console
