#!/usr/bin/env python3
"""Stream mode on Windows against the Linux build.

    stream_golden.py LINUX_TALLY TALLY_EXE WINEPREFIX

Runs the same data files and answers through the Linux program and through tally.exe
under wine (in WINEPREFIX; the wineserver is ended at the end); their
standard output bytes and exit codes must be identical. The Linux program's output is
the one the end-to-end suite (tests/e2e/stream_run_test.cpp) holds to its golden texts;
these inputs are those, the README's session, batch mode, and what differs between the
systems: line ends, names with accents, '/' and '\\', large output.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from wine_checks import ROOT, wine_session


def generated(seed, count):
    """Unsorted records with code page 852 names, to go past the buffers' sizes."""
    rng = random.Random(seed)
    letters = b"abcdefghijklmnopqrstuvwxyz\xa0\x82\xa1\xa2\x8b\xa3\xfb\x81\x94"
    lines = []
    for _ in range(count):
        name = bytes(rng.choice(letters) for _ in range(rng.randint(1, 12)))
        lines.append(b"%d %d %s\r\n" % (rng.randint(-99999, 99999), rng.randint(0, 99999),
                                        name.capitalize()))
    return b"".join(lines)


def examples(*names):
    files = {}
    for name in names:
        with open(os.path.join(ROOT, "examples", name), "rb") as f:
            files["examples/" + name] = f.read()
    return files


WEST = b"150 95 Gy\x8br\r\n10 20 Pecs\r\n2147483647 1 Szeged\r\n"
EAST = b"60 75 Eger\n5 7 Pecs\n2147483647 300 Z\xc3\xa1hony\n"
# Code page 852 names whose bytes happen to be UTF-8 pairs (the file holds 8B, no UTF-8),
# and a UTF-8 file with the same bytes: each record is shown in its file's encoding.
CP852_PAIRS = b"70 80 T\xd6\x81r\r\n3 4 \xd6\x82j\r\n7 8 M\xd8\xa7\r\n5 6 Gy\x8br\r\n"
UTF8_PAIR = b"9 99 T\xd6\x81r\n"

