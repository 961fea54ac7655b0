// The fixed sequences the terminal is driven with, for the backend that draws and for the
// mode that gives the terminal back.
#pragma once

#include <string_view>

namespace console {

inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
inline constexpr std::string_view kEraseRow = "\x1b[2K";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";

} // namespace console
