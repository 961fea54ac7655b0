#!/usr/bin/env python3
"""Writes data files for benchmarks: N records over K files.

Each line is "LOKI LIVI NAME" with one blank before the name, written as code page 852
bytes (or, with --encoding, as UTF-8, or as ASCII with the accents left off). The name is
at most 29 bytes, so with its blank the city fits the 30 bytes kept. Counts are 0..99999.
The same arguments always give the same files.

Prints the paths of the files written, one per line.

  gen_data.py --records 1000000 --files 4 --order sorted --seed 1 --out bench/data/s1m
"""

import argparse
import itertools
import os
import random
import sys
import unicodedata
from array import array

# Pieces of Hungarian-looking place names. Accents are the ones code page 852 holds.
PREFIXES = ["", "", "", "", "Kis", "Nagy", "Alsó", "Felső", "Szent", "Puszta", "Új", "Ó",
            "Tisza", "Duna", "Bala", "Mező", "Hegy", "Rác", "Bél", "Sár"]
ROOTS = ["bereg", "szék", "vár", "kő", "lak", "rév", "tó", "csaba", "kér", "gyarmat",
         "sziget", "keresztúr", "szentmiklós", "mihály", "györgy", "iván", "ládány",
         "hídvég", "patak", "völgy", "füred", "kút", "bánya", "szőlős", "körös", "rét",
         "zsámbék", "bükk", "örs", "ecser", "ács", "dorog", "gödöllő", "tömörkény",
         "püspök", "bátor", "szőreg", "ürög", "nyárád", "cséb", "gyón", "tárkány",
         "hatvan", "ujlak", "győr", "pér", "ölyv", "zánka", "tűz", "hőgyész"]
SUFFIXES = ["", "", "", "falva", "háza", "hely", "telek", "egyháza", "halom", "szállás",
            "kereki", "monostor", "újfalu", "tanya", "gerenda", "szeg", "lőrinc", "tető",
            "ős", "ér", "szentpéter", "vásárhely"]
LINE_ENDS = {"crlf": b"\r\n", "lf": b"\n"}
NAME_MAX = 29


def encoded_name(name, encoding):
    """The name's bytes: code page 852, UTF-8, or ASCII without the accents."""
    if encoding == "ascii":
        name = "".join(c for c in unicodedata.normalize("NFD", name)
                       if not unicodedata.combining(c))
    return name.encode(encoding)


def city_names(rng, count, encoding="cp852"):
    """Distinct names, each at most NAME_MAX bytes in the encoding."""
    names = set()
    attempts = 0
    while len(names) < count and attempts < count * 50:
        attempts += 1
        name = rng.choice(PREFIXES) + rng.choice(ROOTS) + rng.choice(SUFFIXES)
        if rng.random() < 0.15:
            name += "-" + rng.choice(ROOTS) + rng.choice(SUFFIXES)
        name = name[0].upper() + name[1:]
        encoded = encoded_name(name, encoding)
        if len(encoded) <= NAME_MAX:
            names.add(encoded)
    return sorted(names)


def join(folder, out, prefix):
    """The same records as the files of folder, in one file sorted by name (stable)."""
    lines = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".txt"):
            with open(os.path.join(folder, name), "rb") as f:
                lines += f.read().splitlines(keepends=True)
    # The name is the line after the second number, its blank included, line end dropped.
    lines.sort(key=lambda line: b" " + line.split(b" ", 2)[2].rstrip(b"\r\n"))
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, "%s.txt" % prefix)
    with open(path, "wb") as f:
        f.write(b"".join(lines))
    print(path)
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--records", type=int, default=0, help="records in all files")
    parser.add_argument("--files", type=int, default=1, help="number of files (default 1)")
    parser.add_argument("--order", choices=["sorted", "descending", "shuffled"],
                        default="sorted", help="order of names within each file")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--out", required=True, help="folder for the files (created)")
    parser.add_argument("--line-end", choices=sorted(LINE_ENDS), default="crlf",
                        help="line end (default crlf)")
    parser.add_argument("--names", type=int, default=20000,
                        help="distinct city names to draw from (default 20000)")
    parser.add_argument("--prefix", default="data", help="file name prefix (default data)")
    parser.add_argument("--encoding", choices=["cp852", "utf8", "ascii"], default="cp852",
                        help="of the names (default cp852)")
    parser.add_argument("--join", metavar="FOLDER",
                        help="instead: one file of every record of FOLDER's .txt files, in name "
                             "order (equal names in file order, then line order)")
    args = parser.parse_args(argv)
    if args.join:
        return join(args.join, args.out, args.prefix)
    if args.records < 0 or args.files < 1 or args.names < 1:
        parser.error("--records must be >= 0, --files and --names >= 1")

    rng = random.Random(args.seed)
    names = city_names(rng, args.names, args.encoding)
    line_end = LINE_ENDS[args.line_end]

    # Each record goes to a random file, so the files interleave in name order. A record
    # is kept as its name's index and its counts in arrays, a few bytes each, so that
    # 100,000,000 records fit in memory.
    per_file = [(array("I"), array("I"), array("I")) for _ in range(args.files)]
    for _ in range(args.records):
        name = rng.randrange(len(names))
        loki, livi = rng.randrange(100000), rng.randrange(100000)
        which, lokis, livis = per_file[rng.randrange(args.files)]
        which.append(name)
        lokis.append(loki)
        livis.append(livi)

    os.makedirs(args.out, exist_ok=True)
    width = len(str(args.files))
    for index, (which, lokis, livis) in enumerate(per_file, start=1):
        # A stable sort by name (names are sorted, so by index), both ways round; or a
        # shuffle.
        if args.order == "shuffled":
            shuffled = array("I", range(len(which)))
            rng.shuffle(shuffled)
            order = iter(shuffled)
        else:
            buckets = [array("I") for _ in names]
            for i, name in enumerate(which):
                buckets[name].append(i)
            if args.order == "descending":
                buckets.reverse()
            order = itertools.chain.from_iterable(buckets)
        path = os.path.join(args.out, "%s%0*d.txt" % (args.prefix, width, index))
        with open(path, "wb") as out:
            for piece in iter(lambda: list(itertools.islice(order, 1 << 20)), []):
                out.write(b"".join(b"%d %d " % (lokis[i], livis[i]) + names[which[i]] + line_end
                                   for i in piece))
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
