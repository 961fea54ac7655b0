#!/usr/bin/env python3
"""Times the program against the shell pipeline that does the same job, and against the
floor (the least work a program can do for the job), or against another build of itself.

Generates the data sets with gen_data.py into bench/data/ (kept for later runs), checks
once per set that the outputs agree, then times the commands in turn, alternating, and
prints medians, ranges and ratios, then the targets (--list-targets prints them), and
exits with 1 when one is missed.

  A: the program: in stream mode with its answers piped (each file name, "i" between
     them, "n" after the last), or for the many-files and 100M sets in batch mode with
     the files as arguments; its output goes to /dev/null.
  B, by default: the pipeline; the list, totals and maxima must agree.
     LC_ALL=C sort -m -s -k3 FILES | mawk -f bench/report.awk   (files in name order)
     LC_ALL=C sort -s -k3 FILES | mawk -f bench/report.awk      (files in any order)
  with --floor the floor too: bench/floor.cpp, the shared floor program (`floor -m
     FILES`), built with g++ -O2 -std=c++20 into build/floor/ (or the one at PATH); the
     list, totals and maxima must agree, its code page 852 names read as the program
     shows them. Only on sorted sets of few files (it scans every file's head per record).
  with --floor-merge PATH also bench/floor_merge (make bench), a second, slower
     reference: every line from the list title on must be the same.
  B, with --against PATH: another build of the program, given the same answers; the whole
     standard output must be byte-identical. Target: median ratio <= 1.05 for each set.

Wall time is taken around start and wait4 of each process; peak memory is the
ru_maxrss /usr/bin/time reports (for the pipeline, its largest process).

  bench/compare.py                   all sets but sorted-100m, the program from build/release
  bench/compare.py --quick           fewer runs, no 10,000,000-record sets, no 100,000 files
  bench/compare.py --program PATH    another build of the program as A
  bench/compare.py --only SET,SET    only the data sets named (small-sorted, sorted-1m, ...;
                                     sorted-1m-utf8, shuffled-1m-utf8 and sorted-1m-ascii,
                                     names in UTF-8 and in ASCII, only when named here)
  bench/compare.py --floor [PATH]    the floor too (built from bench/floor.cpp when no PATH)
  bench/compare.py --cores N         every timed command on N of the allowed processors (the
                                     idlest at the start)
  bench/compare.py --pause 3         one-off mode: a pause of 3 s before each timed run
  bench/compare.py --forms           csv and json against the text form too (batch mode)
  bench/compare.py --with-100m       add sorted-100m (about 3 GB of data; made on demand)
  bench/compare.py --against PATH    A against the build of the program at PATH
  bench/compare.py --data DIR        the data sets in DIR instead of bench/data/
  bench/compare.py --list-targets    the targets, one a line, and nothing else
"""

import argparse
import itertools
import os
import platform
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
REPORT_AWK = os.path.join(HERE, "report.awk")
FLOOR_SOURCE = os.path.join(HERE, "floor.cpp")
FLOOR_BUILT = os.path.join(ROOT, "build", "floor", "floor")

# The three report titles, as the program writes them in stream mode (UTF-8).
LIST_TITLE = "Az egybefűzőtt, rendezett lista".encode()
TITLES = {LIST_TITLE, "Fogadási statisztika...".encode(), "Legtöbben szavazók...".encode()}
# Where a maximum's city follows in the floor's line (its labels are UTF-8, its names raw).
FLOOR_CITY_AFTER = ", a szavazás helye:".encode()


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


def floor_run(floor, ds):
    return [floor, "-m"] + ds.paths, None


PAUSE = 0.0  # seconds before each timed run (--pause): memory given back has gone
CPUS = None  # the processors every timed command may use (--cores); None: the script's own


def allowed_cpus():
    """The processors this process may run on (its affinity), not the machine's count."""
    return sorted(os.sched_getaffinity(0))


def timed_cpus():
    return CPUS if CPUS else allowed_cpus()


