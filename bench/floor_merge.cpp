// The floor for bench/compare.py --floor: the program's merge and reports in stream mode,
// written the plain way a short version would be (each file read whole, std::stable_sort,
// std::merge, one output buffer), for the generated data sets: "LOKI LIVI CITY" lines with
// decimal counts, names of printable ASCII and code page 852 letters.
//
//   floor_merge FILE...
//
// Built by `make bench` (build/bench/bin/floor_merge), or alone:
//   c++ -std=c++20 -O3 -static-libstdc++ -static-libgcc bench/floor_merge.cpp -o floor_merge
// (statically linked like the program, so a short run does not time the loader alone).

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kCityMax = 30; // the blank before the name included

struct Record {
    std::string_view city; // points into the file's bytes, kept until the end
    std::int32_t loki;
    std::int32_t livi;
};

// string_view compares as unsigned char (char_traits<char>), a prefix before the longer
// name: the program's name order.
bool byCity(const Record& a, const Record& b) {
    return a.city < b.city;
}

// Code page 852 bytes from 128 on, as UTF-8. Bytes below 128 are shown as they are.
constexpr std::string_view kUtf8High[128] = {
    "\xC3\x87",     "\xC3\xBC",     "\xC3\xA9",     "\xC3\xA2",     "\xC3\xA4",     "\xC5\xAF",
    "\xC4\x87",     "\xC3\xA7",     "\xC5\x82",     "\xC3\xAB",     "\xC5\x90",     "\xC5\x91",
    "\xC3\xAE",     "\xC5\xB9",     "\xC3\x84",     "\xC4\x86",     "\xC3\x89",     "\xC4\xB9",
    "\xC4\xBA",     "\xC3\xB4",     "\xC3\xB6",     "\xC4\xBD",     "\xC4\xBE",     "\xC5\x9A",
    "\xC5\x9B",     "\xC3\x96",     "\xC3\x9C",     "\xC5\xA4",     "\xC5\xA5",     "\xC5\x81",
    "\xC3\x97",     "\xC4\x8D",     "\xC3\xA1",     "\xC3\xAD",     "\xC3\xB3",     "\xC3\xBA",
    "\xC4\x84",     "\xC4\x85",     "\xC5\xBD",     "\xC5\xBE",     "\xC4\x98",     "\xC4\x99",
    "\xC2\xAC",     "\xC5\xBA",     "\xC4\x8C",     "\xC5\x9F",     "\xC2\xAB",     "\xC2\xBB",
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xC3\x81",
    "\xC3\x82",     "\xC4\x9A",     "\xC5\x9E",     "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97",
    "\xE2\x95\x9D", "\xC5\xBB",     "\xC5\xBC",     "\xE2\x94\x90", "\xE2\x94\x94", "\xE2\x94\xB4",
    "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xC4\x82",     "\xC4\x83",
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90",
    "\xE2\x95\xAC", "\xC2\xA4",     "\xC4\x91",     "\xC4\x90",     "\xC4\x8E",     "\xC3\x8B",
    "\xC4\x8F",     "\xC5\x87",     "\xC3\x8D",     "\xC3\x8E",     "\xC4\x9B",     "\xE2\x94\x98",
    "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xC5\xA2",     "\xC5\xAE",     "\xE2\x96\x80",
    "\xC3\x93",     "\xC3\x9F",     "\xC3\x94",     "\xC5\x83",     "\xC5\x84",     "\xC5\x88",
    "\xC5\xA0",     "\xC5\xA1",     "\xC5\x94",     "\xC3\x9A",     "\xC5\x95",     "\xC5\xB0",
    "\xC3\xBD",     "\xC3\x9D",     "\xC5\xA3",     "\xC2\xB4",     "\xC2\xAD",     "\xCB\x9D",
    "\xCB\x9B",     "\xCB\x87",     "\xCB\x98",     "\xC2\xA7",     "\xC3\xB7",     "\xC2\xB8",
    "\xC2\xB0",     "\xC2\xA8",     "\xCB\x99",     "\xC5\xB1",     "\xC5\x98",     "\xC5\x99",
    "\xE2\x96\xA0", "\xC2\xA0",
};

// Standard output through one buffer, written when full and at the end.
class Output {
  public:
    ~Output() { flush(); }

    void text(std::string_view s) {
        room(s.size());
        std::memcpy(buf_.data() + used_, s.data(), s.size());
        used_ += s.size();
    }

    void number(std::int64_t v) {
        room(20);
        char* at = buf_.data() + used_;
        used_ = static_cast<std::size_t>(std::to_chars(at, at + 20, v).ptr - buf_.data());
    }

