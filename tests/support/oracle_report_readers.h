// Strict readers of CSV (RFC 4180) and JSON (RFC 8259) text, written for the checks of
// batch mode's report forms: anything the standards do not allow is an error, so a
// writer's slip (a field left unquoted, a control character in a string, a broken
// escape) cannot pass as another reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/oracle_display.h"

namespace oracle {

// Records of fields; every record ends with CR LF. nullopt, with the reason in `error`,
// for text that is no such CSV.
inline std::optional<std::vector<std::vector<std::string>>> readCsv(std::string_view text,
                                                                    std::string& error) {
    // Each pass of the outer loop reads one record and each pass of the inner loop one field.
    // Empty text gives no records, while a bare CR LF gives a record with one empty field. Field
    // counts are not compared between records, so a caller that needs equal widths has to check
    // them.
    std::vector<std::vector<std::string>> records;
    std::size_t i = 0;
    while (i < text.size()) {
        std::vector<std::string> fields;
        for (;;) {
            std::string field;
            if (i < text.size() && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= text.size()) {
                        error = "quoted field not closed";
                        return std::nullopt;
                    }
                    if (text[i] == '"') {
                        // A doubled quote stands for one quote in the value, so "a""b" in quotes
                        // reads as a"b; a single one closes the field. Commas and line ends before
                        // the closing quote are plain content.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
            } else {
                // A lone CR or LF ends the field here as well, but then fails the CR LF test
                // below, so neither is taken as a record end or as data.
                while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    if (text[i] == '"') {
                        error = "quote inside an unquoted field at byte " + std::to_string(i);
                        return std::nullopt;
                    }
                    field += text[i++];
                }
            }
            fields.push_back(std::move(field));
            // A comma promises another field, so the loop goes round even at a line end: a,CR LF
            // gives "a" and an empty field.
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            // Whatever follows a field other than a comma must be CR LF. This also catches
            // characters after a closing quote and a last record without its line end; at the end
            // of the text substr is merely empty.
            if (text.substr(i, 2) == "\r\n") {
                i += 2;
                break;
            }
            error = "a record that does not end with CR LF at byte " + std::to_string(i);
            return std::nullopt;
        }
        records.push_back(std::move(fields));
    }
    return records;
}

// A parsed value as a tree. For an object, names[i] belongs to items[i], so the two vectors must
// grow together; for an array names stays empty and member() finds nothing.
struct Json {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;               // String: the value; Number: its text
    bool isInteger = false;         // Number: an integer that fits 64 bits
    std::int64_t integer = 0;       // Number, when isInteger
    std::vector<Json> items;        // Array; Object: the members' values
    std::vector<std::string> names; // Object: the members' names, in the order given

    // The member of that name, or nullptr.
    const Json* member(std::string_view name) const {
        // The pointer returned leads into items, so it lasts only as long as this value lives and
        // its items are left alone.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return &items[i];
        return nullptr;
    }
};

// A recursive descent parser over one shared position. value() picks the rule by the first
// character, and object() and array() call it back for what they hold. The first failure stops the
// parse with its reason in error_; take(), literal() and hex4() only return false and leave the
// message to their caller.
class JsonReader {
  public:
    // The one value of the text, or nullopt with the reason in error().
    std::optional<Json> read(std::string_view text) {
        text_ = text;
        pos_ = 0;
        error_.clear();
        // The whole text is checked as UTF-8 before any parsing, which lets string() copy bytes
        // from 0x80 up without looking at them again.
        for (std::size_t i = 0; i < text.size();) {
            const auto b = static_cast<std::uint8_t>(text[i]);
            if (b < 0x80) {
                ++i;
                continue;
            }
            const Utf8Char c = utf8At(text, i);
            if (c.length < 2) return fail("not UTF-8");
            i += c.length;
        }
        Json v;
        if (!value(v, 0)) return std::nullopt;
        // White space may follow the value but nothing else, so "1 2" is refused though its first
        // value is good.
        space();
        if (pos_ != text_.size()) return fail("text after the value");
        return v;
    }
    const std::string& error() const { return error_; }