def idlest_cpus(count):
    """The `count` allowed processors that were idle the most over half a second (others
    share this machine), from /proc/stat; the last ones allowed where that is unknown."""
    allowed = allowed_cpus()

    def idle_times():
        times = {}
        with open("/proc/stat") as f:
            for line in f:
                name, *fields = line.split()
                if name.startswith("cpu") and name[3:].isdigit():
                    times[int(name[3:])] = int(fields[3]) + int(fields[4])  # idle, iowait
        return times

    try:
        before = idle_times()
        time.sleep(0.5)
        after = idle_times()
    except (OSError, ValueError, IndexError):
        return allowed[-count:]
    ranked = sorted(allowed, key=lambda cpu: after.get(cpu, 0) - before.get(cpu, 0),
                    reverse=True)
    return sorted(ranked[:count])


def child_setup(argument_bytes):
    """In the child before exec: the processors of --cores, and room on the stack for a
    command line longer than the usual limit (a quarter of the stack limit), as the
    100,000 file names of a many-files set are."""

    def setup():
        if CPUS:
            os.sched_setaffinity(0, CPUS)
        soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
        need = 4 * argument_bytes + (8 << 20)
        if soft != resource.RLIM_INFINITY and soft < need:
            limit = need if hard == resource.RLIM_INFINITY else min(need, hard)
            resource.setrlimit(resource.RLIMIT_STACK, (limit, hard))

    return setup


def run(cmd, stdin_bytes=None, stdout=subprocess.DEVNULL, pause=True):
    """Runs cmd once (after the pause, if any); returns its wall time in seconds."""
    if pause and PAUSE:
        time.sleep(PAUSE)
    argument_bytes = sum(len(a) + 9 for a in cmd)
    start = time.perf_counter()
    # The timed runs' remarks (the empty files of a many-files set) are not shown; the
    # runs that check the output show them.
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE if stdin_bytes else subprocess.DEVNULL,
                         stdout=stdout, stderr=subprocess.DEVNULL if pause else None,
                         preexec_fn=child_setup(argument_bytes))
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


def floor_lines(path, encoding="cp852"):
    """The floor's lines, its code page 852 names shown as UTF-8, as the program shows
    them. Its own labels are UTF-8 already: only the city after them is read anew."""
    with open(path, "rb") as f:
        for line in f:
            line = line.rstrip(b"\n")
            if encoding != "cp852":
                yield line
                continue
            label, at, city = line.partition(FLOOR_CITY_AFTER)
            if at:
                yield label + at + city.decode(encoding).encode()
            else:
                yield line.decode(encoding).encode()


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
    """--floor: the report lines agree (the floor writes no titles)."""
    return check_agree(program, ds, tmp, *floor_run(floor, ds), program_lines,
                       lambda path: floor_lines(path, ds.encoding), "floor")


def check_floor_merge(program, floor_merge, ds, tmp):
    """--floor-merge: from the list title on, the same lines, titles and blank lines too."""
    return check_agree(program, ds, tmp, [floor_merge] + ds.paths, None, after_list_title,
                       after_list_title, "floor_merge")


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


def cpu_list(cpus):
    """0-3,8 for [0, 1, 2, 3, 8]."""
    pieces = []
    for _, group in itertools.groupby(enumerate(cpus), lambda pair: pair[1] - pair[0]):
        group = [cpu for _, cpu in group]
        pieces.append(str(group[0]) if len(group) == 1 else "%d-%d" % (group[0], group[-1]))
    return ",".join(pieces)


def machine():
    model = platform.processor() or "?"
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    allowed = allowed_cpus()
    text = "%s, %d processors, %d allowed" % (model, os.cpu_count(), len(allowed))
    if CPUS:
        text += "; timed runs on %d: %s" % (len(CPUS), cpu_list(CPUS))
    return text


def pairs(args, ds):
    return args.runs or (3 if args.quick else (5 if ds.records > 2000000 else 9))


def median_ratio(a, b):
    return statistics.median([x / y for x, y in zip(a, b)])


# The targets, each checked on the sets that were run: the text --list-targets prints
# (bench/README.md lists the same lines) and a check that gives (label, figure, limit, ok)
# for each set it applies to. `r` maps a set's name to what was measured: the times of
# "program", "pipeline" and "floor", the peak memories "program rss" and "floor rss", and
# "forms" (text, csv, json times); `cores` is how many processors the timed runs had.


def ratio_to(r, name, other):
    if name in r and other in r[name]:
        return median_ratio(r[name]["program"], r[name][other])
    return None


