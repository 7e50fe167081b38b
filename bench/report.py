#!/usr/bin/env python3
"""Turns the files bench/run.sh leaves in a folder into one Markdown table with notes.

Reads times.json (Google Benchmark), memory.N.json (bench --memory rounds), callgrind.*.out and
machine.txt; prints the table, the targets and how the figures were taken.
"""
import glob
import json
import os
import platform
import statistics
import subprocess
import sys

WRITERS = ["kit", "pugixml", "libxml2", "raw"]
IN_MEMORY = "-in-memory"  # the mark of the benchmark's saves into memory
MIB = 1024 * 1024
# The kit's goals: pugixml and libxml2 take at least these many times the kit's instructions, and
# the kit's save to a file takes at most this many times the raw write's (medians).
PUGIXML_BAR = 3.0
LIBXML2_BAR = 10.0
RAW_WRITE_BAR = 1.2


def load_times(folder):
    with open(os.path.join(folder, "times.json")) as file:
        data = json.load(file)
    times = {}
    for run in data["benchmarks"]:
        writer, tracks = run["run_name"].split("/")[:2]
        case = times.setdefault((writer, int(tracks)), {})
        if run.get("run_type") != "aggregate":
            case["best"] = min(case.get("best", run["real_time"]), run["real_time"])
        elif run["aggregate_name"] == "median":
            case["time"] = run["real_time"]
            case["cpu"] = run["cpu_time"]
            case["bytes"] = run["file_bytes"]
            case["repetitions"] = run["repetitions"]
        elif run["aggregate_name"] == "cv":
            case["cv"] = run["real_time"]
            case["cpu_cv"] = run["cpu_time"]
    return times, data["context"]


def load_memory(folder):
    rounds = {}
    shares = {}
    for path in sorted(glob.glob(os.path.join(folder, "memory.*.json"))):
        with open(path) as file:
            for case in json.load(file):
                key = (case["writer"], case["tracks"])
                rounds.setdefault(key, []).append(case)
                shares[case["tracks"]] = case
    memory = {}
    for key, cases in rounds.items():
        memory[key] = {
            name: statistics.median(case[name] for case in cases)
            for name in ("heap_peak", "rss_growth_kib", "cold_ms", "max_rss_kib")
        }
        memory[key]["rounds"] = len(cases)
        memory[key]["cold_spread"] = (min(c["cold_ms"] for c in cases),
                                      max(c["cold_ms"] for c in cases))
    return memory, shares


def load_instructions(folder):
    counts = {}
    for writer in WRITERS:
        path = os.path.join(folder, "callgrind.%s.out" % writer)
        if not os.path.exists(path):
            continue
        with open(path) as file:
            for line in file:
                if line.startswith("totals:") or line.startswith("summary:"):
                    counts[writer] = int(line.split()[1])
    return counts


def cpu_model():
    try:
        with open("/proc/cpuinfo") as file:
            for line in file:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def number(value, digits=1):
    if value is None:
        return "–"
    return "{:,.{}f}".format(value, digits)


def ratio(value, base):
    if value is None or base in (None, 0):
        return "–"
    return "{:.2f}×".format(value / base)


