// The program's texts as the console shows them (UTF-8: a screen's rows, stream mode,
// batch mode's standard error), for every test that spells them; and the same with the
// line ends that stream mode writes around them.
#pragma once

#include <string>

namespace shown {

inline const std::string kHeading = "Adatbeolvas\u00e1s";
inline const std::string kPrompt = "A f\u00e1jl neve:";
inline const std::string kRemark = " <--\u00fcres vagy nem l\u00e9tez\u0151 f\u00e1jl!";
inline const std::string kQuestion = "Van m\u00e9g tov\u00e1bbi f\u00e1jl? (I/.)";
inline const std::string kReadError = ": olvas\u00e1si hiba";
inline const std::string kNoMemory = ": nincs el\u00e9g mem\u00f3ria";
inline const std::string kListTitle = "Az egybef\u0171z\u0151tt, rendezett lista";
inline const std::string kTotalsTitle = "Fogad\u00e1si statisztika...";
inline const std::string kMaximaTitle = "Legt\u00f6bben szavaz\u00f3k...";
// The lines of the totals and the maxima begin with these; a maximum's city follows kWhere.
inline const std::string kLokiTotal = "Loki mellett: ";
inline const std::string kLiviTotal = "Liverpool mellett: ";
inline const std::string kLokiMost = "Loki mellett szavaz\u00f3k sz\u00e1ma:";
inline const std::string kLiviMost = "Liverpool mellett szavaz\u00f3k sz\u00e1ma:";
inline const std::string kWhere = ", a szavaz\u00e1s helye:";
// The console's failures on standard error, after "tally: ": the terminal went away,
// and output that cannot be written (the system's reason follows).
inline const std::string kTerminalGone = "a termin\u00e1l megsz\u0171nt";
inline const std::string kCannotWrite = "a kimenet nem \u00edrhat\u00f3: ";

// Stream mode: a text after CRLF (line feed, carriage return) starts a new line, and
// every line feed is "\n".
namespace stream {
inline const std::string kHeader = kHeading + "\n\n";
inline const std::string kPrompt = "\n" + shown::kPrompt;
inline const std::string kQuestion = "\n" + shown::kQuestion + "\n";
inline const std::string kRemark = shown::kRemark + "\n";
inline const std::string kListTitle = "\n" + shown::kListTitle + "\n\n";
inline const std::string kTotalsTitle = "\n" + shown::kTotalsTitle + "\n\n";
inline const std::string kMaximaTitle = "\n" + shown::kMaximaTitle + "\n\n";
} // namespace stream

} // namespace shown
