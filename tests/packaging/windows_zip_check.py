#!/usr/bin/env python3
"""The zip for Windows, as a user gets it.

    windows_zip_check.py WINDOWS_BUILD LINUX_TALLY

WINDOWS_BUILD/tally-VERSION-win64.zip (VERSION: the project's, from the build's cache)
must hold one folder of that name with tally.exe, README.txt, LICENSE.txt and the two
files of examples/, and nothing else; the texts are doc/windows-readme.txt and LICENSE
with CR LF line ends, the examples the same bytes as the sources', and tally.exe is
stripped. The zip is unpacked into WINDOWS_BUILD/zip-check; there the unpacked tally.exe
runs the first session README.txt shows, in the unpacked folder with its examples, and
must write what the Linux program writes for it; then it runs stream mode's comparison
with the Linux program under wine (tests/windows/stream_golden.py), in
WINDOWS_BUILD/wineprefix.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
from wine_checks import wine_session  # noqa: E402

EXAMPLES = ("east_utf8.txt", "west_cp852.txt")
# The answers of README.txt's first session: the two examples and a missing file, then a
# key for each report.
FIRST_SESSION = (b"examples\\west_cp852.txt\ni\nexamples\\nincs.txt\ni\n"
                 b"examples\\east_utf8.txt\nn\n\n\n\n")


def project_version(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        found = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", f.read(), re.M)
    if not found:
        sys.exit(f"{build}/CMakeCache.txt: no CMAKE_PROJECT_VERSION")
    return found.group(1)


def symbol_count(exe):
    """NumberOfSymbols of the PE file header: 0 once stripped."""
    with open(exe, "rb") as f:
        data = f.read(4096)
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{exe}: not a PE file")
    (count,) = struct.unpack_from("<I", data, pe + 4 + 12)
    return count


def source_bytes(name):
    with open(os.path.join(ROOT, name), "rb") as f:
        return f.read()


def source_text(name):
    return source_bytes(name).replace(b"\n", b"\r\n")


def first_session(command, folder, answers, env=None):
    """Exit code and standard output of README.txt's first session run in `folder`, its
    answers from the file `answers` (no pipe of ours for wine's helper processes to hold)."""
    with open(answers, "rb") as stdin:
        done = subprocess.run(command, cwd=folder, stdin=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env, timeout=120)
    return done.returncode, done.stdout


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, linux = (os.path.abspath(a) for a in sys.argv[1:])
    top = f"tally-{project_version(build)}-win64"
    path = os.path.join(build, top + ".zip")
    problems = []

    with zipfile.ZipFile(path) as archive:
        names = sorted(n for n in archive.namelist() if not n.endswith("/"))
        want = sorted(f"{top}/{n}" for n in ("tally.exe", "README.txt", "LICENSE.txt") +
                      tuple("examples/" + e for e in EXAMPLES))
        if names != want:
            problems.append(f"the zip holds {names}, not {want}")
        unpacked = os.path.join(build, "zip-check")
        shutil.rmtree(unpacked, ignore_errors=True)
        archive.extractall(unpacked)
    folder = os.path.join(unpacked, top)

    for text, source in (("README.txt", "doc/windows-readme.txt"), ("LICENSE.txt", "LICENSE")):
        try:
            with open(os.path.join(folder, text), "rb") as f:
                if f.read() != source_text(source):
                    problems.append(f"{text} is not {source} with CR LF line ends")
        except FileNotFoundError:
            pass  # told above
    for example in EXAMPLES:
        try:
            with open(os.path.join(folder, "examples", example), "rb") as f:
                if f.read() != source_bytes("examples/" + example):
                    problems.append(f"examples/{example} is not the same bytes as the source")
        except FileNotFoundError:
            pass
    exe = os.path.join(folder, "tally.exe")
    if os.path.exists(exe) and symbol_count(exe):
        problems.append(f"tally.exe is not stripped ({symbol_count(exe)} symbols)")

    for problem in problems:
        print(f"{os.path.basename(path)}: {problem}")
    if not os.path.exists(exe):
        return 1
    # README.txt's first session in the unpacked folder, against the Linux program's in
    # the sources' (a typed '\' is '/' there).
    prefix = os.path.join(build, "wineprefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    answers = os.path.join(unpacked, ".answers")
    with open(answers, "wb") as f:
        f.write(FIRST_SESSION)
    want = first_session([linux], ROOT, answers)
    wine_session("start", prefix)
    try:
        got = first_session(["wine", exe], folder, answers, env)
        if got != want:  # wine now and then ends a program before it starts: once more
            got = first_session(["wine", exe], folder, answers, env)
    finally:
        wine_session("stop", prefix)
    session = f"{os.path.basename(path)}: README.txt's first session in the unpacked folder"
    if got != want:
        problems.append("first session")
        print(f"{session}: exit code {got[0]} and {len(got[1])} bytes, the Linux program's "
              f"{want[0]} and {len(want[1])} bytes")
    elif b" Budapest: 1200 / 3400\n" not in got[1] or b"nincs.txt\n <--" not in got[1]:
        problems.append("first session")
        print(f"{session}: the examples were not merged")
    else:
        print(f"{session}: as on Linux")

    print(f"{os.path.basename(path)}: {len(names)} files; its tally.exe under wine:")
    golden = subprocess.run([os.path.join(ROOT, "tests", "windows", "stream_golden.py"),
                             linux, exe, os.path.join(build, "wineprefix")])
    return 1 if problems or golden.returncode else 0


if __name__ == "__main__":
    sys.exit(main())
