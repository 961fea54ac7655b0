// What the pseudo-terminal tests check at a program's end.
#pragma once

#include <gtest/gtest.h>

#include "pty/pty_harness.h"

namespace pty {

// The terminal has its mode back, and what the shell writes next is in the terminal's own
// colours (the cells the program drew keep theirs).
inline void expectTerminalGivenBack(Terminal& t) {
    EXPECT_TRUE(sameMode(t.modeBefore(), t.currentMode()));
    t.writeAsShell("\n$ ");
    const Cell prompt = t.cell(1, t.cursorRow());
    EXPECT_EQ(prompt.text, "$") << t.screenDump();
    EXPECT_EQ(prompt.foreground, kDefaultColor);
    EXPECT_EQ(prompt.background, kDefaultColor);
}

} // namespace pty
