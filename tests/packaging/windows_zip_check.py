#!/usr/bin/env python3
"""The zip for Windows, as a user gets it.

    windows_zip_check.py WINDOWS_BUILD LINUX_TALLY

WINDOWS_BUILD/tally-VERSION-win64.zip (VERSION: the project's, from the build's cache)
must hold one folder of that name with tally.exe, README.txt and LICENSE.txt, and
nothing else; the texts are README.md and LICENSE with CR LF line ends, and tally.exe is
stripped. The zip is unpacked into WINDOWS_BUILD/zip-check, and the unpacked tally.exe
runs stream mode's comparison with the Linux program under wine (tests/windows/
stream_golden.py, which includes the README's session), in WINDOWS_BUILD/wineprefix.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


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


def source_text(name):
    with open(os.path.join(ROOT, name), "rb") as f:
        return f.read().replace(b"\n", b"\r\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, linux = (os.path.abspath(a) for a in sys.argv[1:])
    top = f"tally-{project_version(build)}-win64"
    path = os.path.join(build, top + ".zip")
    problems = []

    with zipfile.ZipFile(path) as archive:
        names = sorted(n for n in archive.namelist() if not n.endswith("/"))
        want = sorted(f"{top}/{n}" for n in ("tally.exe", "README.txt", "LICENSE.txt"))
        if names != want:
            problems.append(f"the zip holds {names}, not {want}")
        unpacked = os.path.join(build, "zip-check")
        shutil.rmtree(unpacked, ignore_errors=True)
        archive.extractall(unpacked)
    folder = os.path.join(unpacked, top)

    for text, source in (("README.txt", "README.md"), ("LICENSE.txt", "LICENSE")):
        try:
            with open(os.path.join(folder, text), "rb") as f:
                if f.read() != source_text(source):
                    problems.append(f"{text} is not {source} with CR LF line ends")
        except FileNotFoundError:
            pass  # told above
    exe = os.path.join(folder, "tally.exe")
    if os.path.exists(exe) and symbol_count(exe):
        problems.append(f"tally.exe is not stripped ({symbol_count(exe)} symbols)")

    for problem in problems:
        print(f"{os.path.basename(path)}: {problem}")
    if not os.path.exists(exe):
        return 1
    print(f"{os.path.basename(path)}: {len(names)} files; its tally.exe under wine:")
    golden = subprocess.run([os.path.join(ROOT, "tests", "windows", "stream_golden.py"),
                             linux, exe, os.path.join(build, "wineprefix")])
    return 1 if problems or golden.returncode else 0


if __name__ == "__main__":
    sys.exit(main())