    void city(std::string_view c) {
        room(3 * kCityMax);
        for (const unsigned char b : c) {
            if (b < 128)
                buf_[used_++] = static_cast<char>(b);
            else
                text(kUtf8High[b - 128]);
        }
    }

    void flush() {
        if (used_ != 0 && std::fwrite(buf_.data(), 1, used_, stdout) != used_) std::exit(1);
        used_ = 0;
    }

  private:
    void room(std::size_t n) {
        if (buf_.size() - used_ < n) flush();
    }

    std::vector<char> buf_ = std::vector<char>(1 << 20);
    std::size_t used_ = 0;
};

[[noreturn]] void fail(const char* path, const char* what) {
    std::fprintf(stderr, "%s: %s\n", path, what);
    std::exit(1);
}

// The whole file; false when it cannot be opened.
bool readFile(const char* path, std::string& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    if (std::fseek(f, 0, SEEK_END) != 0) fail(path, "cannot seek");
    const long size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) fail(path, "cannot seek");
    out.resize(static_cast<std::size_t>(size));
    if (std::fread(out.data(), 1, out.size(), f) != out.size()) fail(path, "read error");
    std::fclose(f);
    return true;
}

// The records in reading order. Empty lines are skipped, as the program does.
std::vector<Record> parse(std::string_view text, const char* path) {
    std::vector<Record> records;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (eol == nullptr) eol = end;
        const char* const next = eol == end ? end : eol + 1;
        if (eol > p && eol[-1] == '\r') --eol;
        if (eol != p) {
            Record r{};
            const auto loki = std::from_chars(p, eol, r.loki);
            if (loki.ec != std::errc() || loki.ptr == eol || *loki.ptr != ' ')
                fail(path, "invalid number");
            const auto livi = std::from_chars(loki.ptr + 1, eol, r.livi);
            if (livi.ec != std::errc()) fail(path, "invalid number");
            const std::size_t length = static_cast<std::size_t>(eol - livi.ptr);
            r.city = std::string_view(livi.ptr, std::min(length, kCityMax));
            records.push_back(r);
        }
        p = next;
    }
    return records;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> contents; // the records' names point into these
    contents.reserve(static_cast<std::size_t>(argc));
    std::vector<Record> list;
    for (int i = 1; i < argc; ++i) {
        std::string& text = contents.emplace_back();
        if (!readFile(argv[i], text)) {
            std::fprintf(stderr, "%s: cannot open, skipped\n", argv[i]);
            continue;
        }
        std::vector<Record> records = parse(text, argv[i]);
        std::stable_sort(records.begin(), records.end(), byCity);
        // The program lists equal names later line first ...
        for (auto run = records.begin(); run != records.end();) {
            const auto next = std::find_if(run + 1, records.end(),
                                           [&](const Record& r) { return r.city != run->city; });
            std::reverse(run, next);
            run = next;
        }
        // ... and later file first: std::merge takes equal ones from its first range.
        std::vector<Record> merged;
        merged.reserve(list.size() + records.size());
        std::merge(records.begin(), records.end(), list.begin(), list.end(),
                   std::back_inserter(merged), byCity);
        list.swap(merged);
    }

    Output out;
    out.text("\nAz egybefűzőtt, rendezett lista\n\n");
    for (const Record& r : list) {
        out.city(r.city);
        out.text(": ");
        out.number(r.loki);
        out.text(" / ");
        out.number(r.livi);
        out.text("\n");
    }

    out.text("\nFogadási statisztika...\n\n");
    if (!list.empty()) {
        std::int64_t loki = 0;
        std::int64_t livi = 0;
        for (const Record& r : list) {
            loki += r.loki;
            livi += r.livi;
        }
        out.text("Loki mellett: ");
        out.number(loki);
        out.text("\nLiverpool mellett: ");
        out.number(livi);
        out.text("\n");
    }

    out.text("\nLegtöbben szavazók...\n\n");
    if (!list.empty()) {
        // Strictly greater: among equal maxima the first in list order wins.
        const Record* lokiMax = nullptr;
        const Record* liviMax = nullptr;
        std::int32_t loki = 0;
        std::int32_t livi = 0;
        for (const Record& r : list) {
            if (r.loki > loki) {
                loki = r.loki;
                lokiMax = &r;
            }
            if (r.livi > livi) {
                livi = r.livi;
                liviMax = &r;
            }
        }
        out.text("Loki mellett szavazók száma:");
        out.number(loki);
        out.text(", a szavazás helye:");
        if (lokiMax != nullptr) out.city(lokiMax->city);
        out.text("\nLiverpool mellett szavazók száma:");
        out.number(livi);
        out.text(", a szavazás helye:");
        if (liviMax != nullptr) out.city(liviMax->city);
        out.text("\n");
    }
    return 0;
}