def floor_target(names, limit, fits):
    def check(r, cores):
        if not fits(cores):
            return []
        return [("%s: program / floor" % name, "%.3f" % value, limit, value <= limit)
                for name in names for value in [ratio_to(r, name, "floor")] if value is not None]
    return check


def pipeline_target(names, limit):
    def check(r, cores):
        return [("%s: program / pipeline" % name, "%.3f" % value, limit, value <= limit)
                for name in names for value in [ratio_to(r, name, "pipeline")]
                if value is not None]
    return check


def one_file_target(many, limit):
    def check(r, cores):
        if many not in r or many + "-one" not in r:
            return []
        value = (statistics.median(r[many]["program"]) /
                 statistics.median(r[many + "-one"]["program"]))
        return [("%s: time / the same records in one file" % many, "%.2f" % value, limit,
                 value <= limit)]
    return check


def growth_target(orders, limit):
    def check(r, cores):
        out = []
        for order in orders:
            small, large = order + "-1m", order + "-10m"
            if small in r and large in r:
                value = (statistics.median(r[large]["program"]) /
                         statistics.median(r[small]["program"]))
                out.append(("%s: time 10M / time 1M" % order, "%.2f" % value, limit,
                            value <= limit))
        return out
    return check


def floor_memory_target(names):
    def check(r, cores):
        return [("%s: peak memory / the floor's" % name,
                 "%.3f (%.1f / %.1f MB)" % (r[name]["program rss"] / r[name]["floor rss"],
                                             r[name]["program rss"] / 1e6,
                                             r[name]["floor rss"] / 1e6),
                 1.0, r[name]["program rss"] <= r[name]["floor rss"])
                for name in names if name in r and "floor rss" in r[name]]
    return check


def bytes_per_record_target(names, limit):
    def check(r, cores):
        return [("%s: peak bytes per record" % name,
                 "%.1f" % (r[name]["program rss"] / r[name]["ds"].records), limit,
                 r[name]["program rss"] / r[name]["ds"].records <= limit)
                for name in names if name in r]
    return check


def forms_target(limit):
    def check(r, cores):
        out = []
        for name, m in r.items():
            if "forms" in m:
                text = m["forms"][0]
                for form, t in zip(("csv", "json"), m["forms"][1:]):
                    value = median_ratio(t, text)
                    out.append(("%s: %s / text" % (name, form), "%.3f" % value, limit,
                                value <= limit))
        return out
    return check


def milliseconds_target(name, limit):
    def check(r, cores):
        if name not in r:
            return []
        value = statistics.median(r[name]["program"]) * 1000
        return [("%s: time in ms" % name, "%.1f" % value, limit, value <= limit)]
    return check


TARGETS = [
    ("small-sorted, sorted-1m: program / floor <= 1.0, on any number of allowed processors",
     floor_target(["small-sorted", "sorted-1m"], 1.0, lambda cores: True)),
    ("sorted-10m, sorted-100m: program / floor <= 1.0 on one allowed processor",
     floor_target(["sorted-10m", "sorted-100m"], 1.0, lambda cores: cores == 1)),
    ("sorted-10m, sorted-100m: program / floor <= 0.75 on two or three allowed processors",
     floor_target(["sorted-10m", "sorted-100m"], 0.75, lambda cores: 2 <= cores < 4)),
    ("sorted-10m, sorted-100m: program / floor <= 0.5 on four or more allowed processors",
     floor_target(["sorted-10m", "sorted-100m"], 0.5, lambda cores: cores >= 4)),
    ("sorted-1m, sorted-10m, sorted-100m: peak memory <= the floor's",
     floor_memory_target(["sorted-1m", "sorted-10m", "sorted-100m"])),
    ("shuffled-10m: program / pipeline (sort -s | mawk) <= 0.35",
     pipeline_target(["shuffled-10m"], 0.35)),
    ("shuffled: time 10M / time 1M <= 12", growth_target(["shuffled"], 12)),
    ("sorted, descending: time 10M / time 1M <= 11", growth_target(["sorted", "descending"], 11)),
    ("many-100000x10: time / the same records in one file <= 3",
     one_file_target("many-100000x10", 3)),
    ("many-10000x20: time / the same records in one file <= 2",
     one_file_target("many-10000x20", 2)),
    ("many-4000x50: time / the same records in one file <= 3",
     one_file_target("many-4000x50", 3)),
    ("sorted-1m, sorted-10m: program / pipeline (sort -m | mawk) <= 0.4",
     pipeline_target(["sorted-1m", "sorted-10m"], 0.4)),
    ("shuffled-1m: program / pipeline (sort -s | mawk) <= 0.5",
     pipeline_target(["shuffled-1m"], 0.5)),
    ("many-10000x20: program / pipeline (sort -m | mawk) <= 0.2",
     pipeline_target(["many-10000x20"], 0.2)),
    ("sorted-1m, shuffled-1m: peak bytes per record <= 60",
     bytes_per_record_target(["sorted-1m", "shuffled-1m"], 60)),
    ("--forms: csv / text and json / text <= 1.2", forms_target(1.2)),
    ("small-sorted (32,767 records in 2 files): time <= 15 ms",
     milliseconds_target("small-sorted", 15)),
]


