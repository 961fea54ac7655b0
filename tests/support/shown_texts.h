// The program's texts as a screen or stream mode shows them (UTF-8), for the tests that
// run the real program; and the same with the line ends that stream mode writes around
// them.
#pragma once

#include <string>

namespace shown {

inline const std::string kHeading = "Adatbeolvas\u00e1s";
inline const std::string kPrompt = "A f\u00e1jl neve:";
inline const std::string kRemark = " <--\u00fcres vagy nem l\u00e9tez\u0151 f\u00e1jl!";
inline const std::string kQuestion = "Van m\u00e9g tov\u00e1bbi f\u00e1jl? (I/.)";
inline const std::string kReadError = ": olvas\u00e1si hiba";
inline const std::string kListTitle = "Az egybef\u0171z\u0151tt, rendezett lista";
inline const std::string kTotalsTitle = "Fogad\u00e1si statisztika...";
inline const std::string kMaximaTitle = "Legt\u00f6bben szavaz\u00f3k...";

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
