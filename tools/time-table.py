#!/usr/bin/env python3
"""Prints where a `make test` run's time went: each part the time log names (tools/timed.sh),
the whole run from its first start to its last end, and the slowest test cases of the CTest
JUnit reports given. Usage: tools/time-table.py TIME_LOG [JUNIT_XML...]"""
import re
import sys
import xml.etree.ElementTree as ElementTree


def parts(log):
    rows = []
    with open(log, encoding="utf-8") as lines:
        for line in lines:
            label, start, end, status = line.rstrip("\n").split("\t")
            rows.append((label, float(start), float(end), int(status)))
    return rows


def cases(reports):
    found = []
    for report in reports:
        try:
            root = ElementTree.parse(report).getroot()
        except (OSError, ElementTree.ParseError):
            continue
        group = report.split("/")[-2] if "/" in report else report
        for case in root.iter("testcase"):
            found.append((float(case.get("time", "0")), group, case.get("name", "?"),
                          inside(case.findtext("system-out") or "")))
    return sorted(found, reverse=True)


def inside(output):
    """The time Google Test measured inside the program, which leaves out the process's start and
    end: a case whose wall time is far above it waited outside its own code."""
    found = re.search(r"tests? from \d+ test suites? ran\. \((\d+) ms total\)", output)
    return int(found.group(1)) / 1000 if found else None


def main():
    rows = parts(sys.argv[1])
    if not rows:
        return
    print("\nWhere the time went (wall clock; parts that overlap ran side by side):")
    first = min(start for _, start, _, _ in rows)
    for label, start, end, status in rows:
        mark = "" if status == 0 else "  (failed)"
        print(f"  {label:<34} {end - start:7.1f} s   from {start - first:6.1f} s{mark}")
    total = max(end for _, _, end, _ in rows) - first
    print(f"  {'whole run':<34} {total:7.1f} s = {int(total // 60)} min {total % 60:04.1f} s")
    slowest = cases(sys.argv[2:])[:15]
    if slowest:
        print("The 15 slowest test cases (wall clock, and the time inside the test program):")
        for seconds, group, name, within in slowest:
            measured = f"{within:7.1f} s" if within is not None else " " * 9
            print(f"  {seconds:7.1f} s {measured}  {group:<8} {name}")


if __name__ == "__main__":
    main()
