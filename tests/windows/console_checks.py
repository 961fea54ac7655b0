#!/usr/bin/env python3
"""The real tally.exe on wine's console, in tmux, beside the Linux build on a terminal.

    console_checks.py LINUX_TALLY BIN_DIR WINEPREFIX

BIN_DIR holds the Windows build's tally.exe, console_driver.exe and console_state.exe.
Both programs get the same keys in panes of 80 by 25; at each checkpoint their screens
must hold the same rows in the same foreground colours. On top: the yellow remark right
after the typed name, the three reports, the line editor's keys, the BIOS codes of F1 and
Alt+x, and the console's modes and code pages given back at the end and after Ctrl+C.

Wine's gaps are kept clear of: Home and End are sent as ESC [ H and ESC [ F, nothing is
typed with accents, the start cursor is never relied on (the program clears first), and
no resize. Each wait is for text with a time-out; the tmux server runs on a socket of its
own, and it and the wineserver are ended at the end.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from wine_checks import ROOT, wine_session

TIMEOUT = 30  # seconds for anything to appear; a cold wine start takes a few

HOME = "\x1b[H"  # wine reads ESC [ 1 ~ as no key; a terminal's other Home
END = "\x1b[F"

PROMPT = "A f\u00e1jl neve:"
QUESTION = "Van m\u00e9g tov\u00e1bbi f\u00e1jl? (I/.)"
REMARK = " <--\u00fcres vagy nem l\u00e9tez\u0151 f\u00e1jl!"
LIST_TITLE = "Az egybef\u0171z\u0151tt, rendezett lista"
TOTALS = "Liverpool mellett: 5073"
MAXIMA = "Liverpool mellett szavaz\u00f3k sz\u00e1ma:3400, a szavaz\u00e1s helye: Budapest"

SGR = re.compile(r"\x1b\[([0-9;]*)m")


class Failed(Exception):
    pass


def cells(styled):
    """The rows of a capture with escapes as lists of (character, foreground); a black
    background counts as the default one (wine's console draws it so)."""
    rows, row, fg = [], [], "default"
    pos = 0
    for m in SGR.finditer(styled + "\x1b[m"):
        for ch in styled[pos:m.start()]:
            if ch == "\n":
                rows.append(row)
                row = []
            else:
                row.append((ch, fg))
        pos = m.end()
        params = [int(p) if p else 0 for p in m.group(1).split(";")] if m.group(1) else [0]
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0 or p == 39:
                fg = "default"
            elif 30 <= p <= 37 or 90 <= p <= 97:
                fg = str(p)
            elif p in (38, 48) and i + 1 < len(params):
                i += 2 if params[i + 1] == 5 else 4
                if p == 38:
                    fg = "other"
            i += 1
    rows.append(row)
    return rows


class Tmux:
    def __init__(self, folder):
        self.socket = os.path.join(folder, "tmux.socket")
        conf = os.path.join(folder, "tmux.conf")
        with open(conf, "w") as f:
            # A dead pane stays, with its exit status; no status row.
            f.write("set -g remain-on-exit on\nset -g status off\n")
        self.base = ["tmux", "-S", self.socket, "-f", conf]

    def __call__(self, *args):
        return subprocess.run(self.base + list(args), check=True, capture_output=True,
                              text=True).stdout

    def end(self):
        subprocess.run(self.base + ["kill-server"], capture_output=True)


class Pane:
    def __init__(self, tmux, name, command, env):
        self.tmux, self.name = tmux, name
        exports = " ".join(f"{k}={v}" for k, v in env.items())
        tmux("new-session", "-d", "-s", name, "-x", "80", "-y", "25", "-c", ROOT,
             f"exec env {exports} {command}")  # the program is the pane's process

    # With the history: once the program ends, tmux's notice of a dead pane scrolls the
    # screen up by a row.
    def text(self, history=False):
        extra = ["-S", "-"] if history else []
        return self.tmux("capture-pane", "-p", *extra, "-t", self.name).rstrip("\n").split("\n")

    def styled(self):
        return cells(self.tmux("capture-pane", "-p", "-e", "-t", self.name))

    def info(self, fmt):
        return self.tmux("display", "-p", "-t", self.name, fmt).strip()

    def wait(self, what, condition, history=False):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            rows = self.text(history)
            if condition(rows):
                return rows
            time.sleep(0.05)
        raise Failed(f"{self.name}: no {what} within {TIMEOUT} s; the screen:\n" +
                     "\n".join(self.text(history)))

    def wait_for(self, text, count=1, history=False):
        return self.wait(repr(text), lambda rows: sum(text in r for r in rows) >= count, history)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", self.name, *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", self.name, "-l", text)

    def ended(self, what, path, line):
        """The line of the file that starts with `line`, once it is there: the end of the
        program, told by its wrapper (tmux's own notice of a dead pane can come late)."""
        found = []

        def there(rows):
            if os.path.exists(path):
                with open(path) as f:
                    found.extend(l for l in f.read().split("\n") if l.startswith(line))
            return bool(found)

        self.wait(what, there)
        return found[0][len(line):]