def print_targets(measured, cores):
    """Prints every target that applies to what was measured; the number missed."""
    print("\ntargets (%d allowed processor%s)" % (cores, "" if cores == 1 else "s"))
    missed = 0
    for _, check in TARGETS:
        for label, figure, limit, ok in check(measured, cores):
            print("  %-50s %-26s limit %-5g %s" % (label, figure, limit, "ok" if ok else "MISSED"))
            missed += not ok
    return missed


def against_build(args, sets):
    """--against: A/B of two builds of the program, for a before/after comparison."""
    print("against: %s" % args.against)
    missed = 0
    results = []
    with tempfile.TemporaryDirectory() as tmp:
        for ds, _ in sets:
            ds.generate(args.data, args.seed)
            a_rss, b_rss = check_identical(args.program, args.against, ds, tmp)
            runs = pairs(args, ds)
            a, b = rotated([program_run(args.program, ds), program_run(args.against, ds)], runs)
            ratios = [x / y for x, y in zip(a, b)]
            results.append((ds.name, ratios))
            print("\n%s: %d records in %d files, %s; outputs identical; %d pairs" %
                  (ds.name, ds.records, ds.files, ds.order, runs))
            print("  %-13s %s s   peak %.1f MB" % ("A program", spread(a), a_rss / 1e6))
            print("  %-13s %s s   peak %.1f MB" % ("B against", spread(b), b_rss / 1e6))
            print("  %-13s %s" % ("ratio A/B", spread(ratios)))
    print("\ntargets")
    for name, ratios in results:
        ok = statistics.median(ratios) <= 1.05
        missed += not ok
        print("  %-16s A/B %s   within 5%%: %s" % (name, spread(ratios), "ok" if ok else "MISSED"))
    return 1 if missed else 0


def against_pipeline(args, sets):
    """The default: the program against the pipeline, and the floors when given, in turn."""
    if args.floor:
        print("floor:   %s" % args.floor)
    if args.floor_merge:
        print("floor_merge: %s" % args.floor_merge)
    measured = {}
    with tempfile.TemporaryDirectory() as tmp:
        for ds, merge in sets:
            ds.generate(args.data, args.seed)
            a_rss, b_rss = check_same_output(args.program, ds, merge, tmp)
            m = {"ds": ds, "program rss": a_rss}
            names = ["program", "pipeline"]
            commands = [program_run(args.program, ds), (pipeline(ds.paths, merge), None)]
            # The floor merges sorted files only, and it scans the head of every file for
            # each record: not for many files either (nor floor_merge, which merges each file
            # into the whole list).
            few = ds.files <= 100
            if args.floor and few and ds.order == "sorted":
                _, m["floor rss"] = check_floor(args.program, args.floor, ds, tmp)
                names.append("floor")
                commands.append(floor_run(args.floor, ds))
            if args.floor_merge and few:
                _, m["floor_merge rss"] = check_floor_merge(args.program, args.floor_merge, ds,
                                                            tmp)
                names.append("floor_merge")
                commands.append(([args.floor_merge] + ds.paths, None))
            runs = pairs(args, ds)
            m.update(zip(names, rotated(commands, runs)))
            print("\n%s: %d records in %d files, %s%s; outputs agree; %d runs each%s" %
                  (ds.name, ds.records, ds.files, ds.order, ", batch mode" if ds.batch else "",
                   runs, ", %.0f s pause before each" % PAUSE if PAUSE else ""))
            print("  program          %s s   peak %.1f MB (%.1f bytes/record)" %
                  (spread(m["program"]), a_rss / 1e6, a_rss / ds.records))
            print("  sort%s | mawk  %s s   peak %.1f MB" %
                  (" -m" if merge else "   ", spread(m["pipeline"]), b_rss / 1e6))
            for other in names[2:]:
                print("  %-16s %s s   peak %.1f MB" % (other, spread(m[other]),
                                                     m[other + " rss"] / 1e6))
            for other in names[1:]:
                print("  program / %-11s %s" % (other, spread([x / y for x, y in
                                                             zip(m["program"], m[other])])))
            if args.forms:
                m["forms"] = rotated([program_run(args.program, ds, f)
                                      for f in ("text", "csv", "json")], runs)
                for form, t in zip(("csv", "json"), m["forms"][1:]):
                    print("  %s / text (batch) %s" % (form, spread([x / y for x, y in
                                                                   zip(t, m["forms"][0])])))
            measured[ds.name] = m
    return 1 if print_targets(measured, len(timed_cpus())) else 0


