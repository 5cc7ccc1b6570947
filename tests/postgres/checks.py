"""What the PostgreSQL test scripts report: a line per check, and the failures for the exit status."""

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
