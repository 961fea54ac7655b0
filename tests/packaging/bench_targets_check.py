#!/usr/bin/env python3
"""bench/README.md lists the benchmark targets that bench/compare.py checks: the lines
after "The targets" up to the next empty line are `- ` and the script's lines, in its order.

  bench_targets_check.py ROOT
"""

import os
import subprocess
import sys

DOCUMENT = os.path.join("bench", "README.md")
MARK = "The targets (`bench/compare.py --list-targets`"


def main(root):
    script = subprocess.run([sys.executable, os.path.join(root, "bench", "compare.py"),
                             "--list-targets"], check=True, capture_output=True,
                            text=True).stdout.splitlines()
    with open(os.path.join(root, DOCUMENT), encoding="utf-8") as f:
        text = f.read().splitlines()
    starts = [i for i, line in enumerate(text) if line.startswith(MARK)]
    if len(starts) != 1:
        sys.exit("%s: %d lines start with %r, expected one" % (DOCUMENT, len(starts), MARK))
    listed = []
    for line in text[starts[0] + 1:]:
        if not line.strip():
            break
        listed.append(line[2:] if line.startswith("- ") else line)
    if listed != script:
        missing = [t for t in script if t not in listed]
        extra = [t for t in listed if t not in script]
        sys.exit("%s's targets differ from compare.py --list-targets:\n"
                 "  not in %s: %s\n  not in the script: %s\n  (or in another order)"
                 % (DOCUMENT, DOCUMENT, missing, extra))
    print("%d targets, the same in both" % len(script))


if __name__ == "__main__":
    main(sys.argv[1])