# name, {file: bytes}, answers (one input line each)[, arguments]
CASES = [
    ("two files and a missing name", {"west.txt": WEST, "east.txt": EAST},
     b"west.txt\ni\nnowhere.txt\nI\neast.txt\nn\n"),
    ("empty name reads the rest as records", {}, b"\n-3 4 B\n1 -2 A\n"),
    ("read error ends with exit code 1", {"bad.txt": b"1 2 Ok\n1x 2 Bad\n"}, b"bad.txt\n"),
    ("no input at all", {}, b""),
    ("the README's session",
     examples("west_cp852.txt", "east_utf8.txt"),
     b"examples/west_cp852.txt\ni\nexamples/nincs.txt\ni\nexamples/east_utf8.txt\nn\n\n\n\n"),
    ("the README's scripted run", examples("west_cp852.txt", "east_utf8.txt"),
     b"examples/west_cp852.txt\ni\nexamples/east_utf8.txt\nn\n"),
    ("answers with CR LF line ends", {"west.txt": WEST, "east.txt": EAST},
     b"west.txt\r\ni\r\neast.txt\r\nn\r\n\r\n"),
    ("UTF-8 names, folders, '/' and '\\'",
     {"Gy\xc5\x91r adatok.txt".encode(): b"1 2 Gy\xc5\x91r\n",
      "Sz\xc3\xa9kesfeh\xc3\xa9rv\xc3\xa1r/adat.txt".encode(): b"3 4 Sz\xc3\xa9kesfeh\xc3\xa9rv\xc3\xa1r\n",
      "sub/deeper/data.txt": b"5 6 Vac\n"},
     "Gy\u0151r adatok.txt\ni\nSz\u00e9kesfeh\u00e9rv\u00e1r\\adat.txt\ni\n"
     "sub\\deeper/data.txt\ni\nsub\ni\nsub/deeper/\nn\n".encode()),
    # Valid UTF-8 on neither system's disk: missing on both.
    ("a code page 852 name that names no file", {}, b"nincs\xa0.txt\nn\n"),
    ("data drawn as glyphs, numbers in every base, long cities",
     {"odd.txt": b"$1F %101 A\x07\x08\x1bB\n&17 0x1F " + b"N" * 40 + b"\n"
                 b"-2147483648 0 \xff\xfe \xc3\n1 2 \xe2\x82\xac uro\n"},
     b"odd.txt\nn\n"),
    ("a long typed line", {}, b"x" * 300 + b"\nn\n"),
    ("large unsorted files", {"a.txt": generated(1, 20000), "b.txt": generated(2, 15000)},
     b"a.txt\ni\nb.txt\nn\n"),
    ("byte 26 ends piped records, the answers follow it", {},
     b"\n1 2 A\n\x1a3 4 B\nn\n"),
    ("each name in its file's encoding", {"cp852.txt": CP852_PAIRS, "utf8.txt": UTF8_PAIR},
     b"cp852.txt\ni\nutf8.txt\nn\n"),
    ("piped records of code page 852, no UTF-8 after the mark", {},
     b"\n70 80 T\xd6\x81r\n5 6 Gy\x8br\n\x1a\xffn\n"),
    # Batch mode: the files on the command line, the answers never read.
    ("batch: text reports and a missing file", {"west.txt": WEST, "east.txt": EAST}, b"",
     ["west.txt", "nowhere.txt", "east.txt"]),
    ("batch: csv", {"west.txt": WEST, "odd.txt": b"1 2 A,\"B\"\x07\n"}, b"",
     ["--format", "csv", "west.txt", "odd.txt"]),
    ("batch: json, standard input as a file", {"east.txt": EAST}, b"7 8 Stdin\n",
     ["--format=json", "east.txt", "-"]),
    ("batch: csv and json, each name in its file's encoding",
     {"cp852.txt": CP852_PAIRS, "utf8.txt": UTF8_PAIR}, b"",
     ["--format=csv", "cp852.txt", "utf8.txt"]),
    ("batch: json of standard input in code page 852", {"utf8.txt": UTF8_PAIR},
     b"70 80 T\xd6\x81r\n5 6 Gy\x8br\n", ["--format=json", "utf8.txt", "-"]),
    ("batch: a read error", {"bad.txt": b"1 2 Ok\n1x 2 Bad\n"}, b"", ["bad.txt"]),
    ("batch: an unknown option", {}, b"", ["--bogus"]),
    # Arguments from the wide command line: an ANSI code page would give "o.txt" for
    # "\u0151.txt" and miss "\u00e9.txt".
    ("batch: names with accents as arguments",
     {"\u0151.txt": b"1 1 Long o\n", "o.txt": b"2 2 Plain o\n", "\u00e9.txt": b"3 3 Acute e\n",
      "e.txt": b"4 4 Plain e\n", "sub/x.txt": b"5 5 X\n"},
     b"", ["--format", "csv", "\u0151.txt", "\u00e9.txt", "sub", "\u00e1.txt"]),
    ("batch: --per-city, a city from files of both encodings",
     {"cp852.txt": CP852_PAIRS, "utf8.txt": UTF8_PAIR + b"2147483647 20 Gy\xc5\x91r\n"}, b"",
     ["--per-city", "cp852.txt", "utf8.txt"]),
    ("batch: --files0-from, accented names in the list, an empty one, a missing one",
     {"\u0151.txt": b"1 1 Long o\n", "sub/x.txt": b"5 5 X\n",
      "names.lst": "\u0151.txt\0sub/x.txt\0\0nincs.txt".encode()},
     b"", ["--format=csv", "--files0-from=names.lst", "--per-city"]),
    ("batch: --files0-from=- from standard input", {"west.txt": WEST, "east.txt": EAST},
     b"east.txt\0west.txt\0", ["--format=json", "--files0-from=-"]),
    ("batch: messages, prefixes and --quiet",
     {"crlf.txt": b"1 2 A\r\n\r\n3x 4 B\r\n", "empty.txt": b"\r\n"}, b"",
     ["--form=json", "-q", "empty.txt", "crlf.txt"]),
]


def run(command, folder, answers, env=None):
    """Exit code and standard output of one run; the streams go through files, so wine's
    helper processes hold no pipe of ours open."""
    with open(os.path.join(folder, ".answers"), "wb") as f:
        f.write(answers)
    with open(os.path.join(folder, ".answers"), "rb") as stdin, \
            open(os.path.join(folder, ".out"), "wb") as stdout, \
            open(os.path.join(folder, ".err"), "wb") as stderr:
        code = subprocess.run(command, cwd=folder, stdin=stdin, stdout=stdout, stderr=stderr,
                              env=env, timeout=120).returncode
    with open(os.path.join(folder, ".out"), "rb") as f:
        out = f.read()
    with open(os.path.join(folder, ".err"), "rb") as f:
        err = f.read()
    return code, out, err


def first_difference(a, b):
    n = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    return n, a[max(0, n - 40):n + 40], b[max(0, n - 40):n + 40]


def windows_lines(errors):
    """Standard error stays in text mode on Windows (its lines end with CR LF there); the
    same messages otherwise. On Linux there is no CR LF to change."""
    return errors.replace(b"\r\n", b"\n")


def windows_run(exe, args, folder, answers, env):
    code, out, err = run(["wine", exe] + args, folder, answers, env)
    return code, out, windows_lines(err)


