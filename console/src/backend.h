// What every console backend offers, and which one is installed. The free functions of
// console.h act on the installed backend. Each backend keeps the screen model; the base
// versions only update the model, a device backend also draws.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keys.h"
#include "console/src/screen.h"

namespace console {

class Backend {
  public:
    explicit Backend(Screen model) : screen(std::move(model)) {}
    virtual ~Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    Screen screen;
    int heldBackCode = -1; // the second result of a key without a character, or -1

    virtual void setTextColor(std::uint8_t c) { setAttributeFromColor(screen, c); }
    virtual void clearScreen() { clearWindow(screen); }
    virtual void moveCursor(int x, int y) { placeCursor(screen, x, y); }
    // Writes bytes at the cursor; the first `dataLength` come from a data file, in
    // `encoding`.
    virtual void write(std::string_view bytes, std::size_t dataLength, DataEncoding encoding) {
        applyBytes(screen, bytes, dataLength, encoding);
    }
    // Lines put together away from the console (console.h): only a stream writes them.
    virtual bool writeDataLines(const DataLines&) { return false; }
    // Batch mode's forms (console.h): only a stream in report mode writes them.
    virtual void writeFormText(std::string_view) {
        throw std::logic_error("the forms are written in report mode only");
    }
    virtual void writeFormRow(std::string_view, std::string_view, std::string_view, char,
                              DataEncoding, std::string_view) {
        throw std::logic_error("the forms are written in report mode only");
    }
    // Blocks for the next key (no echo).
    virtual Key nextKey() = 0;
    virtual std::string readLine() = 0;
    virtual sysio::ReadStatus readStandardInput(std::string& chunk) = 0;
    // Only a backend whose standard input can hold byte 26 keeps what is given back.
    virtual void giveBackStandardInput(std::string_view) {}
    virtual void flush() {}
    // The flush at the end of a session, on the way out of another exception too: a
    // failure stays unreported here (the normal end flushes before it, and reports it).
    void flushAtEnd() noexcept {
        try {
            flush();
        } catch (const OutputFailed&) {
        }
    }
};

// Backends that read keys typed by a person (the terminal, the Windows console, the
// memory console): line input and standard input both go through the line editor
// (line_editor.cpp). When no key can come any more, nextKey throws and the editor lets
// the exception through, acting on nothing half typed: TerminalGone from a device that
// went away, NoMoreInput (memory_console.h) from a memory console whose script is used up.
class InteractiveBackend : public Backend {
  public:
    using Backend::Backend;
    std::string readLine() override;
    sysio::ReadStatus readStandardInput(std::string& chunk) override;
};

// Installs a backend for as long as it lives, then puts back the one installed before it
// if its own is still the one installed.
class InstalledBackend {
  public:
    explicit InstalledBackend(Backend& backend);
    ~InstalledBackend();
    InstalledBackend(const InstalledBackend&) = delete;
    InstalledBackend& operator=(const InstalledBackend&) = delete;

  private:
    Backend* backend_;
    Backend* previous_;
};

// The installed backend, or nullptr.
Backend* installedBackend();

} // namespace console