def main(folder):
    times, context = load_times(folder)
    memory, shares = load_memory(folder)
    instructions = load_instructions(folder)
    sizes = sorted({tracks for _, tracks in times})
    machine = ""
    if os.path.exists(os.path.join(folder, "machine.txt")):
        with open(os.path.join(folder, "machine.txt")) as file:
            machine = "; ".join(line.strip() for line in file if line.strip())

    out = []
    out.append("| tracks | writer | file MiB | time ms | ± | best ms | CPU ms | MiB/s "
               "| peak heap MiB | peak RSS MiB | first run ms | instructions | time ÷ kit's "
               "| CPU ÷ kit's | instr. ÷ kit's | heap ÷ kit's |")
    out.append("|---:|:---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for tracks in sizes:
        kit = times.get(("kit", tracks), {})
        kit_memory = memory.get(("kit", tracks), {})
        for writer in WRITERS:
            case = times.get((writer, tracks))
            if case is None:
                continue
            mem = memory.get((writer, tracks), {})
            counted = instructions.get(writer) if tracks == 10000 else None
            kit_counted = instructions.get("kit") if tracks == 10000 else None
            heap = mem.get("heap_peak")
            out.append("| {} | {} | {} | {} | {}% | {} | {} | {} | {} | {} | {} | {} | {} | {} "
                       "| {} | {} |".format(
                           "{:,}".format(tracks), writer,
                           number(case["bytes"] / MIB),
                           number(case["time"]),
                           number(case.get("cv", 0) * 100, 0),
                           number(case.get("best")),
                           number(case["cpu"]),
                           number(case["bytes"] / MIB / (case["time"] / 1000), 0),
                           number(heap / MIB if heap is not None else None),
                           number(mem["rss_growth_kib"] / 1024 if mem else None),
                           number(mem.get("cold_ms"), 0),
                           "{:,}".format(counted) if counted else "",
                           "" if writer == "kit" else ratio(case["time"], kit.get("time")),
                           "" if writer == "kit" else ratio(case["cpu"], kit.get("cpu")),
                           "" if writer == "kit" or not counted else ratio(counted, kit_counted),
                           "" if writer in ("kit", "raw") or heap is None
                           else ratio(heap, kit_memory.get("heap_peak"))))

    in_memory = [(w, t) for t in sizes for w in WRITERS if (w + IN_MEMORY, t) in times]
    if in_memory:
        out.append("")
        out.append("The same builds and saves into memory (no file, no disk):")
        out.append("")
        out.append("| tracks | writer | time ms | ± | best ms | MiB/s | time ÷ kit's |")
        out.append("|---:|:---|---:|---:|---:|---:|---:|")
        for writer, tracks in in_memory:
            case = times[(writer + IN_MEMORY, tracks)]
            kit = times.get(("kit" + IN_MEMORY, tracks), {})
            out.append("| {} | {} | {} | {}% | {} | {} | {} |".format(
                "{:,}".format(tracks), writer, number(case["time"]),
                number(case.get("cv", 0) * 100, 0), number(case.get("best")),
                number(case["bytes"] / MIB / (case["time"] / 1000), 0),
                "" if writer == "kit" else ratio(case["time"], kit.get("time"))))

    out.append("")
    out.append("Targets, read from the table:")
    for tracks in (100000, 1000000):
        if ("kit", tracks) not in times:
            continue
        kit = times[("kit", tracks)]
        line = ["- {:,} tracks:".format(tracks)]
        for writer in ("pugixml", "libxml2"):
            if (writer, tracks) in times:
                other = times[(writer, tracks)]
                line.append("{} takes {} the kit's time (best runs {}, CPU {});".format(
                    writer, ratio(other["time"], kit["time"]),
                    ratio(other.get("best"), kit.get("best")), ratio(other["cpu"], kit["cpu"])))
        if ("raw", tracks) in times:
            raw = times[("raw", tracks)]
            line.append("the kit takes {} the raw write's time (best runs {});".format(
                ratio(kit["time"], raw["time"]), ratio(kit.get("best"), raw.get("best"))))
        if ("kit", tracks) in memory and ("pugixml", tracks) in memory:
            line.append("its peak heap is {} pugixml's.".format(
                ratio(memory[("kit", tracks)]["heap_peak"],
                      memory[("pugixml", tracks)]["heap_peak"])))
        order = sorted((w for w in WRITERS if (w, tracks) in times),
                       key=lambda w: times[(w, tracks)]["time"])
        line.append("Fastest first: " + " < ".join(order) + ".")
        memory_kit = times.get(("kit" + IN_MEMORY, tracks))
        if memory_kit:
            line.append("Into memory, pugixml takes {} and libxml2 {} the kit's time.".format(
                ratio(times.get(("pugixml" + IN_MEMORY, tracks), {}).get("time"),
                      memory_kit["time"]),
                ratio(times.get(("libxml2" + IN_MEMORY, tracks), {}).get("time"),
                      memory_kit["time"])))
        out.append(" ".join(line))
    if "kit" in instructions:
        out.append("- Instructions of one build and save of 10,000 tracks: pugixml {}, libxml2 {} "
                   "the kit's.".format(ratio(instructions.get("pugixml"), instructions["kit"]),
                                       ratio(instructions.get("libxml2"), instructions["kit"])))
    for writer, bar in (("pugixml", PUGIXML_BAR), ("libxml2", LIBXML2_BAR)):
        if "kit" in instructions and writer in instructions:
            achieved = instructions[writer] / instructions["kit"]
            out.append("- Goal: at least {:.1f}× fewer instructions than {} to build and save "
                       "10,000 tracks in the XSPF export's layout. This run: {:.2f}×, {}.".format(
                           bar, writer, achieved, "met" if achieved >= bar else "NOT met"))
    for tracks in (100000, 1000000):
        if ("kit", tracks) in times and ("raw", tracks) in times:
            achieved = times[("kit", tracks)]["time"] / times[("raw", tracks)]["time"]
            out.append("- Goal: the kit's save of {:,} tracks to a file within {:.1f}× the raw "
                       "write's time (medians). This run: {:.2f}×, {}.".format(
                           tracks, RAW_WRITE_BAR, achieved,
                           "met" if achieved <= RAW_WRITE_BAR else "NOT met"))

    repetitions = max((case.get("repetitions", 0) for case in times.values()), default=0)
    rounds = max((case.get("rounds", 0) for case in memory.values()), default=0)
    share = shares.get(sizes[-1]) if sizes else None
    out.append("")
    out.append("How it was measured ({}, {} cores, {}):".format(
        cpu_model(), context.get("num_cpus", "?"), machine or "load unknown"))
    out.append("")
    out.append("- Each writer builds the same XSPF-form tree (playlist, trackList, per track "
               "location, album, creator, title, trackNum, duration) from synthetic, fixed "
               "tracks, saves it as UTF-16LE with TAB indentation and each text on its "
               "element's line (the layout of the XSPF export) to a file in a "
               "temporary folder and frees it; all four wait until the file is on disk (the "
               "kit's save does, so the others are given an fsync too).")
    if share:
        out.append("- Texts: {:.1f}% need escaping, {:.1f}% hold non-ASCII text, {:.1f}% emoji."
                   .format(100.0 * share["escaped"] / share["texts"],
                           100.0 * share["non_ascii"] / share["texts"],
                           100.0 * share["emoji"] / share["texts"]))
    out.append("- The kit takes the texts as UTF-16; pugixml (UTF-8 build: its wide mode would "
               "be 32-bit wchar_t here) and libxml2 get them as UTF-8 made beforehand, outside "
               "the timing, and convert to UTF-16 as they save; their files differ from the kit's "
               "only in the quotes and apostrophes they leave unescaped. The raw write puts the "
               "kit's exact bytes, made beforehand, from one buffer into a file, asking for each "
               "4 MiB to be written out as the kit's file sink does, and fsyncs it. Into memory, "
               "each writer appends its bytes to one buffer kept between runs (libxml2 through "
               "its output callbacks); the raw write there is one copy.")
    out.append("- time: median of {} short repetitions (Google Benchmark, interleaved in random "
               "order); ±: their coefficient of variation; best: the fastest repetition. CPU: the "
               "process's CPU time (median), kernel included. The heap is kept warm between runs "
               "(freed memory stays with the process), because this machine takes about 20 µs to "
               "fault in a fresh page.".format(
                   repetitions))
    out.append("- peak heap: the most bytes in use at once during one build and save, counted "
               "at the allocator's real block sizes through operator new, pugixml's and "
               "libxml2's allocation hooks. peak RSS: the growth of the resident set over the "
               "same span (VmHWM after a reset, less VmRSS before). first run ms: the same "
               "write as the first of a fresh process, whose every page is new; median of {} "
               "rounds, a child process each.".format(rounds))
    out.append("- instructions: `valgrind --tool=callgrind`, counting only the build, save and "
               "free (one run at 10,000 tracks); these repeat exactly from run to run.")
    out.append("- Made with `make bench` (Release, no sanitizers; pugixml {}, libxml2 {}).".format(
        package_version("libpugixml-dev"), package_version("libxml2-dev")))
    print("\n".join(out))


def package_version(name):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "?"


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/bench")
