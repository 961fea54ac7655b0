#!/usr/bin/env python3
"""Writes the table of one-cell characters from the Unicode data files, as a C++ header
(console/src/cell_table.h, included by display.cpp). The header is committed, so a
build needs neither Python nor the data; `make cell-table` runs this script again
(UNICODE_DATA=FOLDER, default /usr/share/unicode) after the data changes.

A code point is one cell when it is a printable character of width 1:
  - assigned, of general category L*, N*, P*, S* or Zs (never a mark, control, format,
    surrogate, private-use, line or paragraph separator),
  - not Default_Ignorable_Code_Point,
  - not a Hangul medial vowel or final consonant (Hangul_Syllable_Type V or T: these
    join the syllable before them and take no cell of their own),
  - not East Asian Width W or F (two cells); Ambiguous counts as one.

Usage: make_cell_table.py UNICODE_DATA_FOLDER OUTPUT_FILE
(UnicodeData.txt, EastAsianWidth.txt, DerivedCoreProperties.txt, HangulSyllableType.txt)

The table holds the merged ranges, sorted, each packed in 32 bits: the first code point
in the top 21 bits, the number of code points after it in the low 11 (longer ranges are
split).
"""

import os
import re
import sys

SPAN_BITS = 11
MAX_SPAN = (1 << SPAN_BITS) - 1
LAST_CODE_POINT = 0x10FFFF
ONE_CELL_CATEGORIES = ("L", "N", "P", "S", "Zs")


def fail(message):
    sys.exit(f"make_cell_table.py: {message}")


def read_lines(folder, name):
    path = os.path.join(folder, name)
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError as e:
        fail(f"cannot read {path}: {e.strerror}")


def version_of(lines, name):
    """The version in a data file's first line, "# EastAsianWidth-15.0.0.txt"."""
    stem = name[: -len(".txt")]
    first_line = lines[0] if lines else ""
    m = re.fullmatch(r"#\s*" + re.escape(stem) + r"-(\d+\.\d+\.\d+)\.txt\s*", first_line)
    if not m:
        fail(f"{name}: no version in its first line")
    return m.group(1)


def property_ranges(lines):
    """(first, last, value) for each "XXXX..YYYY ; Value # ..." line."""
    for line in lines:
        data = line.split("#", 1)[0].strip()
        if not data:
            continue
        fields = [f.strip() for f in data.split(";")]
        first, _, last = fields[0].partition("..")
        yield int(first, 16), int(last or first, 16), fields[1]


def general_categories(lines):
    """Code point -> general category of every assigned code point."""
    categories = {}
    range_start = None
    for line in lines:
        fields = line.split(";")
        if len(fields) < 3:
            continue
        cp, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = cp
            continue
        if name.endswith(", Last>"):
            if range_start is None:
                fail(f"UnicodeData.txt: {fields[0]} ends a range that never started")
            for c in range(range_start, cp + 1):
                categories[c] = category
            range_start = None
            continue
        categories[cp] = category
    return categories


def one_cell_code_points(folder):
    names = ("EastAsianWidth.txt", "DerivedCoreProperties.txt", "HangulSyllableType.txt")
    files = {name: read_lines(folder, name) for name in names}
    versions = {name: version_of(lines, name) for name, lines in files.items()}
    if len(set(versions.values())) != 1:
        found = ", ".join(f"{name} {v}" for name, v in versions.items())
        fail(f"the data files are of different versions: {found}")
    version = next(iter(versions.values()))

    categories = general_categories(read_lines(folder, "UnicodeData.txt"))
    if len(categories) < 100000:
        fail("UnicodeData.txt holds too few characters to be the whole database")

    def code_points_with(name, values):
        points = set()
        for first, last, value in property_ranges(files[name]):
            if value in values:
                points.update(range(first, last + 1))
        return points

    wide = code_points_with("EastAsianWidth.txt", ("W", "F"))
    ignorable = code_points_with("DerivedCoreProperties.txt", ("Default_Ignorable_Code_Point",))
    joining_jamo = code_points_with("HangulSyllableType.txt", ("V", "T"))
    if not wide or not ignorable or not joining_jamo:
        fail("a data file holds none of the values looked for")

    one_cell = [
        cp
        for cp, category in sorted(categories.items())
        if category.startswith(ONE_CELL_CATEGORIES)
        and cp not in wide
        and cp not in ignorable
        and cp not in joining_jamo
    ]
    return version, one_cell


def merged_ranges(code_points):
    """Sorted (first, last) of runs of consecutive code points, split at MAX_SPAN."""
    ranges = []
    for cp in code_points:
        if ranges and ranges[-1][1] == cp - 1 and cp - ranges[-1][0] <= MAX_SPAN:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return [tuple(r) for r in ranges]


def render(version, ranges, code_point_count):
    packed = [(first << SPAN_BITS) | (last - first) for first, last in ranges]
    rows = [
        "    " + ", ".join(f"0x{p:08X}" for p in packed[i : i + 8]) + ","
        for i in range(0, len(packed), 8)
    ]
    return "\n".join(
        [
            "// Generated by console/tools/make_cell_table.py from the Unicode Character Database",
            f"// {version} (UnicodeData.txt, EastAsianWidth.txt, DerivedCoreProperties.txt,",
            "// HangulSyllableType.txt). Do not edit: `make cell-table` writes it again from the",
            "// data files (UNICODE_DATA=FOLDER, default /usr/share/unicode).",
            "//",
            f"// {code_point_count} one-cell code points in {len(ranges)} ranges ({4 * len(packed)} bytes).",
            f"// Each entry: the first code point of a range << {SPAN_BITS} | the number of code points",
            "// after it.",
            "#pragma once",
            "",
            "#include <array>",
            "#include <cstdint>",
            "",
            "namespace console::cell_table {",
            "",
            f"inline constexpr unsigned spanBits = {SPAN_BITS};",
            "// The rows stay as the generator writes them.",
            "// clang-format off",
            f"inline constexpr std::array<std::uint32_t, {len(packed)}> oneCellRanges = {{{{",
            *rows,
            "}};",
            "// clang-format on",
            "",
            "} // namespace console::cell_table",
            "",
        ]
    )


def main(argv):
    if len(argv) != 3:
        fail("usage: make_cell_table.py UNICODE_DATA_FOLDER OUTPUT_FILE")
    folder, output = argv[1], argv[2]
    version, code_points = one_cell_code_points(folder)
    if code_points[-1] > LAST_CODE_POINT:
        fail("a code point beyond U+10FFFF")
    ranges = merged_ranges(code_points)
    text = render(version, ranges, len(code_points))
    # Rewritten only when it changes, so a rerun does not rebuild what includes it.
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main(sys.argv)
