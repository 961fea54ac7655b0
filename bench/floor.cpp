// The shared floor program that bench/compare.py --floor measures against, kept here as it
// was handed round, so that every machine builds the same one (compare.py builds it with
// g++ -O2 -std=c++20 into build/floor/).
//
// Timing floor for the tally job: the least work a program can do for it.
// Written for measurement only; it is not the product and skips everything
// the product must also handle (prefixes, errors, byte 26, odd line ends).
//
//   floor FILE...      stream: read each file in 1 MiB reads, parse
//                      "LOKI LIVI CITY" per line, write "CITY: LOKI / LIVI"
//                      through one 1 MiB output buffer, sum (64-bit) and
//                      keep the maxima.  No merge: files are taken in turn.
//   floor -m FILE...   merge: read every file whole, parse it into a record
//                      array, merge the arrays in ascending byte order of
//                      city (equal names: the one read later first, within a
//                      file and across files), then report as above.  This is
//                      the job itself done the cheapest way, for sorted files.
//
// Output: the listing lines, then the totals and maxima, on standard output.
// Build: g++ -O2 -std=c++20 -o floor floor.cpp

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBuf = 1 << 20;
constexpr size_t kMaxCity = 30;

[[noreturn]] void die(const char* what, const char* name) {
    std::fprintf(stderr, "floor: %s: %s\n", what, name);
    std::exit(2);
}

// Output through one buffer, written when full.
struct Out {
    std::vector<char> buf = std::vector<char>(kBuf);
    size_t n = 0;
    void flush() {
        size_t off = 0;
        while (off < n) {
            ssize_t w = ::write(1, buf.data() + off, n - off);
            if (w <= 0) die("write failed", "stdout");
            off += size_t(w);
        }
        n = 0;
    }
    void room(size_t k) {
        if (n + k > buf.size()) flush();
    }
    void put(const char* s, size_t k) {
        std::memcpy(buf.data() + n, s, k);
        n += k;
    }
    void num(int64_t v) {
        char t[24];
        int i = 24;
        uint64_t u = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
        do {
            t[--i] = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0) t[--i] = '-';
        put(t + i, size_t(24 - i));
    }
    ~Out() { flush(); }
};

struct Rec {
    const char* city;
    uint32_t len;
    int32_t loki, livi;
};

struct Tally {
    int64_t lo = 0, li = 0;
    int32_t loMax = 0, liMax = 0;
    std::string loVar, liVar;
    void add(const Rec& r, Out& o) {
        o.room(r.len + 32);
        o.put(r.city, r.len);
        o.put(": ", 2);
        o.num(r.loki);
        o.put(" / ", 3);
        o.num(r.livi);
        o.put("\n", 1);
        lo += r.loki;
        li += r.livi;
        if (r.loki > loMax) {
            loMax = r.loki;
            loVar.assign(r.city, r.len);
        }
        if (r.livi > liMax) {
            liMax = r.livi;
            liVar.assign(r.city, r.len);
        }
    }
    void report(Out& o) {
        auto line = [&](const char* label, int64_t v, const std::string* city) {
            o.room(128);
            o.put(label, std::strlen(label));
            o.num(v);
            if (city) {
                o.put(", a szavazás helye:", std::strlen(", a szavazás helye:"));
                o.put(city->data(), city->size());
            }
            o.put("\n", 1);
        };
        line("Loki mellett: ", lo, nullptr);
        line("Liverpool mellett: ", li, nullptr);
        line("Loki mellett szavazók száma:", loMax, &loVar);
        line("Liverpool mellett szavazók száma:", liMax, &liVar);
    }
};

// Parses one line [p, e) (no line end inside).
inline Rec parse(const char* p, const char* e) {
    auto number = [&](int32_t& v) {
        while (p < e && (unsigned char)*p <= 32) ++p;
        bool neg = p < e && *p == '-';
        if (p < e && (*p == '-' || *p == '+')) ++p;
        int64_t x = 0;
        while (p < e && unsigned(*p - '0') < 10) x = x * 10 + (*p++ - '0');
        v = int32_t(neg ? -x : x);
    };
    Rec r;
    number(r.loki);
    number(r.livi);
    r.city = p;
    size_t len = size_t(e - p);
    r.len = uint32_t(len < kMaxCity ? len : kMaxCity);
    return r;
}

