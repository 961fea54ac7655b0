// The terminal's mode: raw while the program runs, and always given back.
//
// A normal end (and an exception) goes through leaveRawMode. Every signal whose default
// action ends the process (but one ignored when the program started) restores the saved
// mode in its handler, resets the colours when the program had set any (SGR 0), and ends
// the process by the same signal with its default action; std::terminate gives the
// terminal back the same way before the usual report and abort. SIGTSTP sent from outside
// gives the terminal back, then stops; SIGCONT takes it again (raw mode) and tells the
// backend, which places the cursor and sets its colours anew (takeResumed, waitForInput).
// The handlers use async-signal-safe calls only and allocate nothing.
#pragma once

#include <termios.h>

namespace console {

// The settings the program runs with: no echo, no canonical input, no output
// post-processing, no flow control (Ctrl+S arrives), no extended input processing;
// Ctrl+C still interrupts, but the quit and suspend characters are disabled (Ctrl+\ and
// Ctrl+Z arrive as 28 and 26).
termios rawModeFrom(const termios& original);

// Saves the mode of fd, installs the handlers, then switches to raw mode.
// False (and nothing changed) when fd is not a terminal.
bool enterRawMode(int fd);
// Gives back the saved mode, the terminal's own colours when the program's show (after
// the program's last output: flush it first), and the previous signal dispositions and
// terminate handler; harmless twice.
void leaveRawMode();

// The program set colours on outputFd (while in raw mode): until the terminal is given
// back (leaveRawMode, a signal, a stop) its own are restored with SGR 0 then. Without
// this no colour sequence is ever sent from here.
void noteProgramColors(int outputFd);

// True once after the terminal was taken again on a continue: the screen may have been
// written meanwhile, and the terminal's cursor and colours are not the program's.
bool takeResumed();

enum class WaitResult { Input, TimedOut, Resumed, Failed };
// Waits until fd has input (or its end, or an error: a read tells which), the time-out
// passes (milliseconds; -1 waits without one), or the terminal is taken again after a
// stop (Resumed, as takeResumed; never missed between the look and the wait). Failed:
// the wait itself failed.
WaitResult waitForInput(int fd, int timeoutMs);

} // namespace console
