"""Wall time of a whole process, for the benchmark scripts.

subprocess.run with a timeout waits by polling with growing sleeps (from 0.5 ms doubling to
50 ms), so a process that takes 35 ms is seen to end at 63.5 ms: every figure would be rounded
up to the next step. Here the wait blocks in waitpid, and the timeout is a timer that kills the
process.

With fresh=True the files the command writes (the words after --raw, --png and -o) are removed
first, untimed: a render to a new name, which does not wait for the disk as replacing a file
does.
"""

import os
import subprocess
import threading
import time


OUTPUT_OPTIONS = ("--raw", "--png", "-o")


def remove_outputs(cmd):
    for option, value in zip(cmd, cmd[1:]):
        if option in OUTPUT_OPTIONS and os.path.isfile(value):
            os.unlink(value)


def run(cmd, timeout=120, check=False, fresh=False):
    """Seconds from the start of cmd to its end (standard output and error discarded)."""
    if fresh:
        remove_outputs(cmd)
    start = time.perf_counter()
    process = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    timer = threading.Timer(timeout, process.kill)
    timer.start()
    try:
        status = process.wait()
    finally:
        timer.cancel()
    elapsed = time.perf_counter() - start
    if status < 0 and elapsed >= timeout:
        raise subprocess.TimeoutExpired(cmd, timeout)
    if check and status != 0:
        raise subprocess.CalledProcessError(status, cmd)
    return elapsed
