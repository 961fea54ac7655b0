// Keys as the console layer hands them on, and the decoder that turns the bytes a
// terminal sends into them. The decoder is pure: it is fed bytes and elapsed time,
// so it is tested without a terminal.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace console {

struct Key {
    enum class Type : std::uint8_t {
        Character, // a key that has a character: `text` holds its bytes
        Extended,  // a key without a character: `code` is its PC BIOS extended key code
    };
    Type type = Type::Character;
    std::uint8_t code = 0;   // Extended: the BIOS code, named in pc_keys.h (pc::kUp, ...)
    std::uint8_t length = 0; // Character: number of bytes in `text`, 1..4
    char text[4] = {};       // Character: one byte, or one UTF-8 sequence as sent

    std::string_view bytes() const { return {text, length}; }
    friend bool operator==(const Key&, const Key&) = default;
};

// Convenience constructors, mostly for tests and scripted input.
Key characterKey(std::string_view bytes); // 1..4 bytes
Key extendedKey(std::uint8_t code);

class KeyDecoder {
  public:
    // How long a lone Escape (or any unfinished sequence) may wait for its next byte
    // before it is taken as it stands.
    static constexpr int kEscapeTimeoutMs = 50;

    // Feeds bytes as read from the terminal; every key they complete is appended to out.
    void feed(std::string_view bytes, std::vector<Key>& out);
    // Tells the decoder that `ms` milliseconds passed without a byte. Once the time-out
    // is reached, a pending sequence is resolved and its key (if any) appended to out.
    void elapsed(int ms, std::vector<Key>& out);
    // True while bytes wait for completion (the caller then waits at most the time-out).
    bool pending() const;

  private:
    // Implementation state: see keys.cpp for the grammar.
    static constexpr std::uint8_t kMaxSequence = 32; // longer sequences are skipped
    void resolve(bool timedOut, std::vector<Key>& out);

    std::uint8_t buf_[kMaxSequence] = {}; // bytes of the one unfinished key
    std::uint8_t len_ = 0;
    bool skipping_ = false; // inside a runaway sequence, up to its final byte
    int waitedMs_ = 0;      // time without a byte since the last one
};

} // namespace console
