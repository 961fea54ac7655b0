#!/usr/bin/env python3
"""Times the program against the shell pipeline that does the same job, against another
build of itself, or against a minimal C++ merge (the floor).

Generates the data sets with gen_data.py into bench/data/ (kept for later runs), checks
once per set that A and B print the same, then times them in pairs, alternating
A B A B, and prints medians, ranges and ratios A/B.

  A: the program in stream mode; its answers are piped (each file name, "i" between
     them, "n" after the last) and its output goes to /dev/null.
  B, by default: the pipeline; the list, totals and maxima must agree.
     LC_ALL=C sort -m -s -k3 FILES | mawk -f bench/report.awk   (files in name order)
     LC_ALL=C sort -s -k3 FILES | mawk -f bench/report.awk      (files in any order)
  B, with --against PATH: another build of the program, given the same answers; the whole
     standard output must be byte-identical. Target: median ratio <= 1.05 for each set.
  B, with --floor PATH: bench/floor_merge (make bench) with the file names as arguments;
     every line from the list title on must be the same (titles, blank lines, the list,
     the figures). Target: median ratio <= 1.10 for sorted-1m.

Wall time is taken around start and wait4 of each process; peak memory is the
ru_maxrss wait4 reports (for the pipeline, its largest process).

  bench/compare.py                   all sets, the program from build/release
  bench/compare.py --quick           fewer runs, no 10,000,000-record sets
  bench/compare.py --program PATH    another build of the program as A
  bench/compare.py --only SET,SET    only the data sets named (small-sorted, sorted-1m, ...)
  bench/compare.py --against PATH    A against the build of the program at PATH
  bench/compare.py --floor PATH      A against the floor, build/bench/bin/floor_merge
  bench/compare.py --data DIR        the data sets in DIR instead of bench/data/
"""

import argparse
import itertools
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
REPORT_AWK = os.path.join(HERE, "report.awk")

# The three report titles, as the program writes them in stream mode (UTF-8).
LIST_TITLE = "Az egybefűzőtt, rendezett lista".encode()
TITLES = {LIST_TITLE, "Fogadási statisztika...".encode(), "Legtöbben szavazók...".encode()}


class DataSet:
    def __init__(self, name, records, files, order):
        self.name, self.records, self.files, self.order = name, records, files, order
        self.paths = []

    def generate(self, data_root, seed):
        folder = os.path.join(data_root, self.name)
        stamp = os.path.join(folder, "ARGS")
        args = ["--records", str(self.records), "--files", str(self.files),
                "--order", self.order, "--seed", str(seed)]
        if os.path.exists(stamp):
            with open(stamp) as f:
                lines = f.read().split("\n")
            paths = [os.path.join(folder, os.path.basename(p)) for p in lines[1:] if p]
            if lines[0].split(" --out ")[0] == " ".join(args) and all(map(os.path.exists, paths)):
                self.paths = paths
                return
        print("generating %s ..." % self.name, file=sys.stderr, flush=True)
        out = subprocess.run([sys.executable, os.path.join(HERE, "gen_data.py")] + args +
                             ["--out", folder],
                             check=True, capture_output=True, text=True).stdout
        self.paths = out.split()
        with open(stamp, "w") as f:
            f.write(" ".join(args) + "\n" + "\n".join(self.paths) + "\n")


def answers(paths):
    return ("\ni\n".join(paths) + "\nn\n").encode()


def pipeline(paths, merge):
    sort = "LC_ALL=C sort -m -s -k3" if merge else "LC_ALL=C sort -s -k3"
    quoted = " ".join("'%s'" % p for p in paths)
    return ["sh", "-c", "%s %s | mawk -f '%s'" % (sort, quoted, REPORT_AWK)]


def run(cmd, stdin_bytes=None, stdout=subprocess.DEVNULL):
    """Runs cmd once; returns its wall time in seconds."""
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE if stdin_bytes else subprocess.DEVNULL,
                         stdout=stdout)
    if stdin_bytes:
        p.stdin.write(stdin_bytes)
        p.stdin.close()
    _, status, _ = os.wait4(p.pid, 0)
    seconds = time.perf_counter() - start
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("%s exited with %d" % (cmd[0], p.returncode))
    return seconds


def peak_rss(cmd, stdin_bytes, stdout):
    """Runs cmd under /usr/bin/time; returns its peak RSS in bytes. (The rusage of a
    child of this script would count the copy of the interpreter it was forked from.)"""
    with tempfile.NamedTemporaryFile("r") as report:
        run(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd, stdin_bytes, stdout)
        return int(report.read().split()[-1]) * 1024


def after_list_title(path):
    """Every line after the list title, line ends dropped (the dialogue comes before it)."""
    with open(path, "rb") as f:
        lines = (line.rstrip(b"\n") for line in f)
        for line in lines:
            if line == LIST_TITLE:
                break
        yield from lines


def is_report_line(line):
    return bool(line) and line not in TITLES


def program_lines(path):
    """The program's report lines: everything after the list title, titles and empty
    lines left out."""
    return filter(is_report_line, after_list_title(path))


