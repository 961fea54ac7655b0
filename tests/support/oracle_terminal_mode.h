// The terminal modes the console sets, as its documentation gives them, written apart from
// the console's code, for the terminal-mode fuzz target:
// - raw mode, where the program draws: no echo (not even of a line feed), no canonical
//   input, no extended input processing, but the interrupt character still a signal; no
//   flow control, no translation of CR and NL on input, no stripping of the eighth bit; no
//   output post-processing; 8-bit characters; a read gives each byte as it comes (VMIN 1,
//   VTIME 0); the quit and suspend characters disabled;
// - the line mode, where the terminal edits the lines itself (TERM=dumb): the terminal's
//   own mode, but the quit and suspend characters (and a delayed suspend where the system
//   has one) disabled.
// Everything else as it was.
#pragma once

#include <termios.h>
#include <unistd.h>

namespace oracle {

inline termios rawMode(termios mode) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    mode.c_lflag |= ISIG;
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_cflag = (mode.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    return mode;
}

inline termios lineMode(termios mode) {
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    mode.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    return mode;
}

// The same mode as far as a terminal keeps one: the flags and the special characters.
inline bool sameMode(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
        a.c_lflag != b.c_lflag)
        return false;
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i]) return false;
    return true;
}

} // namespace oracle
