#!/usr/bin/env python3
"""Times the program against the shell pipeline that does the same job, and against the
floor (a minimal C++ merge), or against another build of itself.

Generates the data sets with gen_data.py into bench/data/ (kept for later runs), checks
once per set that the outputs agree, then times the commands in turn, alternating, and
prints medians, ranges and ratios.

  A: the program: in stream mode with its answers piped (each file name, "i" between
     them, "n" after the last), or for the many-files and 100M sets in batch mode with
     the files as arguments; its output goes to /dev/null.
  B, by default: the pipeline; the list, totals and maxima must agree.
     LC_ALL=C sort -m -s -k3 FILES | mawk -f bench/report.awk   (files in name order)
     LC_ALL=C sort -s -k3 FILES | mawk -f bench/report.awk      (files in any order)
  with --floor PATH also bench/floor_merge (make bench), the file names as arguments
     (not on the many-files sets); every line from the list title on must be the same.
  B, with --against PATH: another build of the program, given the same answers; the whole
     standard output must be byte-identical. Target: median ratio <= 1.05 for each set.

Wall time is taken around start and wait4 of each process; peak memory is the
ru_maxrss /usr/bin/time reports (for the pipeline, its largest process).

  bench/compare.py                   all sets but sorted-100m, the program from build/release
  bench/compare.py --quick           fewer runs, no 10,000,000-record sets
  bench/compare.py --program PATH    another build of the program as A
  bench/compare.py --only SET,SET    only the data sets named (small-sorted, sorted-1m, ...;
                                     sorted-1m-utf8, shuffled-1m-utf8 and sorted-1m-ascii,
                                     names in UTF-8 and in ASCII, only when named here)
  bench/compare.py --floor PATH      the floor too, build/bench/bin/floor_merge
  bench/compare.py --pause 3         one-off mode: a pause of 3 s before each timed run
  bench/compare.py --forms           csv and json against the text form too (batch mode)
  bench/compare.py --with-100m       add sorted-100m (about 3 GB of data; made on demand)
  bench/compare.py --against PATH    A against the build of the program at PATH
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
    """A data set: `records` in `files` files. `names` distinct cities (gen_data.py's
    default when None); `joined`, another set whose records this one holds in one file,
    in name order. `batch`: the program is given the files as arguments (batch mode, the
    text form) instead of typed answers. `encoding`: of the names (gen_data.py)."""

    def __init__(self, name, records, files, order, names=None, joined=None, batch=False,
                 encoding="cp852"):
        self.name, self.records, self.files, self.order = name, records, files, order
        self.names, self.joined, self.batch, self.encoding = names, joined, batch, encoding
        self.paths = []

    def generate(self, data_root, seed):
        folder = os.path.join(data_root, self.name)
        stamp = os.path.join(folder, "ARGS")
        if self.joined:
            self.joined.generate(data_root, seed)
            args = ["--join", os.path.join(data_root, self.joined.name)]
        else:
            args = ["--records", str(self.records), "--files", str(self.files),
                    "--order", self.order, "--seed", str(seed)]
            if self.names:
                args += ["--names", str(self.names)]
            if self.encoding != "cp852":
                args += ["--encoding", self.encoding]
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


def program_run(program, ds, form="text"):
    """The program's command and its input for a set: typed answers in stream mode, or
    the files as arguments in batch mode."""
    if ds.batch or form != "text":
        return [program, "--format", form] + ds.paths, None
    return [program], answers(ds.paths)


def pipeline(paths, merge):
    sort = "LC_ALL=C sort -m -s -k3" if merge else "LC_ALL=C sort -s -k3"
    if len(paths) > 100:
        # Too long for one argument: the names from a file beside the data.
        names = os.path.join(os.path.dirname(paths[0]), "FILES0")
        with open(names, "wb") as f:
            f.write(b"".join(p.encode() + b"\0" for p in paths))
        return ["sh", "-c", "%s --files0-from='%s' | mawk -f '%s'" % (sort, names, REPORT_AWK)]
    quoted = " ".join("'%s'" % p for p in paths)
    return ["sh", "-c", "%s %s | mawk -f '%s'" % (sort, quoted, REPORT_AWK)]


PAUSE = 0.0  # seconds before each timed run (--pause): memory given back has gone


def run(cmd, stdin_bytes=None, stdout=subprocess.DEVNULL, pause=True):
    """Runs cmd once (after the pause, if any); returns its wall time in seconds."""
    if pause and PAUSE:
        time.sleep(PAUSE)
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
        run(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd, stdin_bytes, stdout, False)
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


def pipeline_lines(path, encoding="cp852"):
    """The pipeline's lines, code page 852 shown as UTF-8, as the program shows it."""
    with open(path, "rb") as f:
        for line in f:
            yield line.rstrip(b"\n").decode(encoding).encode()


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
        a_rss = peak_rss(*program_run(program, ds), out)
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
                       lambda path: pipeline_lines(path, ds.encoding), "pipeline")


