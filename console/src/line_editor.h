// Line input over any backend: keys in, echo through the backend's own write and
// cursor moves, so the screen model and the device stay in step. Interactive backends
// (backend.h) read their lines through it.
#pragma once

#include <string>

#include "console/src/backend.h"

namespace console {

constexpr int kMaxLineCharacters = 254;

struct EditedLine {
    std::string text;        // the bytes as typed, without the line end
    bool endOfInput = false; // Ctrl+D on an empty line (only when asked for)
};

// Edits one line at the cursor until Enter. With ctrlDEndsInput, byte 4 typed on an
// empty line ends the input instead (nothing is written, the cursor stays).
EditedLine editLine(Backend& console, bool ctrlDEndsInput);

} // namespace console
