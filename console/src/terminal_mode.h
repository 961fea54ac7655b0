// The terminal's mode: raw while the program draws on it, its own line mode with the
// suspend and quit characters off while it edits the lines (TERM=dumb), and always given
// back.
//
// A program started in the background (`tally &`) is stopped by the system at its first
// change of the mode (SIGTTOU) until the shell brings it to the foreground; the mode to
// give back is read only then, when the shell has set the terminal's usual mode again (its
// line editor may have had the terminal in a mode of its own before). A change that a
// signal interrupts (a stop and a continue on the way) is made again.
//
// A normal end (and an exception) goes through leaveTerminalMode. Every signal whose
// default action ends the process (but one ignored when the program started) restores the
// saved mode in its handler, resets the colours when the program had set any (SGR 0), and
// ends the process by the same signal with its default action; std::terminate gives the
// terminal back the same way before the usual report and abort. SIGTSTP sent from outside
// gives the terminal back, then stops; SIGCONT takes it again (the program's mode) and
// tells the backend, which draws its screen anew (takeResumed, waitForInput). While the
// program's process group is not the terminal's foreground group (stopped and sent on in
// the background), the terminal is the shell's: nothing is given back to it then, and
// taking it again stops the program until it is in the foreground. The handlers use
// async-signal-safe calls only and allocate nothing.
#pragma once

#include <termios.h>

namespace console {

// The settings the program draws with: no echo, no canonical input, no output
// post-processing, no flow control (Ctrl+S arrives), no extended input processing;
// Ctrl+C still interrupts, but the quit and suspend characters are disabled (Ctrl+\ and
// Ctrl+Z arrive as 28 and 26).
termios rawModeFrom(const termios& original);
// The terminal's own line mode as it is, but for the quit and suspend characters (and a
// delayed suspend where the system has one), which are disabled as in raw mode.
termios lineModeFrom(const termios& original);

// Saves the mode of fd, installs the handlers, then switches to raw mode or to the line
// mode. False (and nothing changed) when fd is not a terminal, or its process group can
// never be in the foreground (an orphaned one).
bool enterRawMode(int fd);
bool enterLineMode(int fd);
// Gives back the saved mode, the terminal's own colours when the program's show (after
// the program's last output: flush it first), and the previous signal dispositions and
// terminate handler; harmless twice.
void leaveTerminalMode();

// The program set colours on outputFd (while in raw mode): until the terminal is given
// back (leaveTerminalMode, a signal, a stop) its own are restored with SGR 0 then. Without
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