def same_screens(step, linux, windows):
    """Rows and the foreground colour of every drawn cell alike."""
    a = [[c for c in row] for row in linux.styled()]
    b = [[c for c in row] for row in windows.styled()]
    for y in range(max(len(a), len(b))):
        ra = a[y] if y < len(a) else []
        rb = b[y] if y < len(b) else []
        ta = "".join(c for c, _ in ra).rstrip()
        tb = "".join(c for c, _ in rb).rstrip()
        if ta != tb:
            raise Failed(f"{step}: row {y + 1} differs\n  Linux:   {ta!r}\n  Windows: {tb!r}")
        for x, ((ca, fa), (_, fb)) in enumerate(zip(ra, rb)):
            if ca != " " and fa != fb:
                raise Failed(f"{step}: row {y + 1} column {x + 1} ({ca!r}) is colour {fa} on "
                             f"Linux, {fb} on Windows")


def colour_of(pane, row_text, start, length):
    """The foreground colours of `length` cells from column `start` (0-based) of the row
    that holds row_text."""
    for row in pane.styled():
        if row_text in "".join(c for c, _ in row):
            return {fg for _, fg in row[start:start + length]}
    raise Failed(f"{pane.name}: no row with {row_text!r}")


def each(panes, action):
    for p in panes:
        action(p)


def expect(condition, message):
    if not condition:
        raise Failed(message)