def pipeline_lines(path):
    """The pipeline's lines, code page 852 shown as UTF-8, as the program shows it."""
    with open(path, "rb") as f:
        for line in f:
            yield line.rstrip(b"\n").decode("cp852").encode()


def whole_lines(path):
    with open(path, "rb") as f:
        yield from f


def check_agree(program, ds, tmp, b_cmd, b_in, a_lines, b_lines, b_name):
    """Runs the program (given the answers) and B once each; the lines a_lines and b_lines
    pick from their outputs must be the same, and the program's must hold the whole list
    and the four figures. Returns both peak memories."""
    a = os.path.join(tmp, "program.out")
    b = os.path.join(tmp, "other.out")
    with open(a, "wb") as out:
        a_rss = peak_rss([program], answers(ds.paths), out)
    with open(b, "wb") as out:
        b_rss = peak_rss(b_cmd, b_in, out)
    for number, (x, y) in enumerate(itertools.zip_longest(a_lines(a), b_lines(b)), 1):
        if x != y:
            sys.exit("%s: outputs differ at line %d:\n  program: %r\n  %-8s %r"
                     % (ds.name, number, x, b_name + ":", y))
    count = sum(1 for _ in program_lines(a))
    if count != ds.records + 4:
        sys.exit("%s: %d report lines, expected %d" % (ds.name, count, ds.records + 4))
    os.unlink(a)
    os.unlink(b)
    return a_rss, b_rss


def check_same_output(program, ds, merge, tmp):
    """The pipeline: the report lines (titles and blank lines left out) agree."""
    return check_agree(program, ds, tmp, pipeline(ds.paths, merge), None, program_lines,
                       pipeline_lines, "pipeline")


def check_identical(program, other, ds, tmp):
    """--against: both builds get the same answers; their whole output is the same bytes."""
    return check_agree(program, ds, tmp, [other], answers(ds.paths), whole_lines, whole_lines,
                       "against")


def check_floor(program, floor, ds, tmp):
    """--floor: from the list title on, the same lines, titles and blank lines too."""
    return check_agree(program, ds, tmp, [floor] + ds.paths, None, after_list_title,
                       after_list_title, "floor")


def paired(a_cmd, a_in, b_cmd, b_in, runs):
    """Alternating runs, after one warm-up of each; returns two lists of seconds."""
    run(a_cmd, a_in)
    run(b_cmd, b_in)
    a, b = [], []
    for _ in range(runs):
        a.append(run(a_cmd, a_in))
        b.append(run(b_cmd, b_in))
    return a, b


def spread(values, scale=1.0, fmt="%.3f"):
    return (fmt + " (" + fmt + "-" + fmt + ")") % (statistics.median(values) * scale,
                                                   min(values) * scale, max(values) * scale)


def machine():
    model = platform.processor() or "?"
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "%s, %d cores" % (model, os.cpu_count())


def pairs(args, ds):
    return args.runs or (3 if args.quick else (5 if ds.records > 2000000 else 9))


def time_sets(args, sets, check, b_command, agreed, labels):
    """Per set: check that A (the program) and B agree, then time them in pairs; prints
    each set's figures and returns (name, ratios) per set. b_command(ds) gives B's
    command and its input; labels name A, B and the ratio in the printout."""
    results = []
    with tempfile.TemporaryDirectory() as tmp:
        for ds, _ in sets:
            ds.generate(args.data, args.seed)
            a_rss, b_rss = check(ds, tmp)
            runs = pairs(args, ds)
            b_cmd, b_in = b_command(ds)
            a, b = paired([args.program], answers(ds.paths), b_cmd, b_in, runs)
            ratios = [x / y for x, y in zip(a, b)]
            results.append((ds.name, ratios))
            print("\n%s: %d records in %d files, %s; %s; %d pairs" %
                  (ds.name, ds.records, ds.files, ds.order, agreed, runs))
            print("  %-13s %s s   peak %.1f MB" % (labels[0], spread(a), a_rss / 1e6))
            print("  %-13s %s s   peak %.1f MB" % (labels[1], spread(b), b_rss / 1e6))
            print("  %-13s %s" % (labels[2], spread(ratios)))
    return results


def against_build(args, sets):
    """--against: A/B of two builds of the program, for a before/after comparison."""
    print("against: %s" % args.against)
    results = time_sets(args, sets,
                        lambda ds, tmp: check_identical(args.program, args.against, ds, tmp),
                        lambda ds: ([args.against], answers(ds.paths)), "outputs identical",
                        ("A program", "B against", "ratio A/B"))
    print("\ntargets")
    for name, ratios in results:
        median = statistics.median(ratios)
        print("  %-16s A/B %s   within 5%%: %s" % (name, spread(ratios),
                                                  "ok" if median <= 1.05 else "MISSED"))
    return 0


