// Batch mode's forms write cities straight into the output buffer: the same characters
// dataAsUtf8 gives, escapes included, whatever the bytes and wherever the buffer fills.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/src/output_buffer.h"

namespace {

// Takes each write whole and answers 0 for success, so the buffer has no reason to stop. Pieces
// are joined as they arrive, so one sent too early shows up as text in the wrong place.
struct Collecting : console::OutputDevice {
    int writeAll(const char* data, std::size_t size) override {
        written.append(data, size);
        return 0;
    }
    std::string written;
};

using console::DataEncoding;
constexpr DataEncoding kEncodings[] = {DataEncoding::Utf8, DataEncoding::CodePage852};

// The plain way: the shown text, then each byte to escape preceded by the escape.
std::string escapedText(std::string_view bytes, std::string_view escaped, char escape,
                        DataEncoding encoding) {
    std::string text;
    // The escape is looked for in the converted text, not in the city's own bytes. With '"'
    // escaped by '"', a"b becomes a""b.
    for (const char c : console::dataAsUtf8(bytes, encoding)) {
        if (escaped.find(c) != std::string_view::npos) text += escape;
        text += c;
    }
    return text;
}

// Puts `filled` dots in front, so the city starts at a chosen offset in the buffer. The flush has
// to come before `written` is read, or the last piece could still be in the buffer.
std::string direct(std::string_view bytes, std::string_view escaped, char escape,
                   DataEncoding encoding, std::size_t filled = 0) {
    Collecting device;
    {
        console::OutputBuffer buffer(device);
        buffer.appendText(std::string(filled, '.'));
        buffer.appendDataAsUtf8(bytes, escaped, escape, encoding);
        buffer.flush();
    }
    // A dot goes out as one byte, so cutting `filled` bytes leaves exactly the city's part.
    return device.written.substr(filled);
}

TEST(FormOutput, CitiesAreTheShownCharactersWithTheirEscapes) {
    struct Escaping {
        std::string_view escaped;
        char escape;
    } const escapings[] = {{"", '"'}, {"\"", '"'}, {"\"\\", '\\'}};
    std::vector<std::string> cities = {
        "",
        "Budapest",
        "Celld\x94m\x94lk",
        "a\"b\\c,d",
        "\"\"",
        "\\",
        "\xC5\x91r\xC3\xA9s",                   // UTF-8: two one-cell characters
        "\xD6\x81 \xC3",                        // a pair and a lone lead byte
        std::string("\0\a\b\t\n\r\x1a\x7f", 8), // controls are drawn as glyphs
        "\xE2\x80\x8B\xF0\x9F\x98\x80",         // zero width, wide: byte by byte
    };
    for (int b = 0; b < 256; ++b) cities.push_back(std::string(1, static_cast<char>(b)) + "\"x");
    std::mt19937 random(7);
    const std::string pool = "ab\",\\ \xC3\xA9\xC5\x91\xE2\x94\x80\x94\x0a\x0d\x07\xF0\x9F";
    for (int i = 0; i < 500; ++i) {
        std::string city;
        for (std::size_t n = random() % 31; n > 0; --n) city += pool[random() % pool.size()];
        cities.push_back(city);
    }
    for (const DataEncoding encoding : kEncodings) {
        for (const std::string& city : cities) {
            for (const Escaping& e : escapings) {
                const std::string expected = escapedText(city, e.escaped, e.escape, encoding);
                EXPECT_EQ(direct(city, e.escaped, e.escape, encoding), expected) << city;
                // Put together apart, for another thread's piece of the forms.
                console::DataLines apart;
                console::addFormRow(apart, {}, city, e.escaped, e.escape, encoding, {});
                EXPECT_EQ(std::string(apart.bytes.data(), apart.size), expected) << city;
            }
        }
        // At the end of a full buffer: the pieces go out in order.
        for (std::size_t filled :
             {console::OutputBuffer::kCapacity - 5, console::OutputBuffer::kCapacity - 1,
              console::OutputBuffer::kCapacity + 3}) {
            const std::string city = "\x94\"\xC3\xA9" + std::string(25, 'z');
            EXPECT_EQ(direct(city, "\"", '"', encoding, filled),
                      escapedText(city, "\"", '"', encoding))
                << filled;
        }
    }
}

TEST(FormOutput, ARowIsItsTextTheCityAndItsTextInOrder) {
    // Wherever the buffer stands, and with texts too long for one look at the room.
    const std::string city = "\x94\"\xC3\xA9,z\\" + std::string(20, '\x8b');
    const std::string longText(console::OutputBuffer::kCapacity + 10, 'x');
    const std::pair<std::string, std::string> texts[] = {{"", ""},
                                                         {"\"", "\",1,2\r\n"},
                                                         {",\n    {\"city\": \"", "\"}"},
                                                         {longText, "|"},
                                                         {"|", longText}};
    for (const DataEncoding encoding : kEncodings) {
        for (const auto& [before, after] : texts) {
            for (std::size_t filled : {std::size_t{0}, console::OutputBuffer::kCapacity - 40,
                                       console::OutputBuffer::kCapacity - 1}) {
                Collecting device;
                {
                    console::OutputBuffer buffer(device);
                    buffer.appendText(std::string(filled, '.'));
                    buffer.appendFormRow(before, city, "\"\\", '\\', encoding, after);
                    buffer.flush();
                }
                EXPECT_EQ(device.written.substr(filled),
                          before + escapedText(city, "\"\\", '\\', encoding) + after)
                    << before.size() << ", " << after.size() << ", " << filled;
            }
            // Apart, after what was put before: text, then the row.
            console::DataLines apart;
            console::addFormText(apart, "head");
            console::addFormRow(apart, before, city, "\"\\", '\\', encoding, after);
            EXPECT_EQ(std::string(apart.bytes.data(), apart.size),
                      "head" + before + escapedText(city, "\"\\", '\\', encoding) + after);
        }
    }
}

TEST(FormOutput, TextOfAnyLengthGoesOutWhole) {
    Collecting device;
    std::string text;
    // The rows add up to 318,890 bytes passed in a single call. Their carriage returns must
    // survive, unlike those given to console::write in stream mode.
    for (int i = 0; i < 30000; ++i) text += "row " + std::to_string(i) + "\r\n";
    {
        console::OutputBuffer buffer(device);
        buffer.appendText("head,");
        buffer.appendText(text);
        buffer.flush();
    }
    EXPECT_EQ(device.written, "head," + text);
}

} // namespace
