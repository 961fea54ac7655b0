#include "tally/reports.h"

#include <charconv>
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

} // namespace

// The city, ": ", Loki, " / ", Livi and the line end go out as one piece: the console
// shows the same as for the separate writes (only ASCII follows the city, so no
// character spans two of them). The city is data: its control bytes are drawn as
// glyphs, so a city can never move the cursor over what is shown already.
void ElemKi(const TElem& E) {
    constexpr std::size_t kCount = 11; // "-2147483648"
    char line[kVarosMax + 2 + kCount + 3 + kCount + 2];
    char* put = line;
    std::memcpy(put, E.Varos.Betu, kVarosMax); // all 30: a fixed size needs no call
    put += E.Varos.Hossz;
    *put++ = ':';
    *put++ = ' ';
    put = std::to_chars(put, put + kCount, E.Loki).ptr;
    std::memcpy(put, " / ", 3);
    put = std::to_chars(put + 3, put + 3 + kCount, E.Livi).ptr;
    *put++ = '\r'; // the console's line end, as endLine writes it
    *put++ = '\n';
    console::writeWithData({line, static_cast<std::size_t>(put - line)}, E.Varos.Hossz);
}

void B(TLista& L) {
    title(kListaCim);
    walk(L, [](const TElem& E) { ElemKi(E); });
    console::waitKey();
}

void C(TLista& L) {
    title(kStatisztikaCim);
    if (!Urese(L)) {
        // 64-bit sums: a million counts of 2147483647 still add up exactly.
        std::int64_t LoDb = 0;
        std::int64_t LiDb = 0;
        walk(L, [&](const TElem& E) {
            LoDb += E.Loki;
            LiDb += E.Livi;
        });
        console::write(kLokiMellett);
        console::writeNumber(LoDb);
        console::endLine();
        console::write(kLiverpoolMellett);
        console::writeNumber(LiDb);
        console::endLine();
    }
    console::waitKey();
}

void D(TLista& L) {
    title(kLegtobbenCim);
    if (!Urese(L)) {
        std::int32_t LoMax = 0;
        std::int32_t LiMax = 0;
        TVaros LoVar{};
        TVaros LiVar{};
        // Strict comparisons: among equal maxima the first in list order wins.
        walk(L, [&](const TElem& E) {
            if (E.Loki > LoMax) {
                LoMax = E.Loki;
                LoVar = E.Varos;
            }
            if (E.Livi > LiMax) {
                LiMax = E.Livi;
                LiVar = E.Varos;
            }
        });
        console::write(kLokiSzama);
        console::writeNumber(LoMax);
        console::write(kHelye);
        console::writeData(Szoveg(LoVar));
        console::endLine();
        console::write(kLiverpoolSzama);
        console::writeNumber(LiMax);
        console::write(kHelye);
        console::writeData(Szoveg(LiVar));
        console::endLine();
    }
    console::waitKey();
}

} // namespace tally