def check_identical(program, other, ds, tmp):
    """--against: both builds get the same answers; their whole output is the same bytes."""
    return check_agree(program, ds, tmp, *program_run(other, ds), whole_lines, whole_lines,
                       "against")


def check_floor(program, floor, ds, tmp):
    """--floor: from the list title on, the same lines, titles and blank lines too."""
    return check_agree(program, ds, tmp, [floor] + ds.paths, None, after_list_title,
                       after_list_title, "floor")


def paired(a_cmd, a_in, b_cmd, b_in, runs):
    """Alternating runs, after one warm-up of each; returns two lists of seconds."""
    a, b = rotated([(a_cmd, a_in), (b_cmd, b_in)], runs)
    return a, b


def rotated(commands, runs):
    """Runs the commands in turn, after one warm-up of each; a list of seconds each."""
    for cmd, stdin_bytes in commands:
        run(cmd, stdin_bytes)
    times = [[] for _ in commands]
    for _ in range(runs):
        for (cmd, stdin_bytes), t in zip(commands, times):
            t.append(run(cmd, stdin_bytes))
    return times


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
            a, b = paired(*program_run(args.program, ds), b_cmd, b_in, runs)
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
                        lambda ds: program_run(args.against, ds), "outputs identical",
                        ("A program", "B against", "ratio A/B"))
    print("\ntargets")
    for name, ratios in results:
        median = statistics.median(ratios)
        print("  %-16s A/B %s   within 5%%: %s" % (name, spread(ratios),
                                                  "ok" if median <= 1.05 else "MISSED"))
    return 0


def limit_line(label, values, limit, unit=""):
    median = statistics.median(values)
    print("  %-46s %s%s   limit %.2f  %s" % (label, spread(values), unit, limit,
                                             "ok" if median <= limit else "MISSED"))


def against_pipeline(args, sets):
    """The default: the program against the pipeline, and the floor when given, in turn."""
    if args.floor:
        print("floor:   %s" % args.floor)
    results = {}
    with tempfile.TemporaryDirectory() as tmp:
        for ds, merge in sets:
            ds.generate(args.data, args.seed)
            a_rss, b_rss = check_same_output(args.program, ds, merge, tmp)
            commands = [program_run(args.program, ds), (pipeline(ds.paths, merge), None)]
            # The floor merges each file into its whole list: no floor for many files.
            floor = args.floor and ds.files <= 100
            if floor:
                _, f_rss = check_floor(args.program, args.floor, ds, tmp)
                commands.append(([args.floor] + ds.paths, None))
            runs = pairs(args, ds)
            times = rotated(commands, runs)
            a, b = times[0], times[1]
            results[ds.name] = (ds, times, a_rss)
            print("\n%s: %d records in %d files, %s%s; outputs agree; %d runs each%s" %
                  (ds.name, ds.records, ds.files, ds.order, ", batch mode" if ds.batch else "",
                   runs, ", %.0f s pause before each" % PAUSE if PAUSE else ""))
            print("  program          %s s   peak %.1f MB (%.1f bytes/record)" %
                  (spread(a), a_rss / 1e6, a_rss / ds.records))
            print("  sort%s | mawk  %s s   peak %.1f MB" %
                  (" -m" if merge else "   ", spread(b), b_rss / 1e6))
            if floor:
                print("  floor            %s s   peak %.1f MB" % (spread(times[2]), f_rss / 1e6))
            print("  program / pipeline %s" % spread([x / y for x, y in zip(a, b)]))
            if floor:
                print("  program / floor    %s" % spread([x / y for x, y in zip(a, times[2])]))
            if args.forms:
                forms = rotated([program_run(args.program, ds, f) for f in ("text", "csv", "json")],
                                runs)
                results[ds.name + " forms"] = forms
                for form, t in zip(("csv", "json"), forms[1:]):
                    print("  %s / text (batch) %s" % (form, spread([x / y for x, y in
                                                                   zip(t, forms[0])])))

    def ratios(name, to):
        _, times, _ = results[name]
        return [x / y for x, y in zip(times[0], times[to])]

    print("\ntargets")
    for name, limit in (("sorted-1m", 0.4), ("sorted-10m", 0.4), ("shuffled-1m", 0.5),
                        ("many-10000x20", 0.2)):
        if name in results:
            limit_line("%s: program / pipeline" % name, ratios(name, 1), limit)
    if args.floor:
        for name in ("sorted-1m", "sorted-10m", "sorted-100m"):
            if name in results:
                limit = 1.1 if name == "sorted-100m" else (1.0 if PAUSE else 0.7)
                limit_line("%s: program / floor" % name, ratios(name, 2), limit)
    for many in ("many-10000x20", "many-4000x50"):
        if many in results and many + "-one" in results:
            t_many = statistics.median(results[many][1][0])
            t_one = statistics.median(results[many + "-one"][1][0])
            print("  %-46s %.2f   limit 3.00  %s" % ("%s: time / same records in one file" % many,
                                                    t_many / t_one,
                                                    "ok" if t_many / t_one <= 3 else "MISSED"))
    for name, value in results.items():
        if name.endswith(" forms"):
            for form, t in zip(("csv", "json"), value[1:]):
                limit_line("%s: %s / text" % (name[:-6], form),
                           [x / y for x, y in zip(t, value[0])], 1.2)
    if "small-sorted" in results:
        small = results["small-sorted"][1][0]
        print("  %-46s %s ms   limit 15  %s" % ("32,767 records in 2 files",
                                               spread(small, 1000, "%.1f"),
                                               "ok" if statistics.median(small) <= 0.015
                                               else "MISSED"))
    for order in ("sorted", "descending"):
        if order + "-10m" in results and order + "-1m" in results:
            t1 = statistics.median(results[order + "-1m"][1][0])
            t10 = statistics.median(results[order + "-10m"][1][0])
            print("  %-46s %.2f   limit 11  %s" % ("%s: time 10M / time 1M" % order, t10 / t1,
                                                  "ok" if t10 / t1 <= 11 else "MISSED"))
    for name in ("sorted-1m", "shuffled-1m"):
        if name in results:
            ds, _, rss = results[name]
            per = rss / ds.records
            print("  %-46s %.1f   limit 60  %s" % ("peak bytes per record, %s" % name, per,
                                                  "ok" if per <= 60 else "MISSED"))
    return 0


