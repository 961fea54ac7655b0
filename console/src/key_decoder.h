// The decoder that turns the bytes a terminal sends into keys (console/keys.h). It is
// pure: it is fed bytes and elapsed time, so it is tested without a terminal. The
// grammar of what it reads is at the top of key_decoder.cpp.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace console {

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
    static constexpr std::uint8_t kMaxSequence = 32; // longer sequences are skipped
    void resolve(bool timedOut, std::vector<Key>& out);

    std::uint8_t buf_[kMaxSequence] = {}; // bytes of the one unfinished key
    std::uint8_t len_ = 0;
    bool skipping_ = false; // inside a runaway sequence, up to its final byte
    int waitedMs_ = 0;      // time without a byte since the last one
};

} // namespace console
