# The checks of the kits' Python tests: each prints ok or what differs, and
# the test's exit status says whether any failed.
failures = 0


def check(what, expected, actual):
    global failures
    if expected == actual:
        print("ok: %s" % what)
        return
    failures += 1
    print("FAILED: %s\n  expected: %r\n  actual:   %r" % (what, expected, actual))


def exit_status():
    return 1 if failures else 0
