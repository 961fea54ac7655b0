// Line input over any backend: keys in, echo through the backend's own write and
// cursor moves, so the screen model and the device stay in step.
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

// Backends that read keys typed by a person (the terminal, the Windows console, the
// memory console): line input and standard input both go through the line editor. A
// key source that can give nothing more throws TerminalGone from nextKey.
class InteractiveBackend : public Backend {
  public:
    using Backend::Backend;
    std::string readLine() override { return editLine(*this, false).text; }
    InputResult readStandardInput(std::string& chunk) override;
};

} // namespace console
