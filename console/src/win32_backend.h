// The console on a Windows console: the screen model drawn through the console's own
// functions (win32_console.h), keys from its key events through ConsoleKeyTranslator.
// Nothing depends on the console's VT processing.
//
// Output goes into the output buffer as UTF-8 and reaches the console as UTF-16 runs of
// cells, each within one row. The buffer is written out before every attribute change,
// cursor move, scroll, clear and blocking read, so the console draws in the order the
// model did. The console never wraps or scrolls on its own (its output mode has no wrap
// at the end of a row): after the last column and at the bottom the model decides, and
// the backend places the cursor and scrolls the window explicitly.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/src/backend.h"
#include "console/src/output_buffer.h"
#include "console/src/win32_console.h"
#include "console/src/win32_key_events.h"

namespace console {

// The UTF-16 of the UTF-8 bytes, appended to out; a byte that starts no valid sequence
// becomes U+FFFD (the buffer holds none: its bytes come from the sanitiser).
void appendUtf16(std::string_view utf8, std::u16string& out);

class Win32Backend : public InteractiveBackend {
  public:
    Win32Backend(std::unique_ptr<Win32Console> console, const ConsoleWindow& window);
    ~Win32Backend() override;

    void clearScreen() override;
    void moveCursor(int x, int y) override;
    void write(std::string_view bytes, std::size_t dataLength, DataEncoding encoding) override;
    // Blocks for the next key; throws TerminalGone once the console's input is gone.
    Key nextKey() override;
    // Writes out the buffer and puts the console's cursor where the model has it.
    void flush() override;

  private:
    // The buffer's bytes as UTF-16, written at the console's cursor.
    class Device : public OutputDevice {
      public:
        explicit Device(Win32Backend& backend) : backend_(backend) {}
        int writeAll(const char* data, std::size_t size) override;

      private:
        Win32Backend& backend_;
        std::u16string units_;
    };
    struct Drawing; // what the glyphs and controls of a write do on the console

    // Puts the console's cursor at a cell of the model, after writing out the buffer.
    void moveConsoleCursor(int x, int y);
    void ensureAttribute();
    void scrollWindow();
    // One console call, none once a write was refused: the console is gone, and as the
    // output buffer writes nothing after a failed write, nothing else is asked of it. A
    // refused move, colour, fill or scroll (a window made smaller meanwhile, say) loses
    // only itself.
    template <class Call> void call(Call&& c) {
        if (!out_.failed()) c();
    }

    std::unique_ptr<Win32Console> console_;
    ConsoleWindow window_;
    Device device_{*this};
    OutputBuffer out_{device_};
    ConsoleKeyTranslator translator_;
    std::vector<ConsoleKeyEvent> events_;
    std::vector<Key> translated_;
    std::deque<Key> keys_;
    int attributeSet_ = -1;      // attribute the console draws in, -1 unknown
    bool positionKnown_ = false; // the console's cursor is where the next glyph goes
};

} // namespace console