def against_floor(args, sets):
    """--floor: the program against the minimal merge of the same files."""
    print("floor:   %s" % args.floor)
    results = time_sets(args, sets,
                        lambda ds, tmp: check_floor(args.program, args.floor, ds, tmp),
                        lambda ds: ([args.floor] + ds.paths, None), "report lines agree",
                        ("program", "floor", "program/floor"))
    print("\ntargets")
    for name, ratios in results:
        verdict = ""
        if name == "sorted-1m":
            verdict = "   within 10%% of the floor: %s" % (
                "ok" if statistics.median(ratios) <= 1.10 else "MISSED")
        print("  %-16s program/floor %s%s" % (name, spread(ratios), verdict))
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(ROOT, "build/release/bin/tally"))
    parser.add_argument("--data", default=os.path.join(HERE, "data"))
    parser.add_argument("--runs", type=int, default=0, help="pairs per set (default 9, 5 for 10M)")
    parser.add_argument("--quick", action="store_true", help="3 pairs, no 10M sets")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--only", metavar="SET[,SET]", help="only these data sets, by name")
    against = parser.add_mutually_exclusive_group()
    against.add_argument("--against", metavar="PATH", help="B: another build of the program")
    against.add_argument("--floor", metavar="PATH", help="B: bench/floor_merge (make bench)")
    args = parser.parse_args(argv)
    if not os.access(args.program, os.X_OK):
        sys.exit("no program at %s (make release)" % args.program)
    for option, path in (("--against", args.against), ("--floor", args.floor)):
        if path and not os.access(path, os.X_OK):
            sys.exit("%s: nothing to run at %s" % (option, path))

    big = not args.quick
    sets = [
        # name, records, files, order, merge (sort -m), target
        (DataSet("small-sorted", 32767, 2, "sorted"), True),
        (DataSet("sorted-1m", 1000000, 4, "sorted"), True),
        (DataSet("shuffled-1m", 1000000, 4, "shuffled"), False),
        (DataSet("descending-1m", 1000000, 4, "descending"), False),
    ]
    if big:
        sets += [(DataSet("sorted-10m", 10000000, 4, "sorted"), True),
                 (DataSet("descending-10m", 10000000, 4, "descending"), False)]

    if args.only:
        wanted = args.only.split(",")
        unknown = set(wanted) - {ds.name for ds, _ in sets}
        if unknown:
            sys.exit("--only: no such set: %s" % ", ".join(sorted(unknown)))
        sets = [(ds, merge) for ds, merge in sets if ds.name in wanted]

    print("machine: %s" % machine())
    print("program: %s" % args.program)
    if args.against:
        return against_build(args, sets)
    if args.floor:
        return against_floor(args, sets)
    results = {}
    with tempfile.TemporaryDirectory() as tmp:
        for ds, merge in sets:
            ds.generate(args.data, args.seed)
            a_rss, b_rss = check_same_output(args.program, ds, merge, tmp)
            runs = pairs(args, ds)
            a, b = paired([args.program], answers(ds.paths), pipeline(ds.paths, merge), None,
                          runs)
            results[ds.name] = (ds, a, b, a_rss)
            ratios = [x / y for x, y in zip(a, b)]
            print("\n%s: %d records in %d files, %s; outputs agree; %d pairs" %
                  (ds.name, ds.records, ds.files, ds.order, runs))
            print("  program          %s s   peak %.1f MB (%.1f bytes/record)" %
                  (spread(a), a_rss / 1e6, a_rss / ds.records))
            print("  sort%s | mawk  %s s   peak %.1f MB" %
                  (" -m" if merge else "   ", spread(b), b_rss / 1e6))
            print("  ratio            %s" % spread(ratios))

    print("\ntargets")

    def ratio_line(label, name, limit):
        if name not in results:
            return
        _, a, b, _ = results[name]
        ratios = [x / y for x, y in zip(a, b)]
        median = statistics.median(ratios)
        print("  %-40s %s   limit %.2f  %s" % (label, spread(ratios), limit,
                                               "ok" if median <= limit else "MISSED"))

    ratio_line("sorted 1M: program / sort -m|mawk", "sorted-1m", 0.4)
    ratio_line("sorted 10M: program / sort -m|mawk", "sorted-10m", 0.4)
    ratio_line("shuffled 1M: program / sort|mawk", "shuffled-1m", 0.5)
    if "small-sorted" in results:
        small = results["small-sorted"][1]
        print("  %-40s %s ms   limit 15  %s" % ("32,767 records in 2 files",
                                               spread(small, 1000, "%.1f"),
                                               "ok" if statistics.median(small) <= 0.015
                                               else "MISSED"))
    for order in ("sorted", "descending"):
        if order + "-10m" in results:
            t1 = statistics.median(results[order + "-1m"][1])
            t10 = statistics.median(results[order + "-10m"][1])
            print("  %-40s %.2f   limit 11  %s" % ("%s: time 10M / time 1M" % order, t10 / t1,
                                                  "ok" if t10 / t1 <= 11 else "MISSED"))
    if "sorted-1m" in results:
        ds, _, _, rss = results["sorted-1m"]
        per = rss / ds.records
        print("  %-40s %.1f   limit 80  %s" % ("peak bytes per record, sorted 1M", per,
                                               "ok" if per <= 80 else "MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
