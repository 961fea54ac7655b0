// The program's own lines on standard error: its name, then what it has to say.
#pragma once

#include <initializer_list>
#include <string_view>

namespace tally {

// Writes "tally: TEXT" and a line end on standard error, then the lines `after` as they
// are (each with its own line end). Up to 4 KiB all of it goes in one write, which a pipe
// keeps whole beside other writers; a longer line goes in pieces. It takes no memory, so
// it also says that there is none left.
void writeErrorLine(std::string_view text, std::initializer_list<std::string_view> after = {});

} // namespace tally
