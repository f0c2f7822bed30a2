"""What the machine's page faults cost: fresh memory touched for the first time.

A whole process pays for every page it touches first: its image, the side image, the page cache
of the file it writes, the libraries' data. That cost is the system's (on a virtual machine the
host may have to back each page first), and it moves the whole-process rows from hour to hour
while the loops' rates stay put. Used by bench/whole-process as a yardstick beside the ideal
loop.
"""

import mmap
import statistics
import time

_SPAN = 64 << 20  # bytes mapped per trial: sixteen images of 2048 x 2048
_PAGE = 4096


def _touch(block):
    start = time.perf_counter()
    for offset in range(0, _SPAN, _PAGE):
        block[offset] = 1
    return time.perf_counter() - start


def _trial(advice):
    block = mmap.mmap(-1, _SPAN, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
    try:
        if advice is not None:
            block.madvise(advice)
        first = _touch(block)
        # The same loop over pages already there: the loop's own cost, taken off.
        again = _touch(block)
    finally:
        block.close()
    return max(first - again, 0.0) * 1e3 * (4 << 20) / _SPAN


def first_touch_ms(trials=3):
    """Milliseconds per 4 MiB of fresh memory in 4 KiB pages and in 2 MiB pages (medians);
    None for 2 MiB pages where the system has no such advice."""
    no_huge = getattr(mmap, "MADV_NOHUGEPAGE", None)
    small = statistics.median(_trial(no_huge) for _ in range(trials))
    huge = None
    if hasattr(mmap, "MADV_HUGEPAGE"):
        huge = statistics.median(_trial(mmap.MADV_HUGEPAGE) for _ in range(trials))
    return small, huge
