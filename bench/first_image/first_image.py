"""The program's first image on an X server: milliseconds from its start to the idle title.

An Xvfb of its own (a display number the server picks) with openbox, a fresh profile each run
(so every start is a first start, placed as one), the real program started by
vortexa-title-wait, which watches the server for the title. Used by bench/whole-process, which
times vortexa-qt-floor (a bare Qt window given the same title) in turn with the program, so
that Qt's own part of a first image on this machine stands beside it.
"""

import os
import shutil
import statistics
import subprocess
import tempfile
import time

TITLE = "Vortexa is idle"


def _wait(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def first_image_ms(programs, title_wait, runs):
    """Each program's median of `runs` starts after one warm-up, the programs started in turn
    (a minute's drift then moves them alike), or (None, why) when one cannot run."""
    for tool in ("Xvfb", "openbox", "xprop"):
        if shutil.which(tool) is None:
            return None, "%s is not installed (scripts/install-deps installs it)" % tool
    for path in list(programs) + [title_wait]:
        if not os.access(path, os.X_OK):
            return None, "no %s (build it first)" % path
    with tempfile.TemporaryDirectory(prefix="vortexa-first-image-") as work:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                 "1600x1200x24", "-nolisten", "tcp"], pass_fds=(write_fd,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        openbox = None
        try:
            with os.fdopen(read_fd) as f:
                number = f.readline().strip()
            if not number.isdigit():
                return None, "Xvfb did not start"
            env = dict(os.environ, DISPLAY=":" + number, XDG_RUNTIME_DIR=runtime,
                       QT_QPA_PLATFORM="xcb")
            for name in ("WAYLAND_DISPLAY", "QT_SCALE_FACTOR"):
                env.pop(name, None)
            openbox = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL,
                                       env=dict(env, XDG_CONFIG_HOME=os.path.join(work, "ob")))

            def window_manager():
                probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                       capture_output=True, text=True, check=False)
                return "window id" in probe.stdout

            if not _wait(window_manager, 30):
                return None, "openbox did not start"
            times = [[] for _ in programs]
            for run in range(runs + 1):
                # Each first in turn, so that neither always starts after the other.
                order = range(len(programs)) if run % 2 == 0 else reversed(range(len(programs)))
                for index in order:
                    program = programs[index]
                    config = os.path.join(work, "config%d-%d" % (run, index))
                    os.mkdir(config)
                    done = subprocess.run([title_wait, TITLE, "20000", program],
                                          env=dict(env, XDG_CONFIG_HOME=config),
                                          capture_output=True, text=True, check=False)
                    lines = done.stdout.split()
                    if done.returncode != 0 or not lines:
                        last = done.stderr.strip().splitlines()[-1:]
                        return None, "%s did not show \"%s\" (%s)" % (
                            os.path.basename(program), TITLE,
                            last[0] if last else "status %d" % done.returncode)
                    if run > 0:  # the first start fills the page cache
                        times[index].append(float(lines[-1]))
            return [statistics.median(t) for t in times], None
        finally:
            for process in (openbox, xvfb):
                if process is not None:
                    process.terminate()
                    try:
                        process.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait()