def report(want, got, compared):
    """What differs between the Linux run and the Windows run."""
    if got[0] != want[0]:
        print(f"  exit code: Linux {want[0]}, Windows {got[0]}")
    if got[1] != want[1]:
        at, a, b = first_difference(want[1], got[1])
        print(f"  output: Linux {len(want[1])} bytes, Windows {len(got[1])}; "
              f"first difference at byte {at}")
        print(f"    Linux:   {a!r}\n    Windows: {b!r}")
    if compared == 3 and got[2] != want[2]:
        print(f"  error output:\n    Linux:   {want[2][:500]!r}\n    Windows: {got[2][:500]!r}")
    elif got[2]:
        print(f"  Windows error output: {got[2][:500]!r}")


def tried_twice(name, windows, same, show, retried):
    """The Windows run, once more when it differs: under load wine now and then ends a
    program before it starts, and a real difference comes again. The first difference is
    shown, and the name kept in `retried` when only the second run agreed."""
    got = windows()
    if not same(got):
        print(f"run again: {name}")
        show(got)
        got = windows()
        if same(got):
            retried.append(name)
    return got


def broken_pipe(linux, exe, work, env, retried):
    """Output into a pipe whose reader has gone: Windows has no SIGPIPE, so tally.exe ends
    as the Linux program does with the signal ignored: the reason on standard error
    ("Broken pipe", not "Invalid argument") and exit code 2, in every output path.
    The names of the runs that differ are returned."""
    folder = os.path.join(work, "broken-pipe")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "big.txt"), "wb") as f:
        f.write(generated(3, 60000))

    def into_closed_pipe(command, args, answers, environment):
        read_end, write_end = os.pipe()
        os.close(read_end)
        with open(os.path.join(folder, ".answers"), "wb") as f:
            f.write(answers)
        with open(os.path.join(folder, ".answers"), "rb") as stdin, \
                open(os.path.join(folder, ".err"), "wb") as stderr:
            # restore_signals=False: the Linux program inherits SIGPIPE ignored.
            code = subprocess.run(command + args, cwd=folder, stdin=stdin, stdout=write_end,
                                  stderr=stderr, env=environment, timeout=120,
                                  restore_signals=False).returncode
        os.close(write_end)
        with open(os.path.join(folder, ".err"), "rb") as f:
            return code, windows_lines(f.read())

    different = []
    for args in (["big.txt"], ["--format=csv", "big.txt"], ["--help"], []):
        answers = b"big.txt\nn\n" if not args else b""
        name = "a broken pipe, " + (" ".join(args) or "the dialogue")
        want = into_closed_pipe([linux], args, answers, None)
        got = tried_twice(name, lambda: into_closed_pipe(["wine", exe], args, answers, env),
                          lambda got: got == want,
                          lambda got: print(f"  Linux:   {want!r}\n  Windows: {got!r}"), retried)
        if got == want and want[0] == 2:
            print(f"same: {name} (exit code 2, {want[1]!r})")
        else:
            different.append(name)
            print(f"DIFFERENT: {name}\n  Linux:   {want!r}\n  Windows: {got!r}")
    return different


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    linux, exe, prefix = (os.path.abspath(a) for a in sys.argv[1:])
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    different, retried = [], []
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="tally-golden-")
    wine_session("start", prefix)
    try:
        for number, (name, files, answers, *arguments) in enumerate(CASES):
            args = arguments[0] if arguments else []
            folder = os.path.join(work, str(number))
            for path, data in files.items():
                path = os.path.join(folder, os.fsdecode(path))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
            os.makedirs(folder, exist_ok=True)
            want = run([linux] + args, folder, answers)
            # Batch mode's messages are compared too; the dialogue's come on standard output.
            compared = 3 if args else 2
            got = tried_twice(name, lambda: windows_run(exe, args, folder, answers, env),
                              lambda got: got[:compared] == want[:compared],
                              lambda got: report(want, got, compared), retried)
            if got[:compared] == want[:compared]:
                print(f"same: {name} (exit code {want[0]}, {len(want[1])} bytes)")
                continue
            different.append(name)
            print(f"DIFFERENT: {name}")
            report(want, got, compared)
        different += broken_pipe(linux, exe, work, env, retried)
    finally:
        wine_session("stop", prefix)
        shutil.rmtree(work, ignore_errors=True)
    runs = len(CASES) + 4
    print(f"stream mode: {runs - len(different)} of {runs} runs byte-identical "
          f"({time.monotonic() - started:.1f} s)")
    # The names again at the end, where a shortened log still shows them.
    for name in retried:
        print(f"  same only when run again: {name}")
    for name in different:
        print(f"  DIFFERENT: {name}")
    return 1 if different else 0


if __name__ == "__main__":
    sys.exit(main())
