// A fuzz input taken apart front to back: choices, counts and pieces of bytes. Past the
// end every choice is 0 and every piece empty, so any input is a whole script.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }
    std::size_t left() const { return rest_.size(); }

    std::uint8_t byte() {
        if (rest_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(rest_[0]);
        rest_.remove_prefix(1);
        return b;
    }
    // Two bytes, low first.
    std::uint16_t word() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    // 0..count-1.
    std::size_t choice(std::size_t count) { return byte() % count; }
    // Up to n bytes.
    std::string_view bytes(std::size_t n) {
        const std::string_view piece = rest_.substr(0, std::min(n, rest_.size()));
        rest_.remove_prefix(piece.size());
        return piece;
    }
    std::string_view rest() { return bytes(rest_.size()); }

  private:
    std::string_view rest_;
};