// Splits [p, e) into lines and calls f for each complete one; returns the
// start of the unfinished last line.
template <class F> const char* lines(const char* p, const char* e, F&& f) {
    while (p < e) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)));
        if (!nl) return p;
        const char* end = (nl > p && nl[-1] == '\r') ? nl - 1 : nl;
        f(parse(p, end));
        p = nl + 1;
    }
    return p;
}

int openOrDie(const char* name) {
    int fd = ::open(name, O_RDONLY);
    if (fd < 0) die("cannot open", name);
    return fd;
}

void stream(int argc, char** argv, Tally& t, Out& o) {
    std::vector<char> in(kBuf + 4096);
    for (int i = 0; i < argc; ++i) {
        int fd = openOrDie(argv[i]);
        size_t keep = 0;
        for (;;) {
            if (keep == in.size()) in.resize(in.size() * 2);
            ssize_t r = ::read(fd, in.data() + keep, in.size() - keep);
            if (r < 0) die("read failed", argv[i]);
            size_t have = keep + size_t(r);
            if (r == 0) { // last line without a line end
                if (have) t.add(parse(in.data(), in.data() + have), o);
                break;
            }
            const char* rest =
                lines(in.data(), in.data() + have, [&](const Rec& rec) { t.add(rec, o); });
            keep = size_t(in.data() + have - rest);
            std::memmove(in.data(), rest, keep);
        }
        ::close(fd);
    }
}

inline bool less(const Rec& a, const Rec& b) {
    int c = std::memcmp(a.city, b.city, a.len < b.len ? a.len : b.len);
    return c < 0 || (c == 0 && a.len < b.len);
}

void merge(int argc, char** argv, Tally& t, Out& o) {
    const size_t k = size_t(argc);
    std::vector<std::vector<char>> data(k);
    std::vector<std::vector<Rec>> recs(k);
    for (int i = 0; i < argc; ++i) {
        int fd = openOrDie(argv[i]);
        struct stat st;
        if (::fstat(fd, &st) != 0) die("cannot stat", argv[i]);
        auto& d = data[size_t(i)];
        d.resize(size_t(st.st_size));
        size_t have = 0;
        while (have < d.size()) {
            ssize_t r = ::read(fd, d.data() + have, d.size() - have);
            if (r < 0) die("read failed", argv[i]);
            if (r == 0) break;
            have += size_t(r);
        }
        ::close(fd);
        d.resize(have);
        auto& v = recs[size_t(i)];
        v.reserve(have / 24 + 16);
        const char* rest =
            lines(d.data(), d.data() + have, [&](const Rec& rec) { v.push_back(rec); });
        if (rest < d.data() + have) v.push_back(parse(rest, d.data() + have));
        // Equal names of one file: the one read later first, as in the list.
        for (size_t a = 0; a < v.size();) {
            size_t b = a + 1;
            while (b < v.size() && v[b].len == v[a].len &&
                   std::memcmp(v[b].city, v[a].city, v[a].len) == 0)
                ++b;
            if (b - a > 1) std::reverse(v.begin() + long(a), v.begin() + long(b));
            a = b;
        }
    }
    // K-way merge with a linear scan of the K heads (K is small).
    std::vector<size_t> at(k, 0);
    for (;;) {
        int best = -1;
        for (int i = argc - 1; i >= 0; --i) { // later file first on ties
            size_t k = at[size_t(i)];
            if (k == recs[size_t(i)].size()) continue;
            if (best < 0 || less(recs[size_t(i)][k], recs[size_t(best)][at[size_t(best)]]))
                best = i;
        }
        if (best < 0) break;
        t.add(recs[size_t(best)][at[size_t(best)]++], o);
    }
}

} // namespace

int main(int argc, char** argv) {
    bool m = argc > 1 && std::strcmp(argv[1], "-m") == 0;
    int first = m ? 2 : 1;
    Tally t;
    Out o;
    if (m)
        merge(argc - first, argv + first, t, o);
    else
        stream(argc - first, argv + first, t, o);
    t.report(o);
    return 0;
}
