#!/usr/bin/env python3
# Counts the system calls of the player's thread during each now-playing update, from a trace of
# `now_playing_update_bench ROUNDS --marks` taken with `strace -f -o TRACE`: the calls of the
# thread that looked up update-begin, from that look-up to its look-up of update-end (neither
# counted), in all and those on paths (open, stat, rename, unlink and their kin), and which calls
# on paths those were.
# Usage: bench/win32/update_syscalls.py TRACE
import re
import statistics
import sys

CALL = re.compile(r"^(\d+)\s+(?:\d+:\d+:\d+\.\d+\s+)?([a-z_0-9]+)\(")
PATH_CALLS = {"open", "openat", "openat2", "stat", "lstat", "newfstatat", "statx", "access",
              "faccessat", "faccessat2", "rename", "renameat", "renameat2", "unlink", "unlinkat",
              "mkdir", "mkdirat", "readlink", "readlinkat", "getdents64", "chdir", "fchdir"}

def main(path):
    counting = {}  # thread -> [all, on paths] of the update under way
    updates = []
    seen = set()
    with open(path, errors="replace") as trace:
        for line in trace:
            match = CALL.match(line)
            if not match:
                continue  # a resumed call, a signal or an exit: counted where it began
            thread, name = match.groups()
            # A mark is the look-up that found its file: not the making or deleting of it.
            mark = name in ("newfstatat", "getxattr") and "ENOENT" not in line
            if mark and "update-begin" in line:
                counting[thread] = [0, 0]
                continue
            if mark and "update-end" in line and thread in counting:
                updates.append(counting.pop(thread))
                continue
            if thread in counting:
                counting[thread][0] += 1
                if name in PATH_CALLS:
                    counting[thread][1] += 1
                    target = re.search(r'"([^"]*)"', line)
                    where = target.group(1) if target else "?"
                    seen.add(name + " " + re.sub(r"bxp[0-9a-f]+\.tmp", "bxp*.tmp", where))
    if not updates:
        sys.exit("no update between marks in " + path)
    alls = [u[0] for u in updates]
    paths = [u[1] for u in updates]
    print(f"{len(updates)} updates; system calls of the player's thread per update: "
          f"median {statistics.median(alls)}, from {min(alls)} to {max(alls)}; "
          f"of them on paths: median {statistics.median(paths)}, from {min(paths)} to {max(paths)}")
    for call in sorted(seen):
        print("  on a path:", call)

main(sys.argv[1])
