/*
 * Adds up the message's length first, then gathers it in a stack buffer for one write or, when too
 * long, writes it piece by piece.
 */
#include "tally/error_line.h"

#include <cstdio>
#include <cstring>

namespace tally {

void writeErrorLine(std::string_view text, std::initializer_list<std::string_view> after) {
    constexpr std::string_view kName = "tally: ";
    std::size_t size = kName.size() + text.size() + 1;
    for (const std::string_view line : after) size += line.size();
    // Through the C library's standard error, unbuffered: a write of its own each time.
    const auto put = [](std::string_view bytes) {
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    };
    char whole[4096];
    // A text of 4088 bytes alone still fits: 7 + 4088 + 1 = 4096.
    if (size > sizeof whole) {
        put(kName);
        put(text);
        put("\n");
        for (const std::string_view line : after) put(line);
        return;
    }
    char* at = whole;
    const auto add = [&at](std::string_view bytes) {
        // An empty view may hold a null pointer, which memcpy must not get.
        if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
        at += bytes.size();
    };
    add(kName);
    add(text);
    add("\n");
    for (const std::string_view line : after) add(line);
    put({whole, size});
}

} // namespace tally