  private:
    std::nullopt_t fail(std::string why) {
        error_ = why + " at byte " + std::to_string(pos_);
        return std::nullopt;
    }
    bool failed(std::string why) {
        fail(std::move(why));
        return false;
    }
    void space() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    // Skips white space before looking, so the callers need not do it around punctuation. The
    // character is consumed only when it matches.
    bool take(char c) {
        space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Skips no white space, unlike take(): the second half of a surrogate pair has to follow the
    // first directly. A mismatch leaves the position where it was.
    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    bool value(Json& v, int depth) {
        // Bounds the recursion, so deep nesting ends in an error rather than a stack overflow. The
        // outermost value has depth 0, so 65 arrays inside one another still pass and a value
        // within the innermost does not.
        if (depth > 64) return failed("nested too deep");
        space();
        if (pos_ >= text_.size()) return failed("no value");
        const char c = text_[pos_];
        if (c == '{') return object(v, depth);
        if (c == '[') return array(v, depth);
        if (c == '"') {
            v.kind = Json::Kind::String;
            return string(v.text);
        }
        if (literal("null")) {
            v.kind = Json::Kind::Null;
            return true;
        }
        if (literal("true")) {
            v.kind = Json::Kind::Boolean;
            v.boolean = true;
            return true;
        }
        if (literal("false")) {
            v.kind = Json::Kind::Boolean;
            return true;
        }
        // Anything not recognised above lands here too; number() finds no digit in it and reports
        // "no value".
        return number(v);
    }
    bool object(Json& v, int depth) {
        v.kind = Json::Kind::Object;
        ++pos_;
        // The empty object is settled before the loop, because after a comma a name is required:
        // {"a":1,} fails.
        if (take('}')) return true;
        do {
            space();
            std::string key;
            // string() records its own reason when it fails, whereas a missing quote records none.
            // error_ is empty until the first failure, so testing it keeps the more exact message.
            if (pos_ >= text_.size() || text_[pos_] != '"' || !string(key))
                return error_.empty() ? failed("no member name") : false;
            if (v.member(key) != nullptr) return failed("member \"" + key + "\" twice");
            if (!take(':')) return failed("no colon");
            Json member;
            if (!value(member, depth + 1)) return false;
            v.names.push_back(std::move(key));
            v.items.push_back(std::move(member));
        } while (take(','));
        return take('}') || failed("object not closed");
    }
    bool array(Json& v, int depth) {
        v.kind = Json::Kind::Array;
        ++pos_;
        if (take(']')) return true;
        do {
            Json item;
            if (!value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
        } while (take(','));
        return take(']') || failed("array not closed");
    }
    // Reads exactly four hex digits of either case, most significant first: 00e9 gives 0xE9. The
    // position may have moved when it fails, which does no harm because the callers then give up
    // the parse.
    bool hex4(std::uint32_t& unit) {
        if (text_.size() - pos_ < 4) return false;
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = text_[pos_++];
            unit <<= 4;
            if (h >= '0' && h <= '9') {
                unit |= static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                unit |= static_cast<std::uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                unit |= static_cast<std::uint32_t>(h - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }
    bool string(std::string& out) {
        ++pos_; // the opening quote
        for (;;) {
            if (pos_ >= text_.size()) return failed("string not closed");
            // Taken as unsigned, so that bytes from 0x80 up are not negative and mistaken for
            // control characters in the test below.
            const auto c = static_cast<std::uint8_t>(text_[pos_++]);
            if (c == '"') return true;
            if (c < 0x20) return failed("control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (pos_ >= text_.size()) return failed("escape at the end");
            const char e = text_[pos_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t unit;
                if (!hex4(unit)) return failed("bad \\u escape");
                if (unit >= 0xDC00 && unit <= 0xDFFF) return failed("lone low surrogate");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    std::uint32_t low;
                    // The order matters: low is set only once hex4() succeeds, and the range tests
                    // after it read low.
                    if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return failed("high surrogate without its pair");
                    // Each half carries ten bits above 0x10000. For D83D and DE00: 0x10000 + (0x3D
                    // << 10) + 0x200 = 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, unit);
                break;
            }
            default:
                return failed("unknown escape");
            }
        }
    }
    bool number(Json& v) {
        const std::size_t start = pos_;
        const auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        const std::size_t intStart = pos_;
        const std::size_t intDigits = digits();
        if (intDigits == 0) return failed("no value");
        // Zero alone, "-0" and "0.5" pass; "01" does not.
        if (intDigits > 1 && text_[intStart] == '0') return failed("leading zero");
        bool integral = true;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) return failed("no digits after the point");
            integral = false;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) return failed("no digits in the exponent");
            integral = false;
        }
        v.kind = Json::Kind::Number;
        v.text = std::string(text_.substr(start, pos_ - start));
        // Nineteen digits at most stay below 2^64, so the sum cannot wrap. With leading zeros
        // already refused, a longer integer is beyond 64 signed bits anyway and keeps only its
        // text. So do 1.0 and 1e3, which are not counted as integers.
        if (integral && intDigits <= 19) {
            const bool negative = v.text[0] == '-';
            std::uint64_t magnitude = 0;
            for (std::size_t k = negative ? 1 : 0; k < v.text.size(); ++k)
                magnitude = magnitude * 10 + static_cast<std::uint64_t>(v.text[k] - '0');
            // The negative side reaches one further, so -9223372036854775808 is still an integer.
            // Negating the unsigned magnitude before the cast avoids signed overflow for that
            // value.
            const std::uint64_t limit = negative ? 9223372036854775808u : 9223372036854775807u;
            if (magnitude <= limit) {
                v.isInteger = true;
                v.integer = negative ? static_cast<std::int64_t>(0 - magnitude)
                                     : static_cast<std::int64_t>(magnitude);
            }
        }
        return true;
    }

    // Only a view: the caller's text must stay alive while read() runs. The values and the error
    // message hold their own copies.
    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

} // namespace oracle
