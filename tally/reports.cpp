#include "tally/reports.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "tally/texts.h"
#include "tally/walk.h"

namespace tally {

namespace {

void title(std::string_view text) {
    console::write(CRLF);
    console::write(text);
    console::write(CRLF);
    console::endLine();
}

// The decimal digits of every number below 100, two by two.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// A count in decimal at `at`, as std::to_chars writes it; returns the end. Two digits at a
// time from the end into a scratch of fixed size, then copied whole: the bytes past the
// end are scratch too, so the room at `at` is kCountRoom. (A list's line is mostly its two
// counts; this takes a third of to_chars' instructions.)
constexpr std::size_t kCountRoom = 12;
char* putCount(char* at, std::int32_t count) {
    std::uint32_t u = static_cast<std::uint32_t>(count);
    if (count < 0) {
        *at++ = '-';
        u = 0 - u;
    }
    char digits[20] = {}; // ten digits at most, before ten of scratch copied with them
    char* first = digits + 10;
    while (u >= 100) {
        const std::uint32_t rest = u / 100;
        first -= 2;
        std::memcpy(first, &kDigitPairs[2 * (u - 100 * rest)], 2);
        u = rest;
    }
    if (u >= 10) {
        first -= 2;
        std::memcpy(first, &kDigitPairs[2 * u], 2);
    } else {
        *--first = static_cast<char>('0' + u);
    }
    const auto length = static_cast<std::size_t>(digits + 10 - first);
    std::memcpy(at, first, 10); // the digits and scratch: a fixed size needs no call
    return at + length;
}

} // namespace

// The city, ": ", Loki, " / ", Livi and the line end go out as one piece: the console
// shows the same as for the separate writes (only ASCII follows the city, so no
// character spans two of them). The city is data: its control bytes are drawn as
// glyphs, so a city can never move the cursor over what is shown already.
void ElemKi(const TElem& E) {
    // "-2147483648" twice, the name and what stands between, and the scratch after the
    // last count.
    char line[kVarosMax + 2 + 11 + 3 + 1 + kCountRoom + 2];
    char* put = line;
    std::memcpy(put, E.Varos.Betu, kVarosMax); // all 30: a fixed size needs no call
    put += E.Varos.Hossz;
    *put++ = ':';
    *put++ = ' ';
    put = putCount(put, E.Loki);
    std::memcpy(put, " / ", 3);
    put = putCount(put + 3, E.Livi);
    *put++ = '\r'; // the console's line end, as endLine writes it
    *put++ = '\n';
    console::writeWithData({line, static_cast<std::size_t>(put - line)}, E.Varos.Hossz,
                           shownAs(E.Varos.Kodolas));
}

void addToFigures(Figures& f, const TElem& E) {
    f.sum.loki += E.Loki;
    f.sum.livi += E.Livi;
    if (E.Loki > f.most.loki) {
        f.most.loki = E.Loki;
        f.most.lokiCity = E.Varos;
    }
    if (E.Livi > f.most.livi) {
        f.most.livi = E.Livi;
        f.most.liviCity = E.Varos;
    }
}

void B(TLista& L, Figures& gathered) {
    title(kListaCim);
    walk(L, [&](const TElem& E) {
        ElemKi(E);
        addToFigures(gathered, E);
    });
    console::waitKey();
}

void B(TLista& L) {
    title(kListaCim);
    walk(L, [](const TElem& E) { ElemKi(E); });
    console::waitKey();
}

Totals totals(TLista& L) {
    Figures f;
    walk(L, [&](const TElem& E) { addToFigures(f, E); });
    return f.sum;
}

Maxima maxima(TLista& L) {
    Figures f;
    walk(L, [&](const TElem& E) { addToFigures(f, E); });
    return f.most;
}

void C(TLista& L) {
    C(L, totals(L));
}

void D(TLista& L) {
    D(L, maxima(L));
}

void C(TLista& L, const Totals& sum) {
    title(kStatisztikaCim);
    if (!Urese(L)) {
        console::write(kLokiMellett);
        console::writeNumber(sum.loki);
        console::endLine();
        console::write(kLiverpoolMellett);
        console::writeNumber(sum.livi);
        console::endLine();
    }
    console::waitKey();
}

void D(TLista& L, const Maxima& most) {
    title(kLegtobbenCim);
    if (!Urese(L)) {
        console::write(kLokiSzama);
        console::writeNumber(most.loki);
        console::write(kHelye);
        console::writeData(Szoveg(most.lokiCity), shownAs(most.lokiCity.Kodolas));
        console::endLine();
        console::write(kLiverpoolSzama);
        console::writeNumber(most.livi);
        console::write(kHelye);
        console::writeData(Szoveg(most.liviCity), shownAs(most.liviCity.Kodolas));
        console::endLine();
    }
    console::waitKey();
}

} // namespace tally
