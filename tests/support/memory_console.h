// An in-memory console for tests of the whole program: it installs itself while it
// lives, keys are scripted in, and the screen's cells and the cursor are read out.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keys.h"

namespace console {

// Thrown when the program waits for a key and the script has none left, so a test
// fails at once instead of hanging.
struct NoMoreInput : std::runtime_error {
    NoMoreInput() : std::runtime_error("the program waits for a key but none is scripted") {}
};

class MemoryConsole {
  public:
    explicit MemoryConsole(int width = kDefaultWidth, int height = kDefaultHeight);
    ~MemoryConsole();
    MemoryConsole(const MemoryConsole&) = delete;
    MemoryConsole& operator=(const MemoryConsole&) = delete;

    // Raw bytes as a terminal would send them, decoded like terminal input. The end of
    // each chunk counts as a pause longer than the escape time-out, so a lone Escape at
    // the end of a chunk is a key of its own.
    void typeBytes(std::string_view bytes);
    // A key as the decoder would deliver it.
    void typeKey(const Key& key);
    // True while scripted input remains.
    bool hasInput() const;

    char32_t characterAt(int x, int y) const;
    std::string characterTextAt(int x, int y) const; // the cell's character as UTF-8
    std::uint8_t attributeAt(int x, int y) const;
    std::string row(int y) const; // UTF-8, trailing blanks off
    // Every row joined by "\n", with the blank rows at the bottom left out.
    std::string text() const;
    int cursorX() const;
    int cursorY() const;

  private:
    class Scripted; // the backend it installs (memory_console.cpp)
    std::unique_ptr<Scripted> backend_;
};

} // namespace console
