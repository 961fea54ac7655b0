// The texts of the dialogue, the merge's stops and the reports, as code page 852 bytes;
// each is followed by its reading. Batch mode shows them too, as UTF-8. The texts that
// only batch mode and the program's own failures show are UTF-8 and stand where they are
// written: the usage text and the command line's errors (command_line.cpp), batch mode's
// remarks and stop lines (batch.cpp, file_list.cpp), its progress line (progress.cpp), the
// line for want of memory (program.cpp) and the console's failures (console/).
#pragma once

#include <string_view>

namespace tally {

using namespace std::string_view_literals;

// Line break inside texts: line feed, then carriage return.
inline constexpr std::string_view CRLF = "\n\r"sv;

inline constexpr std::string_view kDataReadingText = "Adatbeolvas\xA0"
                                                     "s"sv; // Adatbeolvasás
inline constexpr std::string_view kFileNamePrompt = "A f\xA0"
                                                    "jl neve:"sv; // A fájl neve:
inline constexpr std::string_view kMissingOrEmptyRemark = " <--\x81"
                                                          "res vagy nem l\x82"
                                                          "tez\x8B"
                                                          " f\xA0"
                                                          "jl!"sv; //  <--üres vagy nem létező fájl!
inline constexpr std::string_view kAnotherFileQuestion =
    "Van m\x82"
    "g tov\xA0"
    "bbi f\xA0"
    "jl? (I/.)"sv; // Van még további fájl? (I/.)
inline constexpr std::string_view kReadErrorText = ": olvas\xA0"
                                                   "si hiba"sv; // : olvasási hiba
inline constexpr std::string_view kNoMemoryText = ": nincs el\x82"
                                                  "g mem\xA2"
                                                  "ria"sv; // : nincs elég memória
inline constexpr std::string_view kListTitle =
    "Az egybef\xFB"
    "z\x8B"
    "tt, rendezett lista"sv; // Az egybefűzőtt, rendezett lista
inline constexpr std::string_view kStatisticsTitle =
    "Fogad\xA0"
    "si statisztika..."sv;                                              // Fogadási statisztika...
inline constexpr std::string_view kLokiTotalLabel = "Loki mellett: "sv; // Loki mellett:
inline constexpr std::string_view kLiverpoolTotalLabel =
    "Liverpool mellett: "sv; // Liverpool mellett:
inline constexpr std::string_view kMostVotesTitle = "Legt\x94"
                                                    "bben szavaz\xA2"
                                                    "k..."sv; // Legtöbben szavazók...
inline constexpr std::string_view kLokiMostLabel = "Loki mellett szavaz\xA2"
                                                   "k sz\xA0"
                                                   "ma:"sv; // Loki mellett szavazók száma:
inline constexpr std::string_view kLiverpoolMostLabel =
    "Liverpool mellett szavaz\xA2"
    "k sz\xA0"
    "ma:"sv; // Liverpool mellett szavazók száma:
inline constexpr std::string_view kPlaceLabel = ", a szavaz\xA0"
                                                "s helye:"sv; // , a szavazás helye:

} // namespace tally