class Checks:
    def __init__(self, linux, bin_dir, prefix, folder):
        self.linux = linux
        self.bin = bin_dir
        self.folder = folder
        self.tmux = Tmux(folder)
        self.env = {"WINEPREFIX": prefix, "WINEDEBUG": "-all"}
        self.again = ""  # after the panes' names when a check runs once more

    def exe(self, name):
        return os.path.join(self.bin, name)

    def linux_pane(self, name, redirect=""):
        """tally on Linux under a shell that writes its exit status to a file: 130 for an
        end by SIGINT (the shell's trap is reset to the default in the program)."""
        name += self.again
        status = os.path.join(self.folder, f"{name}.status")
        pane = Pane(self.tmux, name, f"sh -c 'trap true INT; {self.linux} {redirect}; "
                                     f"echo exit=$? > {status}'", {})
        pane.status = status
        return pane

    def windows_pane(self, name, redirect=""):
        """tally.exe under console_state.exe, which logs the console's state before and
        after it and its exit code."""
        name += self.again
        log = os.path.join(self.folder, f"{name}.state")
        pane = Pane(self.tmux, name, f"wine {self.exe('console_state.exe')} {log} "
                                     f"{self.exe('tally.exe')} {redirect}", self.env)
        pane.status = log
        return pane

    def both(self, name):
        return self.linux_pane(f"{name}-linux"), self.windows_pane(f"{name}-windows")

    @staticmethod
    def linux_exit(pane):
        return pane.ended("the program's exit status", pane.status, "exit=")

    @staticmethod
    def windows_exit(pane):
        """The exit code, after checking the console's state is as before the program."""
        after = pane.ended("the console's state after the program", pane.status, "after ")
        with open(pane.status) as f:
            lines = f.read().split("\n")
        before = next((l[len("before "):] for l in lines if l.startswith("before ")), None)
        code = next((l[len("exit="):] for l in lines if l.startswith("exit=")), None)
        expect(before == after, f"{pane.name}: the console was left in another state:\n"
                                f"  before: {before}\n  after:  {after}")
        return code

    def session(self):
        """The README's session, with the line editor's keys on the way and F1 at the
        last question."""
        linux, windows = self.both("session")
        panes = (linux, windows)

        def check(step):
            same_screens(step, linux, windows)
            print(f"  same screen: {step}")

        each(panes, lambda p: p.wait_for(PROMPT))
        check("the first prompt")

        each(panes, lambda p: p.type("abc"))
        each(panes, lambda p: p.wait_for(PROMPT + "abc"))
        each(panes, lambda p: p.keys("Escape"))
        each(panes, lambda p: p.wait("the line cleared by Escape",
                                 lambda rows: rows[3] == PROMPT))
        check("Escape cleared the typed line")

        name = "examples/west_cp852.txt"
        each(panes, lambda p: p.type("X" + name[1:-2] + "y" + name[-1]))
        each(panes, lambda p: p.wait_for("X" + name[1:-2]))
        each(panes, lambda p: p.type(HOME + "e" + END))
        each(panes, lambda p: p.keys("Left", "Left"))
        each(panes, lambda p: p.type("x"))
        each(panes, lambda p: p.wait_for(PROMPT + name))
        for p in panes:
            expect(p.info("#{cursor_x},#{cursor_y}") == f"{len(PROMPT) + len(name) - 1},3",
                   f"{p.name}: the cursor is not on the last character of the name")
        each(panes, lambda p: p.keys("Right", "Enter"))
        each(panes, lambda p: p.wait_for(QUESTION))
        check("Home, End and the arrows edited the name")

        each(panes, lambda p: p.type("i"))
        each(panes, lambda p: p.wait_for(PROMPT, 2))
        each(panes, lambda p: p.type("examples/nincs.txt"))
        each(panes, lambda p: p.keys("Enter"))
        each(panes, lambda p: p.wait_for(REMARK))
        check("the remark after a missing name")
        for p in panes:
            start = len(PROMPT + "examples/nincs.txt")
            expect(colour_of(p, REMARK, start, len(REMARK)) == {"93"},
                   f"{p.name}: the remark does not stand yellow right after the name")
            expect(colour_of(p, REMARK, 0, start) == {"97"},
                   f"{p.name}: the prompt and the name are not bright white")
        print("  the remark is yellow, right after the typed name")

        each(panes, lambda p: p.wait_for(QUESTION, 2))
        each(panes, lambda p: p.type("i"))
        each(panes, lambda p: p.wait_for(PROMPT, 3))
        each(panes, lambda p: p.type("examples/east_utf8.txt"))
        each(panes, lambda p: p.keys("Enter"))
        each(panes, lambda p: p.wait_for(QUESTION, 3))
        # F1 gives 0, which ends the dialogue, then 59 at the next wait: the list's wait
        # takes it and the totals follow at once.
        each(panes, lambda p: p.keys("F1"))
        each(panes, lambda p: p.wait_for(TOTALS))
        check("F1 ended the dialogue and answered the list's wait: the list and the totals")

        each(panes, lambda p: p.keys("Enter"))
        each(panes, lambda p: p.wait_for(MAXIMA))
        check("the largest counts")
        each(panes, lambda p: p.keys("Enter"))
        code = self.linux_exit(linux)
        expect(code == "0", f"Linux: exit code {code}, not 0")
        code = self.windows_exit(windows)
        expect(code == "0", f"Windows: exit code {code}, not 0")
        print("  both ended with exit code 0; the console's modes and code pages given back")

    def alt_x_and_ctrl_c(self):
        """A name wider than the row, Alt+x at the question, Ctrl+C at the totals."""
        linux, windows = self.both("altx")
        panes = (linux, windows)

        long_name = "nincs/" + "hosszu-nev-" * 6 + ".txt"  # 12 + 76 cells: two rows
        each(panes, lambda p: p.wait_for(PROMPT))
        each(panes, lambda p: p.type(long_name))
        each(panes, lambda p: p.keys("Enter"))
        each(panes, lambda p: p.wait_for(REMARK.strip()))
        same_screens("a name past the end of the row, and its remark", linux, windows)
        print("  same screen: a name past the end of the row, and its remark")
        each(panes, lambda p: p.type("i"))
        each(panes, lambda p: p.wait_for(PROMPT, 2))
        each(panes, lambda p: p.type("examples/east_utf8.txt"))
        each(panes, lambda p: p.keys("Enter"))
        each(panes, lambda p: p.wait_for(QUESTION, 2))
        each(panes, lambda p: p.keys("M-x"))  # 0, then 45 for the list's wait
        each(panes, lambda p: p.wait_for("Liverpool mellett: "))
        same_screens("Alt+x ended the dialogue and answered the list's wait", linux, windows)
        print("  same screen: Alt+x ended the dialogue and answered the list's wait")
        each(panes, lambda p: p.keys("C-c"))
        code = self.linux_exit(linux)
        expect(code == "130", f"Linux: exit status {code}, not SIGINT's 130")
        code = self.windows_exit(windows)
        expect(code == "c000013a", f"Windows: Ctrl+C gave exit code {code}, not c000013a")
        print("  Ctrl+C: Linux by SIGINT, Windows with STATUS_CONTROL_C_EXIT; the console "
              "given back")

    def stream_on_the_console(self):
        """Answers from a file, output on the console: stream mode, whose UTF-8 shows right
        while the output code page is UTF-8, and the code page given back after."""
        answers = os.path.join(self.folder, "answers")
        with open(answers, "wb") as f:
            f.write(b"examples/west_cp852.txt\ni\nexamples/nincs.txt\ni\n"
                    b"examples/east_utf8.txt\nn\n")
        linux = self.linux_pane("stream-linux", f"< {answers}")
        windows = self.windows_pane("stream-windows", f"< {answers}")
        code = self.linux_exit(linux)
        expect(code == "0", f"Linux: exit code {code}, not 0")
        code = self.windows_exit(windows)
        expect(code == "0", f"Windows: exit code {code}, not 0")
        a, b = ([r for r in p.text(history=True) if not r.startswith("Pane is dead")]
                for p in (linux, windows))
        expect(MAXIMA in a, "Linux: no largest counts shown")
        if a != b:
            row = next(i for i in range(min(len(a), len(b)) + 1)
                       if i >= len(a) or i >= len(b) or a[i] != b[i])
            raise Failed(f"row {row + 1} differs (Linux {len(a)} rows, Windows {len(b)})\n"
                         f"  Linux:   {a[row] if row < len(a) else None!r}\n"
                         f"  Windows: {b[row] if row < len(b) else None!r}")
        print("  same text; the output code page given back")

    def key_codes(self):
        """The console layer's own driver writes what four key waits give."""
        pane = Pane(self.tmux, "keys" + self.again, f"wine {self.exe('console_driver.exe')} key",
                    self.env)
        pane.wait_for("Keys:")
        pane.keys("F1")
        pane.wait_for("Keys:0 59")  # rows come without their trailing blanks
        pane.keys("M-x")
        pane.wait_for("Keys:0 59 0 45", history=True)  # the program ends at once
        print("  key waits: F1 gave 0 then 59, Alt+x 0 then 45")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    linux, bin_dir, prefix = (os.path.abspath(a) for a in sys.argv[1:])
    if shutil.which("tmux") is None:
        sys.exit("console_checks: tmux is missing (tools/install-packages.sh windows)")
    started = time.monotonic()
    folder = tempfile.mkdtemp(prefix="tally-console-")
    checks = Checks(linux, bin_dir, prefix, folder)
    failed, retried = [], []
    wine_session("start", prefix)
    try:
        for check in (checks.session, checks.alt_x_and_ctrl_c, checks.stream_on_the_console,
                      checks.key_codes):
            print(f"{check.__name__}:")
            # Under load wine now and then ends a program before it starts; a real fault
            # comes again, so a check that fails runs once more, in panes of its own.
            for again in ("", "-again"):
                checks.again = again
                try:
                    check()
                    if again:
                        retried.append(check.__name__)
                    break
                except Failed as e:
                    print(f"FAILED: {e}" if again else f"run again: {e}")
            else:
                failed.append(check.__name__)
    finally:
        checks.tmux.end()
        wine_session("stop", prefix)
        shutil.rmtree(folder, ignore_errors=True)
    print(f"console checks: {'FAILED' if failed else 'passed'} "
          f"({time.monotonic() - started:.1f} s)")
    for name in retried:
        print(f"  passed only when run again: {name}")
    for name in failed:
        print(f"  FAILED: {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