def main(argv):
    global PAUSE
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(ROOT, "build/release/bin/tally"))
    parser.add_argument("--data", default=os.path.join(HERE, "data"))
    parser.add_argument("--runs", type=int, default=0, help="pairs per set (default 9, 5 for 10M)")
    parser.add_argument("--quick", action="store_true", help="3 pairs, no 10M sets")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--only", metavar="SET[,SET]", help="only these data sets, by name")
    parser.add_argument("--pause", type=float, default=0.0, metavar="SECONDS",
                        help="one-off mode: a pause before each timed run")
    parser.add_argument("--forms", action="store_true",
                        help="also time csv and json against the text form (batch mode)")
    parser.add_argument("--with-100m", action="store_true",
                        help="add sorted-100m (about 3 GB of data, made on demand)")
    parser.add_argument("--floor", metavar="PATH",
                        help="also time bench/floor_merge (make bench) and give the ratios")
    parser.add_argument("--against", metavar="PATH", help="B: another build of the program")
    args = parser.parse_args(argv)
    PAUSE = args.pause
    if not os.access(args.program, os.X_OK):
        sys.exit("no program at %s (make release)" % args.program)
    for option, path in (("--against", args.against), ("--floor", args.floor)):
        if path and not os.access(path, os.X_OK):
            sys.exit("%s: nothing to run at %s" % (option, path))

    big = not args.quick
    many20 = DataSet("many-10000x20", 200000, 10000, "sorted", names=3300, batch=True)
    many50 = DataSet("many-4000x50", 200000, 4000, "sorted", batch=True)
    sets = [
        # name, records, files, order, merge (sort -m)
        (DataSet("small-sorted", 32767, 2, "sorted"), True),
        (DataSet("sorted-1m", 1000000, 4, "sorted"), True),
        (DataSet("shuffled-1m", 1000000, 4, "shuffled"), False),
        (DataSet("descending-1m", 1000000, 4, "descending"), False),
        (many20, True),
        (DataSet("many-10000x20-one", 200000, 1, "sorted", joined=many20, batch=True), True),
        (many50, True),
        (DataSet("many-4000x50-one", 200000, 1, "sorted", joined=many50, batch=True), True),
    ]
    if big:
        sets += [(DataSet("sorted-10m", 10000000, 4, "sorted"), True),
                 (DataSet("descending-10m", 10000000, 4, "descending"), False)]
    if args.with_100m:
        sets += [(DataSet("sorted-100m", 100000000, 4, "sorted", batch=True), True)]
    # The names in UTF-8 and in plain ASCII, run only when named in --only: what the check
    # of a file's encoding costs where it has to look at every byte.
    named_only = [
        (DataSet("sorted-1m-utf8", 1000000, 4, "sorted", encoding="utf8"), True),
        (DataSet("shuffled-1m-utf8", 1000000, 4, "shuffled", encoding="utf8"), False),
        (DataSet("sorted-1m-ascii", 1000000, 4, "sorted", encoding="ascii"), True),
    ]

    if args.only:
        wanted = args.only.split(",")
        sets += [(ds, merge) for ds, merge in named_only if ds.name in wanted]
        unknown = set(wanted) - {ds.name for ds, _ in sets}
        if unknown:
            sys.exit("--only: no such set: %s" % ", ".join(sorted(unknown)))
        sets = [(ds, merge) for ds, merge in sets if ds.name in wanted]

    print("machine: %s" % machine())
    print("program: %s" % args.program)
    if args.against:
        return against_build(args, sets)
    return against_pipeline(args, sets)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
