"""The verdict of a consumer script: every check that failed is kept and printed on a line of its
own, then one line that sums the run up; the exit status is 1 when any check failed.
"""

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def verdict(summary):
    """Prints the failures and the summary line; gives the script's exit status."""
    for failure in failures:
        print("FAIL:", failure)
    print("%s; %s" % (summary, "FAILED" if failures else "ok"))
    return 1 if failures else 0
