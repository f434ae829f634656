#!/usr/bin/python3
"""Launch-to-shown time and resident memory of the real program next to gedit, under Xvfb.

    window_bench.py PENVALE FOLDER

For a 1.1 MB and a 33,000,000-byte Markdown document written into FOLDER, starts each program
with the file, alternately, and times how long it takes until the window shows it: for Penvale
until the title is "<name> — Penvale" (the page sets it once the document is rendered into the
view), for gedit until its window is mapped. With the large document it then waits until the
whole process tree has gone quiet (the read view is laid out; at most a minute) and sums the PSS of the tree.
Every process started here is killed by its own id when its round ends.
"""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = {False: 3, True: 2}  # launches of each program: small document, large one
TIMEOUT = 120.0  # for the window to show the document
QUIET_TIMEOUT = 60.0  # for the tree to go quiet before its memory is taken


def write_markdown(path, size):
    block = (
        "## 标题 Heading\n\n"
        "Some **bold** text, `code`, a [link](https://example.com/a) and 中文内容继续写下去。\n\n"
        "- item one\n- item two with *emphasis*\n\n"
        "```js\nconst answer = 42;\n```\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
    ).encode()
    with open(path, "wb") as out:
        out.write((block * (size // len(block) + 1))[:size])


def start_xvfb():
    for number in range(90, 140):
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        server = subprocess.Popen(
            ["Xvfb", f":{number}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return server, f":{number}"
            if server.poll() is not None:
                break
            time.sleep(0.05)
        server.kill()
    sys.exit("window_bench: no Xvfb display could be started")


def children_map():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    return children


def tree(root):
    children = children_map()
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total


def memory_kib(pids, field):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith(field + ":"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def window_shown(display, pattern, visible_only):
    command = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--name", pattern]
    found = subprocess.run(command, env={**os.environ, "DISPLAY": display},
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return found.returncode == 0 and found.stdout.strip() != b""


def wait_quiet(root, started):
    """Seconds from `started` until the tree used no CPU for a whole second."""
    last = cpu_ticks(tree(root))
    quiet_since = time.monotonic()
    while time.monotonic() - started < QUIET_TIMEOUT:
        time.sleep(0.25)
        now = cpu_ticks(tree(root))
        if now != last:
            last, quiet_since = now, time.monotonic()
        elif time.monotonic() - quiet_since >= 1.0:
            return quiet_since - started
    return None


def run_once(program, command, display, pattern, visible_only, measure_memory):
    home = tempfile.mkdtemp(prefix="penvale-bench-home-")
    env = {
        **os.environ, "DISPLAY": display, "HOME": home, "XDG_RUNTIME_DIR": home,
        "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
        "XDG_CACHE_HOME": home + "/cache", "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1",
    }
    env.pop("WAYLAND_DISPLAY", None)
    started = time.monotonic()
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = {}
    try:
        while not window_shown(display, pattern, visible_only):
            if child.poll() is not None:
                raise RuntimeError(f"{program} ended with {child.returncode}")
            if time.monotonic() - started > TIMEOUT:
                raise RuntimeError(f"{program} showed no window in {TIMEOUT} s")
            time.sleep(0.005)
        result["shown"] = time.monotonic() - started
        if measure_memory:
            result["quiet"] = wait_quiet(child.pid, started)
            pids = tree(child.pid)
            result["pss"] = memory_kib(pids, "Pss")
            result["rss"] = memory_kib(pids, "Rss")
            result["processes"] = len(pids)
    finally:
        for pid in reversed(tree(child.pid)):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        child.wait()
        shutil.rmtree(home, ignore_errors=True)
    return result


def main():
    penvale, folder = sys.argv[1], sys.argv[2]
    documents = [("small.md", 1_100_000), ("large.md", 33_000_000)]
    for name, size in documents:
        write_markdown(os.path.join(folder, name), size)

    server, display = start_xvfb()
    try:
        for name, size in documents:
            path = os.path.join(folder, name)
            large = size > 10_000_000
            programs = {
                "penvale": ([penvale, path], "^" + name.replace(".", r"\.") + " — Penvale$", False),
                "gedit": (["gedit", "--standalone", path], name.replace(".", r"\."), True),
            }
            runs = {program: [] for program in programs}
            for round_number in range(ROUNDS[large]):
                order = list(programs) if round_number % 2 == 0 else list(programs)[::-1]
                for program in order:
                    command, pattern, visible_only = programs[program]
                    runs[program].append(
                        run_once(program, command, display, pattern, visible_only, large))
            label = f"{size / 1e6:.1f}MB"
            shown = {p: statistics.median(r["shown"] for r in runs[p]) for p in runs}
            print(f"shown_{label} penvale {shown['penvale'] * 1000:.0f} gedit "
                  f"{shown['gedit'] * 1000:.0f} ms ratio {shown['penvale'] / shown['gedit']:.2f}"
                  f" (runs penvale {[round(r['shown'] * 1000) for r in runs['penvale']]},"
                  f" gedit {[round(r['shown'] * 1000) for r in runs['gedit']]})", flush=True)
            if large:
                for program in programs:
                    last = runs[program][-1]
                    quiet = last["quiet"]
                    pss = statistics.median(r["pss"] for r in runs[program]) / 1024
                    rss = statistics.median(r["rss"] for r in runs[program]) / 1024
                    print(f"memory_{label} {program} pss {pss:.0f} MiB rss {rss:.0f} MiB"
                          f" ({last['processes']} processes; quiet after "
                          f"{'never (still busy after a minute)' if quiet is None else f'{quiet:.1f} s'})", flush=True)
    finally:
        server.kill()
        server.wait()


if __name__ == "__main__":
    main()
