// The stream output, for arbitrary bytes written in arbitrary pieces through an output
// buffer of a capacity the fuzzer picks (small, so that it fills and is written out in
// the middle of runs of every kind): it must put out exactly what the display model
// (support/oracle_display.h: its own byte table and UTF-8 reading, data from a code page
// 852 file byte by byte) says, and keep the cursor where that model's window has it.
//
// Input: byte 0 the window width (1..100), byte 1 its height (1..30), byte 2 the start
// column, byte 3 the buffer's capacity, then pieces: a head byte (bits 0..5 the piece's
// length; bit 6: the piece begins with data from a file; bit 7: everything is written out
// after it), for a piece with data a byte that describes it (bits 0..6 the data's length,
// at most the piece's; bit 7: the file is code page 852, otherwise UTF-8), and the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/src/output_buffer.h"
#include "console/src/stream_backend.h"
#include "fuzz_input.h"
#include "memory_files.h"
#include "support/oracle_display.h"

using namespace console;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const int w = 1 + in.byte() % 100;
    const int h = 1 + in.byte() % 30;
    const int startX = 1 + in.byte() % w;
    const std::uint8_t capacityChoice = in.byte();
    const std::size_t capacity = capacityChoice < 250
                                     ? OutputBuffer::kMinCapacity + capacityChoice * 2u
                                     : OutputBuffer::kCapacity;

    static const MemoryFile out;
    out.fill("");
    oracle::Window model(w, h, false);
    model.move(startX, 1);
    std::string expected;
    {
        StreamBackend stream(-1, out.fd(), w, h, capacity);
        stream.moveCursor(startX, 1);
        while (!in.empty()) {
            const std::uint8_t head = in.byte();
            const std::uint8_t dataHead = (head & 0x40) != 0 ? in.byte() : 0;
            const bool codePage852 = (dataHead & 0x80) != 0;
            const std::string_view piece = in.bytes(head & 63);
            const std::size_t dataLength = std::min<std::size_t>(dataHead & 127, piece.size());
            stream.write(piece, dataLength,
                         codePage852 ? DataEncoding::CodePage852 : DataEncoding::Utf8);
            const auto encoding =
                codePage852 ? oracle::Encoding::CodePage852 : oracle::Encoding::Utf8;
            model.write(piece, dataLength, encoding);
            expected += oracle::streamText(piece, dataLength, encoding);
            FUZZ_REQUIRE(stream.screen.x == model.x() && stream.screen.y == model.y());
            if (head & 0x80) {
                stream.flush();
                FUZZ_REQUIRE(out.contents() == expected);
            }
        }
        FUZZ_REQUIRE(stream.screen.scrolls == model.scrolls());
    } // the backend writes out the rest as it goes
    FUZZ_REQUIRE(out.contents() == expected);
    return 0;
}
