// The stream output, for arbitrary bytes written in arbitrary pieces: it must put out
// exactly what the display rule gives glyph by glyph (each glyph's character through the
// sanitiser, a line feed as "\n", nothing for the other controls) and keep the cursor
// where a cell model fed the same pieces has it. This covers the runs of single-byte
// glyphs, which take shortcuts of their own, and the flushes of the output buffer.
//
// Input: byte 0 the window width (1..100), byte 1 its height (1..30), byte 2 the start
// column, then pieces: a head byte (bits 0..5 the length; bits 6 and 7: 1 the piece is
// data from a file, 3 it is written 300 times, so long outputs cross the buffer's size)
// and the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "console/src/display.h"
#include "console/src/screen.h"
#include "console/src/stream_backend.h"
#include "fuzz_output_file.h"
#include "support/display_rule.h"

using namespace console;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int w = 1 + data[0] % 100;
    const int h = 1 + data[1] % 30;
    const int startX = 1 + data[2] % w;

    static const int out = memfd_create("fuzz-stream", 0);
    FUZZ_REQUIRE(out >= 0 && ftruncate(out, 0) == 0 && lseek(out, 0, SEEK_SET) == 0);

    Screen model = makeScreen(w, h, true);
    placeCursor(model, startX, 1);
    std::string expected;
    {
        StreamBackend stream(-1, out, w, h);
        stream.moveCursor(startX, 1);
        for (std::size_t i = 3; i < size;) {
            const std::uint8_t head = data[i++];
            const std::size_t length = std::min<std::size_t>(head & 63, size - i);
            const int times = (head >> 6) == 3 ? 300 : 1;
            const bool isData = (head >> 6) == 1;
            const std::string_view piece(reinterpret_cast<const char*>(data + i), length);
            i += length;
            for (int k = 0; k < times; ++k) {
                const std::size_t dataLength = isData ? piece.size() : 0;
                stream.write(piece, dataLength, console::DataEncoding::Utf8);
                applyBytes(model, piece, dataLength);
                support::appendStreamOutput(piece, isData, expected);
                FUZZ_REQUIRE(stream.screen.x == model.x && stream.screen.y == model.y);
            }
        }
        FUZZ_REQUIRE(stream.screen.scrolls == model.scrolls);
    } // the backend writes out the rest as it goes
    FUZZ_REQUIRE(fileContents(out) == expected);
    return 0;
}