def built_floor():
    """The floor built from bench/floor.cpp, made again when the source is newer."""
    if (not os.path.exists(FLOOR_BUILT) or
            os.path.getmtime(FLOOR_BUILT) < os.path.getmtime(FLOOR_SOURCE)):
        os.makedirs(os.path.dirname(FLOOR_BUILT), exist_ok=True)
        subprocess.run(["g++", "-O2", "-std=c++20", "-o", FLOOR_BUILT, FLOOR_SOURCE], check=True)
    return FLOOR_BUILT


def main(argv):
    global PAUSE, CPUS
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
    parser.add_argument("--cores", type=int, default=0, metavar="N",
                        help="run every timed command on N of the allowed processors (the N "
                             "idlest at the start), as taskset would")
    parser.add_argument("--forms", action="store_true",
                        help="also time csv and json against the text form (batch mode)")
    parser.add_argument("--with-100m", action="store_true",
                        help="add sorted-100m (about 3 GB of data, made on demand)")
    parser.add_argument("--floor", metavar="PATH", nargs="?", const="",
                        help="also time the floor (bench/floor.cpp, built into build/floor/ "
                             "unless PATH is given) and give the ratios")
    parser.add_argument("--floor-merge", metavar="PATH",
                        help="also time bench/floor_merge (make bench), a second reference")
    parser.add_argument("--against", metavar="PATH", help="B: another build of the program")
    parser.add_argument("--list-targets", action="store_true",
                        help="print the targets, one a line, and exit")
    args = parser.parse_args(argv)
    if args.list_targets:
        for text, _ in TARGETS:
            print(text)
        return 0
    PAUSE = args.pause
    if args.cores:
        allowed = allowed_cpus()
        if not 0 < args.cores <= len(allowed):
            sys.exit("--cores: %d of the %d allowed processors?" % (args.cores, len(allowed)))
        CPUS = idlest_cpus(args.cores)
    if args.floor == "":
        args.floor = built_floor()
    if not os.access(args.program, os.X_OK):
        sys.exit("no program at %s (make release)" % args.program)
    for option, path in (("--against", args.against), ("--floor", args.floor),
                         ("--floor-merge", args.floor_merge)):
        if path and not os.access(path, os.X_OK):
            sys.exit("%s: nothing to run at %s" % (option, path))

    big = not args.quick
    many20 = DataSet("many-10000x20", 200000, 10000, "sorted", names=3300, batch=True)
    many50 = DataSet("many-4000x50", 200000, 4000, "sorted", batch=True)
    many10 = DataSet("many-100000x10", 1000000, 100000, "sorted", batch=True)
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
                 (DataSet("shuffled-10m", 10000000, 4, "shuffled"), False),
                 (DataSet("descending-10m", 10000000, 4, "descending"), False),
                 (many10, True),
                 (DataSet("many-100000x10-one", 1000000, 1, "sorted", joined=many10,
                          batch=True), True)]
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
