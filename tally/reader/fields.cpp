// The fields of a record: numbers, the city and the skip to the next line, and the
// record made of them. The loops work on the block in memory and only call readMore
// when it runs dry.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "tally/reader/format.h"

namespace tally {

std::int32_t readNumber(DataFile& F) {
    if (F.pendingError != kNoError) return 0;

    // White space, across any number of line ends; at the end of the data (or a
    // failure, now pending) the number is 0.
    if (!skipWhiteSpace(F) || F.block[F.pos] == kEndOfDataMark) return 0;

    // The token: bytes above 32, at most kTokenMax. When it runs into the end of the
    // block, read more (the unread bytes move to the front) and look again.
    std::size_t length = 0;
    for (;;) {
        const unsigned char* const b = F.block.get() + F.pos;
        const std::size_t available = F.end - F.pos;
        const std::size_t limit = std::min(available, kTokenMax);
        while (length < limit && b[length] > 32) ++length;
        if (length < available || length == kTokenMax) break;
        if (!readMore(F)) break;
    }
    if (F.pendingError != kNoError) return 0;

    const std::string_view token(reinterpret_cast<const char*>(F.block.get() + F.pos), length);
    F.pos += length;
    std::int32_t value = 0;
    if (!parseNumberToken(token, value)) {
        setInvalidNumber(F, token);
        return 0;
    }
    return value;
}

CityName readCity(DataFile& F) {
    CityName city;
    if (F.pendingError != kNoError) return city;
    for (;;) {
        const unsigned char* const b = F.block.get() + F.pos;
        const std::size_t take = std::min(F.end - F.pos, kCityNameMax - city.length);
        char* const to = city.bytes + city.length;
        std::size_t n = 0;
        while (n < take && !endsCity(b[n])) {
            to[n] = static_cast<char>(b[n]);
            ++n;
        }
        city.length = static_cast<std::uint8_t>(city.length + n);
        F.pos += n;
        if (n < take || city.length == kCityNameMax) break; // a line end, or full
        if (!readMore(F)) break;
    }
    if (F.pendingError != kNoError) return CityName{};
    return city;
}

void skipLine(DataFile& F) {
    if (F.pendingError != kNoError) return;
    for (;;) {
        const unsigned char* const b = F.block.get();
        std::size_t i = F.pos;
        const std::size_t end = F.end;
        while (i < end && !endsCity(b[i])) ++i;
        if (i == F.end) {
            F.pos = i;
            if (!readMore(F)) return;
            continue;
        }
        const unsigned char c = b[i];
        if (c == kEndOfDataMark) {
            F.pos = i; // never consumed
            return;
        }
        F.pos = i + 1;
        if (c == kCarriageReturn) {
            if (F.pos == F.end && !readMore(F)) return;
            if (F.block[F.pos] == kLineFeed) ++F.pos;
        }
        return;
    }
}

TElem readRecord(DataFile& F) {
    TElem E;
    readRecord(F, E);
    return E;
}

void readRecord(DataFile& F, TElem& E) {
    ++F.recordsRead;
    if (F.pendingError != kNoError || !readPlainRecord(F, E)) {
        E.Loki = readNumber(F);
        E.Livi = readNumber(F);
        E.Varos = readCity(F);
        skipLine(F);
    }
    // After the whole line: the bytes it skipped count too.
    E.Varos.encoding = namesEncoding(F);
}

} // namespace tally
