#!/usr/bin/python3
"""What the user sees of Penvale beside gedit and ghostwriter, under Xvfb.

    window_bench.py PENVALE FOLDER

Run it inside one session bus (dbus-run-session). It writes the documents into FOLDER, starts an
Xvfb of its own and launches the programs alternately, one at a time, each with a fresh home.
Per launch it takes, in milliseconds from the launch:

- Penvale's page marks (bench/page_marks.js, injected in test-data mode): the frame that shows
  the document's first line, and the moment the footer counts the whole text;
- the screen settle: the last change of the screen's pixels (X DAMAGE on the root window, caret
  sized changes left out) before the screen has been still for a while (1 s, 3 s for 33 MB)
  with the program's processes using under half a processor and the middle of its window showing
  more than a few colours;
- the PSS of the program's whole process tree once settled (for Penvale: in read mode);
- Penvale: the longest page task (a gap in a 20 ms timer chain over 40 ms) from the first
  paint until settled, and the switch to edit mode (Ctrl+Enter), by page mark and by the screen
  settled after it, with the longest page task begun meanwhile;
- Penvale with 33 MB of Markdown, in read mode once settled: a click on the outline's last entry,
  and Ctrl+End from the top, each to the frame that shows the last heading, with the longest page
  task begun meanwhile (0: none over 40 ms);
- typing in the middle of the text: Penvale, and gedit at 1.1 MB once settled, get there
  through their find (Ctrl+F, a word found once in the middle of each document, Enter, Right);
  ghostwriter, and gedit at 33 MB (its find did not get there within the bound) or not settled,
  type where a click into the window puts the caret, near the top of the text. Letters go
  through XTEST one at a time, each once the screen is still, each until the screen changes
  (and Penvale's page mark after the frame that shows the input in the edit area), printed as
  the median and the worst key; Penvale's marks tell where the caret and the keys went;
- Ctrl+End after the typing: to the first screen change, and Penvale's page mark after the frame
  that shows the edit area scrolled;
- the PSS of the process tree after all that, in edit mode: at once, and once settled as read mode's
  is (past the drafts and the auto-save that typing sets off, the processes still);
- typing with pauses, in a launch of its own once settled (for Penvale in edit mode): in the
  middle of the text (as for typing), 10 letters 600 ms apart, then 6 s of quiet, in which
  Penvale writes its drafts (half a second after each key) and auto-saves (3 s after the last): the longest page task begun meanwhile, the longest stall of
  the GTK main loop (the answer to a _NET_WM_PING the bench sends its window every 10 ms), each
  key to the frame that shows it (page mark; for the others the first screen change), the peak
  PSS of the process tree, and for Penvale how long after their timers the drafts file and the
  document changed on disk.

A figure that did not come within its bound is "timeout", and so is every figure of a step Penvale
never reached. Every process started is killed by its own id when its launch ends. Rounds:
PENVALE_BENCH_ROUNDS (small documents, default 3) and PENVALE_BENCH_LARGE_ROUNDS (33 MB, default 1).
PENVALE_BENCH_DOCUMENTS=lines.md,oneline.txt measures only those of blank.md, lines.md, plain.txt,
oneline.txt (1.1 MB on one single line), blank-large.md, lines-large.md.
PENVALE_BENCH_OTHERS=gedit measures only those of gedit and ghostwriter (empty: neither).
PENVALE_BENCH_BEFORE=path/to/penvale measures another build of Penvale too, in the same rounds,
and prints each figure's ratio to it; the page marks read both kinds of edit area (a text area,
or a surface that lays out only the lines near the screen). PENVALE_BENCH_VERBOSE=1 also prints
each launch's marks, each process's memory before and at its peak while typing with pauses, and
the programs' other output (2: every screen change too).
"""

import os
import re
import selectors
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from collections import Counter
from dataclasses import dataclass, field

from Xlib import X, XK, display as xdisplay
from Xlib.ext import damage, xtest
from Xlib.protocol import event as xevent

MARKER = "Penvale bench start"
# Found once in each document, in its middle: typing goes there through the programs' find. Lower
# case letters only, so that XTEST types them without a shift key.
MIDDLE = "zqjmid"
TEST_DATA_ROOT = "/tmp/Workspace/任务临时区"
SMALL, LARGE = 1_100_000, 33_000_000
KEYS = 20
# Bounds in seconds: the document shown and settled, a switch to edit mode (and reaching the
# middle of the text), one key (typed, or Ctrl+End).
SHOW_TIMEOUT = {SMALL: 45.0, LARGE: 60.0}
EDIT_TIMEOUT = {SMALL: 15.0, LARGE: 45.0}
KEY_TIMEOUT = {SMALL: 8.0, LARGE: 15.0}
# Still for this long (seconds) counts as settled.
QUIET = {SMALL: 1.0, LARGE: 3.0}
# Penvale writes a typed text to disk this long (seconds) after the last key; its drafts sooner.
AUTO_SAVE_AFTER = 3.5
# Typing with pauses: letters this far apart (seconds), then this long still; Penvale's timers.
PAUSE_KEYS, PAUSE_GAP, PAUSE_QUIET = 10, 0.6, 6.0
DRAFTS_TIMER, AUTO_SAVE_TIMER = 0.5, 3.0


@dataclass
class Document:
    kind: str
    name: str
    size: int
    text: str = ""
    written: tuple = ()  # size and modification time of the file as written

    def write(self, folder):
        """Writes the file again when a launch changed it (Penvale saves edits by itself), so
        that every launch opens the same text."""
        path = os.path.join(folder, self.name)
        try:
            found = os.stat(path)
            if (found.st_size, found.st_mtime_ns) == self.written:
                return
        except FileNotFoundError:
            pass
        with open(path, "w", encoding="utf-8") as out:
            out.write(self.text)
        found = os.stat(path)
        self.written = (found.st_size, found.st_mtime_ns)

    @property
    def label(self):
        return f"{self.kind} {self.size / 1e6:.1f} MB"


# Each piece of a document takes `word`, put once among its words in the middle of the text.
def spaced(word):
    return f"{word} " if word else ""


def blocks_with_blank_lines(number, word=""):
    return (
        f"## 标题 Heading {number}\n\n"
        f"Some **bold** text, `code`, {spaced(word)}a [link](https://example.com/a) and 中文内容继续写下去。\n\n"
        "- item one\n- item two with *emphasis*\n\n"
        "```js\nconst answer = 42;\n```\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
    )


def heading_and_lines(number, word=""):
    return f"## 标题 Heading {number}\n" + "".join(
        f"Line {line} of section {number}: plain words {spaced(word) if line == 6 else ''}and "
        "中文内容继续写下去，no blank line between.\n"
        for line in range(12)
    )


def plain_lines(number, word=""):
    return f"Line {number}: a plain text file with {spaced(word)}中文内容 and nothing to render.\n"


def one_line_words(number, word=""):
    return f"Words {number} of a text on one single line, {spaced(word)}中文内容继续写下去, no line end. "


def fill(first_line, piece, size):
    """A text of about `size` UTF-8 bytes, cut at a piece's end, with MIDDLE in the piece that
    crosses half of it."""
    parts, total, number, middle = [first_line], len(first_line.encode()), 0, False
    while total < size:
        middle_here = not middle and total >= size // 2
        part = piece(number, MIDDLE if middle_here else "")
        middle = middle or middle_here
        parts.append(part)
        total += len(part.encode())
        number += 1
    return "".join(parts)


def write_documents(folder):
    makers = {
        "md-blank": (f"# {MARKER} 起点\n\n", blocks_with_blank_lines),
        "md-lines": (f"# {MARKER} 起点\n", heading_and_lines),
        "txt": (f"{MARKER} 起点\n", plain_lines),
        "txt-line": (f"{MARKER} 起点 ", one_line_words),
    }
    documents = [
        Document("md-blank", "blank.md", SMALL),
        Document("md-lines", "lines.md", SMALL),
        Document("txt", "plain.txt", SMALL),
        Document("txt-line", "oneline.txt", SMALL),
        Document("md-blank", "blank-large.md", LARGE),
        Document("md-lines", "lines-large.md", LARGE),
    ]
    only = os.environ.get("PENVALE_BENCH_DOCUMENTS")
    if only:
        documents = [d for d in documents if d.name in only.split(",")]
    for document in documents:
        first_line, piece = makers[document.kind]
        document.text = fill(first_line, piece, document.size)
        document.write(folder)
    return documents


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
                try:  # another server may have taken the number meanwhile
                    xdisplay.Display(f":{number}").close()
                    return server, f":{number}"
                except Exception:
                    break
            if server.poll() is not None:
                break
            time.sleep(0.05)
        server.kill()
        server.wait()
    sys.exit("window_bench: no Xvfb display could be started")


def stat_fields(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()


def tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                children.setdefault(int(stat_fields(entry)[1]), []).append(int(entry))
            except (OSError, IndexError):
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def cpu_seconds(pids):
    ticks = 0
    for pid in pids:
        try:
            fields = stat_fields(pid)
            ticks += int(fields[11]) + int(fields[12])
        except (OSError, IndexError):
            pass
    return ticks / os.sysconf("SC_CLK_TCK")


def pss_by_process(pids):
    """MiB of PSS of each process, by "name pid"."""
    each = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as comm:
                name = f"{comm.read().strip()} {pid}"
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        each[name] = int(line.split()[1]) / 1024
        except OSError:
            pass
    return each


def pss_mib(pids):
    return sum(pss_by_process(pids).values())


class Screen:
    """The X connection: screen changes as DAMAGE rectangles, keys and pointer through XTEST."""

    def __init__(self, name):
        self.x = xdisplay.Display(name)
        self.x.damage_query_version()
        self.root = self.x.screen().root
        self.root.damage_create(damage.DamageReportRawRectangles)
        self.damage_event = self.x.extension_event.DamageNotify
        # The answers to _NET_WM_PING come to the root window.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.protocols = self.x.intern_atom("WM_PROTOCOLS")
        self.ping_atom = self.x.intern_atom("_NET_WM_PING")
        self.x.sync()
        self.changes = []  # monotonic seconds of each change bigger than a caret
        self.pinged = {}  # ping number -> monotonic seconds it was sent
        self.ping_latencies = []  # seconds from each ping to its answer
        self.next_ping = 1

    def fileno(self):
        return self.x.fileno()

    def read(self):
        while self.x.pending_events():
            event = self.x.next_event()
            if (event.type == X.ClientMessage and event.client_type == self.protocols
                    and event.data[1][0] == self.ping_atom):
                sent = self.pinged.pop(event.data[1][1], None)
                if sent is not None:
                    self.ping_latencies.append(time.monotonic() - sent)
                continue
            if event.type == self.damage_event and event.area.width > 6 and event.area.height > 6:
                self.changes.append(time.monotonic())
                if os.environ.get("PENVALE_BENCH_VERBOSE") == "2":
                    a = event.area
                    print(f"damage {time.monotonic():.3f} {a.x},{a.y} {a.width}x{a.height}")

    def ping(self, window):
        """Sends `window` a _NET_WM_PING unless one is unanswered: its toolkit answers it from
        its main loop, so the wait for the answer is how long that loop was held."""
        if self.pinged:
            return
        number = self.next_ping
        self.next_ping += 1
        self.pinged[number] = time.monotonic()
        message = xevent.ClientMessage(window=window, client_type=self.protocols,
                                       data=(32, [self.ping_atom, number, window.id, 0, 0]))
        window.send_event(message, event_mask=0)
        self.x.flush()

    def longest_ping(self):
        """The longest wait for a ping's answer, the one still unanswered included."""
        waiting = [time.monotonic() - sent for sent in self.pinged.values()]
        return max(self.ping_latencies + waiting, default=None)

    def last_change(self):
        return self.changes[-1] if self.changes else None

    def first_change_after(self, moment):
        return next((t for t in self.changes if t > moment), None)

    def program_window(self, pids):
        """The largest mapped top-level window of one of `pids`."""
        pid_atom = self.x.intern_atom("_NET_WM_PID")
        best = None
        for window in self.root.query_tree().children:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                owner = window.get_full_property(pid_atom, X.AnyPropertyType)
                if not owner or owner.value[0] not in pids:
                    continue
                geometry = window.get_geometry()
            except Exception:  # the window went away meanwhile
                continue
            area = geometry.width * geometry.height
            if best is None or area > best[0]:
                best = (area, window, geometry)
        return best and (best[1], best[2])

    def focus(self, pids, click=False):
        """Moves the pointer to the middle of the program's window and gives it the keyboard;
        with `click`, clicks there too (into the text)."""
        found = self.program_window(pids)
        if not found:
            return False
        window, geometry = found
        xtest.fake_input(self.x, X.MotionNotify, root=self.root,
                         x=geometry.x + geometry.width // 2, y=geometry.y + geometry.height // 2)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        if click:
            xtest.fake_input(self.x, X.ButtonPress, 1)
            xtest.fake_input(self.x, X.ButtonRelease, 1)
        self.x.sync()
        return True

    def shows_content(self, pids):
        """Whether the middle of the program's window shows more than a few colours (text drawn
        anti-aliased), not an empty area."""
        found = self.program_window(pids)
        if not found:
            return False
        window, geometry = found
        try:
            image = window.get_image(geometry.width // 4, geometry.height // 4, geometry.width // 2,
                                     geometry.height // 2, X.ZPixmap, 0xFFFFFFFF)
        except Exception:  # the window went away meanwhile
            return False
        pixels = image.data
        colours = {pixels[i:i + 3] for i in range(0, len(pixels) - 3, 4 * 7)}
        return len(colours) >= 8

    def keys(self, *names):
        codes = [self.x.keysym_to_keycode(XK.string_to_keysym(name)) for name in names]
        for code in codes:
            xtest.fake_input(self.x, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.sync()


@dataclass
class Launch:
    """One running program: its page marks and the screen."""

    screen: Screen
    child: subprocess.Popen
    output: int
    started: float
    clock_offset: float  # time.time() - time.monotonic() at the launch
    marks: list = field(default_factory=list)  # (name, monotonic seconds, detail)
    cpu: list = field(default_factory=list)  # (monotonic seconds, CPU seconds of the tree)
    content_checked: float = None  # the screen change the window's content was checked after
    content_shown: bool = False
    last_line: str = ""  # of the program's output other than marks
    buffer: bytes = b""
    ping_window: object = None  # pinged every 10 ms while set
    pss_peak: float = None  # sampled every 200 ms while not None
    pss_peaks: dict = field(default_factory=dict)  # of each process meanwhile
    watched: dict = field(default_factory=dict)  # path -> [(monotonic seconds, mtime)] of changes

    def pump(self, seconds):
        """Reads the screen and the program's output for up to `seconds`."""
        selector = selectors.DefaultSelector()
        selector.register(self.screen, selectors.EVENT_READ)
        if self.output is not None:
            selector.register(self.output, selectors.EVENT_READ)
        try:
            self.screen.read()
            for key, _ in selector.select(seconds):
                if key.fileobj is self.screen:
                    self.screen.read()
                else:
                    self.read_output()
        finally:
            selector.close()
        now = time.monotonic()
        if self.ping_window is not None:
            try:
                self.screen.ping(self.ping_window)
            except Exception:  # the window went away
                self.ping_window = None
        if not self.cpu or now - self.cpu[-1][0] >= 0.2:
            self.cpu.append((now, cpu_seconds(tree(self.child.pid))))
            if self.pss_peak is not None:
                each = pss_by_process(self.pids())
                self.pss_peak = max(self.pss_peak, sum(each.values()))
                for name, mib in each.items():
                    self.pss_peaks[name] = max(self.pss_peaks.get(name, 0.0), mib)
        for path, changes in self.watched.items():
            try:
                mtime = os.stat(path).st_mtime_ns
            except OSError:
                continue
            if not changes or changes[-1][1] != mtime:
                # On the bench's clock: the file system's time of the change.
                changes.append((mtime / 1e9 - self.clock_offset, mtime))

    def read_output(self):
        try:
            chunk = os.read(self.output, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            os.close(self.output)
            self.output = None
            return
        self.buffer += chunk
        *lines, self.buffer = self.buffer.split(b"\n")
        for line in lines:
            found = re.search(rb"penvale-mark (\S+) ([\d.]+) ?(.*)", line)
            if not found and line.strip():
                self.last_line = line.decode(errors="replace").strip()
                if os.environ.get("PENVALE_BENCH_VERBOSE"):
                    print(self.last_line, file=sys.stderr)
            if found:
                at = float(found.group(2)) / 1000 - self.clock_offset
                self.marks.append((found.group(1).decode(), at, found.group(3).decode().strip()))

    def mark(self, name, after=0.0, detail=None):
        """When the first mark `name` (with `detail`, if given) at or after `after` came."""
        return next((at for n, at, d in self.marks
                     if n == name and at >= after and detail in (None, d)), None)

    def detail(self, name, after=0.0):
        return next((d for n, at, d in self.marks if n == name and at >= after), None)

    def found(self, name):
        """When the page saw the change that mark `name` shows."""
        for n, _, detail in self.marks:
            if n == name and detail.startswith("found "):
                return float(detail.split()[1]) / 1000 - self.clock_offset
        return None

    def wait(self, done, timeout):
        """Pumps until `done()` gives a value, or `timeout` seconds: that value or None."""
        deadline = time.monotonic() + timeout
        while True:
            value = done()
            if value is not None or time.monotonic() >= deadline:
                return value
            if self.child.poll() is not None:
                self.pump(0.05)
                return done()
            self.pump(0.01)

    def settled(self, after, quiet):
        """The last screen change after `after` once the screen has been still for `quiet`
        seconds while the program used under half a processor and its window shows content (a
        program that blocks while loading leaves the screen still too); else None."""
        last = self.screen.last_change()
        now = time.monotonic()
        if last is None or last <= after or now - last < quiet:
            return None
        if not self.idle(quiet):
            return None
        if self.content_checked != last:
            self.content_checked = last
            self.content_shown = self.screen.shows_content(self.pids())
        return last if self.content_shown else None

    def idle(self, quiet):
        """Whether the program used under half a processor for the last `quiet` seconds."""
        now = time.monotonic()
        window = [(t, used) for t, used in self.cpu if t >= now - quiet - 0.3]
        if len(window) < 2 or window[-1][0] - window[0][0] < quiet:
            return False
        return (window[-1][1] - window[0][1]) / (window[-1][0] - window[0][0]) < 0.5

    def pids(self):
        return set(tree(self.child.pid))


def program_home(base, program):
    home = tempfile.mkdtemp(prefix=f"{program}-home-", dir=base)
    os.makedirs(f"{home}/config/gtk-3.0")
    # A blinking caret would keep the screen changing.
    with open(f"{home}/config/gtk-3.0/settings.ini", "w") as settings:
        settings.write("[Settings]\ngtk-cursor-blink = false\n")
    return home


def launch_command(program, binaries, path, home, marks_script):
    env = {
        **os.environ, "HOME": home, "XDG_RUNTIME_DIR": home, "XDG_CONFIG_HOME": home + "/config",
        "XDG_DATA_HOME": home + "/data", "XDG_CACHE_HOME": home + "/cache",
        "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1",
        # Fading scroll bars would keep the screen changing after the text is in.
        "GTK_OVERLAY_SCROLLING": "0",
    }
    env.pop("WAYLAND_DISPLAY", None)
    if program in binaries:
        test_dir = tempfile.mkdtemp(prefix="penvale-bench-", dir=TEST_DATA_ROOT)
        env["PENVALE_TEST_MARKS_SCRIPT"] = marks_script
        return [binaries[program], path, "--test-data-dir", test_dir], env, test_dir
    if program == "gedit":
        return ["gedit", "--standalone", path], env, None
    # As on a GTK desktop: the GTK settings (no blinking caret) hold for it too.
    env["QT_QPA_PLATFORMTHEME"] = "gtk3"
    # Its live preview waits for a GPU that Xvfb lacks and never lets the document in.
    os.makedirs(home + "/config/ghostwriter")
    with open(home + "/config/ghostwriter/ghostwriter.conf", "w") as settings:
        settings.write("[Preview]\nhtmlPreviewOpen=false\n")
    # Its preview's browser refuses root unless told to run without its sandbox.
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return ["ghostwriter", path], env, None


def run_once(program, document, settings, pauses=False):
    """One launch of `program` with `document`: a dict of seconds (None: timeout) and MiB. With
    `pauses`, once shown it measures typing with pauses only (`pauses_launch`)."""
    size = document.size
    document.write(settings["folder"])
    home = program_home(settings["work"], program)
    command, env, test_dir = launch_command(program, settings["binaries"],
                                            os.path.join(settings["folder"], document.name),
                                            home, settings["marks"][document.name])
    result = {}
    # The web process writes console messages to its standard error.
    output, terminal = os.pipe()
    screen = settings["screen"]
    screen.read()
    started = time.monotonic()
    offset = time.time() - started
    child = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=terminal, start_new_session=True)
    os.close(terminal)
    run = Launch(screen, child, output, started, offset)
    since = lambda moment: None if moment is None else moment - started
    try:
        penvale = program in settings["binaries"]
        # Penvale's page marks; for everyone, the screen settled after the first change.
        if penvale:
            content = run.wait(lambda: run.mark("content"), SHOW_TIMEOUT[size])
            result["content"] = since(content)
            result["usable"] = since(run.wait(
                lambda: run.mark("usable"), max(0, started + SHOW_TIMEOUT[size] - time.monotonic())))
        # The frame that shows the content changed the screen before its mark.
        settle_after = run.found("content") or started
        settle = None
        if not penvale or result["content"] is not None:
            settle = run.wait(lambda: run.settled(settle_after, QUIET[size]),
                              max(0.0, started + SHOW_TIMEOUT[size] - time.monotonic()))
        result["settle"] = since(settle)
        pids = run.pids()
        result["pss"] = pss_mib(pids)
        result["processes"] = len(pids)

        if pauses:
            result.update(pauses_launch(run, program, size, penvale, settle,
                                        os.path.join(settings["folder"], document.name), test_dir))
            return result
        if penvale:
            content_at = run.mark("content")
            stalls = [float(d) for n, at, d in run.marks if n == "stall" and content_at
                      and at >= content_at and (settle is None or at <= settle + QUIET[size])]
            result["stall"] = max(stalls, default=0.0) / 1000 if content_at else None
            if size == LARGE and document.name.endswith(".md") and result["content"] is not None:
                result.update(read_mode_jumps(run, document))
            switching = time.monotonic()
            result["edit"], result["edit_screen"] = (
                switch_to_edit(run, size) if result["content"] is not None else (None, None))
            switched = time.monotonic()
        # A window still busy switching would only pile the letters up. gedit's find misses what
        # it has not loaded yet, and in 33 MB it did not reach the middle within the bound: there
        # and in ghostwriter a click into the window puts the caret, near the top of the text.
        ready = result["edit"] is not None if penvale else True
        if penvale:
            result["where"] = go_to_middle(run, size, True) if ready else "not in edit mode"
        elif program == "gedit" and size == SMALL and settle is not None:
            result["where"] = go_to_middle(run, size, False)
        else:
            result["where"] = "click" if settle is not None else "click, not settled"
        typing_from = time.monotonic()
        result["type_screen"], typed = type_letters(run, size, penvale, ready,
                                                    click=result["where"].startswith("click"))
        if penvale:
            result["type_mark"] = typed
            if ready:
                result["where"] = typing_place(run, result["where"], typing_from)
        if ready:
            result["end_screen"], end_mark = press_ctrl_end(run, size, penvale)
            if penvale:
                result["end_mark"] = end_mark
            run.wait(lambda: run.settled(0, 0.3), KEY_TIMEOUT[size])
            result["pss_edit"] = pss_mib(run.pids())
            # As read mode's figure is taken: once the page is still, here past the drafts and
            # the auto-save that the typing set off (the later of them 3 s after the last key).
            saved = time.monotonic() + AUTO_SAVE_AFTER
            run.wait(lambda: time.monotonic() > saved and run.idle(QUIET[size]) or None,
                     AUTO_SAVE_AFTER + KEY_TIMEOUT[size])
            result["pss_edit_settled"] = steady_pss(run)
        elif penvale:
            result["end_screen"] = result["end_mark"] = None
        if penvale and content_at:
            # The tasks that began between Ctrl+Enter and the new mode still on the screen (or
            # the bound), however long after they ended.
            stalls = [float(d) for n, at, d in run.marks if n == "stall"
                      and at > switching and at - float(d) / 1000 < switched]
            # A page that never settled in edit mode may be in a task that has not ended yet.
            unended = not stalls and result["edit_screen"] is None
            result["stall_edit"] = None if unended else max(stalls, default=0.0) / 1000
    finally:
        if os.environ.get("PENVALE_BENCH_VERBOSE"):
            print("launch", started, "marks", [(n, round(at - started, 3), d) for n, at, d in run.marks])
        if child.poll() is not None:
            run.pump(0)
            result["ended"] = f"{child.returncode}: {run.last_line[:160]}"
        for pid in reversed(tree(child.pid)):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        child.wait()
        if run.output is not None:
            os.close(run.output)
        shutil.rmtree(home, ignore_errors=True)
        if test_dir:
            shutil.rmtree(test_dir, ignore_errors=True)
        screen.read()
    return result


def steady_pss(run, timeout=30.0):
    """The PSS of the tree once it has kept within 1% for 3 s, sampled every half second (the
    heaps hand freed memory back for a while after the work that freed it), or after `timeout`."""
    samples = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        samples.append(pss_mib(run.pids()))
        last = samples[-7:]
        if len(last) == 7 and max(last) - min(last) <= 0.01 * min(last):
            break
        run.wait(lambda: None, 0.5)
    return samples[-1]


def drafts_file(test_dir):
    for folder, _, files in os.walk(test_dir):
        if "drafts.json" in files:
            return os.path.join(folder, "drafts.json")
    return None


def pauses_launch(run, program, size, penvale, settle, document_path, test_dir):
    """Typing with pauses as a user who opens a document and types meets it: in a page that has
    neither typed nor saved yet. After the typing figures' own auto-save, the same save's answer
    held the page for a fraction of the time, and the figure missed the pause users saw.
    Penvale switches to edit mode first; the place is the one the typing figures use."""
    if penvale:
        if run.mark("content") is None or switch_to_edit(run, size)[0] is None:
            return {}
        where = "find"
    elif program == "gedit" and size == SMALL and settle is not None:
        where = "find"
    else:
        where = "click"
    return type_with_pauses(run, size, penvale, where, document_path, test_dir)


def type_with_pauses(run, size, penvale, where, document_path, test_dir):
    """Letters 600 ms apart in the middle of the text, then quiet: the figures "pause_*"."""
    result = {}
    found = run.screen.program_window(run.pids())
    if not found:
        return result
    if where.startswith("click"):
        run.screen.focus(run.pids(), click=True)
    else:
        go_to_middle(run, size, penvale)
    run.wait(lambda: run.settled(0, 0.3), KEY_TIMEOUT[size])
    if penvale:
        drafts = drafts_file(test_dir) or os.path.join(test_dir, "drafts.json")
        run.watched = {document_path: [], drafts: []}
        run.pump(0)
    run.screen.ping_latencies, run.screen.pinged = [], {}
    run.ping_window = found[0]
    run.pss_peak = pss_mib(run.pids())
    settled_each = pss_by_process(run.pids())
    run.pss_peaks = {}
    began = time.monotonic()
    screen, marks = [], []
    for _ in range(PAUSE_KEYS):
        pressed = time.monotonic()
        run.screen.keys("x")
        shown = run.wait(lambda: run.screen.first_change_after(pressed), KEY_TIMEOUT[size])
        typed = run.wait(lambda: run.mark("typed", pressed, "editor"),
                         KEY_TIMEOUT[size]) if penvale else None
        screen.append(None if shown is None else shown - pressed)
        marks.append(None if typed is None else typed - pressed)
        run.wait(lambda: time.monotonic() >= pressed + PAUSE_GAP or None, PAUSE_GAP + 1)
    last = pressed
    run.wait(lambda: time.monotonic() >= last + PAUSE_QUIET or None, PAUSE_QUIET + 1)
    ended = time.monotonic()
    result["pause_gtk"] = run.screen.longest_ping()
    result["pause_pss"] = run.pss_peak
    if os.environ.get("PENVALE_BENCH_VERBOSE"):
        print("pauses: PSS (MiB) of each process before and at its peak:",
              {name: (round(settled_each.get(name, 0)), round(mib))
               for name, mib in run.pss_peaks.items()})
    run.ping_window, run.pss_peak = None, None
    result["pause_screen"] = screen
    if penvale:
        result["pause_mark"] = marks
        stalls = [float(d) for n, at, d in run.marks
                  if n == "stall" and at >= began and at - float(d) / 1000 < ended]
        result["pause_stall"] = max(stalls, default=0.0) / 1000
        changes = run.watched
        after = lambda path, moment: next((at for at, _ in changes[path] if at >= moment), None)
        drafts_at = after(drafts, last + DRAFTS_TIMER)
        saved_at = after(document_path, last + AUTO_SAVE_TIMER)
        result["pause_drafts"] = None if drafts_at is None else drafts_at - (last + DRAFTS_TIMER)
        result["pause_saved"] = None if saved_at is None else saved_at - (last + AUTO_SAVE_TIMER)
        run.watched = {}
    return result


def switch_to_edit(run, size):
    """Ctrl+Enter in read mode: seconds to the edit mark, and to the screen settled after it."""
    if not run.screen.focus(run.pids()):
        return None, None
    run.pump(0.2)
    pressed = time.monotonic()
    run.screen.keys("Control_L", "Return")
    edit = run.wait(lambda: run.mark("edit", pressed), EDIT_TIMEOUT[size])
    # A page that is busy does not paint: the screen is only still once the mode has changed.
    settle = run.wait(lambda: run.settled(run.found("edit") or pressed, 0.5),
                      max(0.0, pressed + EDIT_TIMEOUT[size] - time.monotonic()))
    return (None if edit is None else edit - pressed,
            None if settle is None else settle - pressed)


def calm(run, after, deadline):
    """Waits until the screen has changed after `after` and been still since (a short while
    without a change will do: a step may show nothing), the program idle, or `deadline`."""
    left = lambda: max(0.0, deadline - time.monotonic())
    if run.wait(lambda: run.settled(after, 0.3), min(2.0, left())) is None:
        run.wait(lambda: run.settled(0, 0.3), left())


def go_to_middle(run, size, penvale):
    """Puts the caret after MIDDLE through the program's find: Ctrl+F, the word, Enter (the
    match selected in the text, which has the focus), Right (the selection collapsed to its end).
    Where the caret went, as far as known: Penvale's page marks tell."""
    deadline = time.monotonic() + EDIT_TIMEOUT[size]
    if not run.screen.focus(run.pids()):
        return "no window"
    for keys in [("Control_L", "f"), *[(letter,) for letter in MIDDLE], ("Return",)]:
        pressed = time.monotonic()
        run.screen.keys(*keys)
        calm(run, pressed, deadline)
    pressed = time.monotonic()
    run.screen.keys("Right")
    if not penvale:
        calm(run, pressed, deadline)
        return "find bar"
    caret = run.wait(lambda: run.detail("caret", pressed),
                     max(0.0, deadline - time.monotonic()))
    calm(run, pressed, deadline)
    return f"caret {caret}" if caret else "caret unknown"


def typing_place(run, caret, since):
    """"middle" when the caret was after MIDDLE in the edit area and every typed key went there;
    else what went elsewhere."""
    places = {d for n, at, d in run.marks if n == "keydown" and at >= since}
    if caret == "caret editor middle" and places <= {"editor"}:
        return "middle"
    return f"{caret}, keys in {','.join(sorted(places)) or 'nothing'}"


def type_letters(run, size, penvale, ready, click):
    """Types letters one by one, each once the screen is still (first, with `click`, clicks into
    the middle of the window): seconds to the first screen change after each, and to Penvale's
    page mark of the frame that shows the input in the edit area. After a letter that timed out
    (or when not `ready`) the rest are timeouts too."""
    screen, marks = [None] * KEYS, [None] * KEYS
    if not ready or not run.screen.focus(run.pids(), click=click):
        return screen, marks
    for key in range(KEYS):
        deadline = time.monotonic() + KEY_TIMEOUT[size]
        left = lambda: max(0.0, deadline - time.monotonic())
        run.wait(lambda: run.settled(0, 0.3), left())
        pressed = time.monotonic()
        run.screen.keys("x")
        shown = run.wait(lambda: run.screen.first_change_after(pressed), left())
        typed = run.wait(lambda: run.mark("typed", pressed, "editor"), left()) if penvale else None
        screen[key] = None if shown is None else shown - pressed
        marks[key] = None if typed is None else typed - pressed
        if shown is None or (penvale and typed is None):
            break
    return screen, marks


def click_at(run, point):
    """A real click at a point of the page ("x y" in the page's pixels, as the marks give it)."""
    found = run.screen.program_window(run.pids())
    if not found or not point:
        return False
    _, geometry = found
    x, y = (int(v) for v in point.split())
    screen = run.screen
    xtest.fake_input(screen.x, X.MotionNotify, root=screen.root, x=geometry.x + x, y=geometry.y + y)
    xtest.fake_input(screen.x, X.ButtonPress, 1)
    xtest.fake_input(screen.x, X.ButtonRelease, 1)
    screen.x.sync()
    return True


def longest_task(run, since, until):
    """The longest page task (stall mark) that began between `since` and `until`, in seconds."""
    stalls = [float(d) for n, at, d in run.marks
              if n == "stall" and since <= at - float(d) / 1000 <= until]
    return max(stalls, default=0.0) / 1000


def read_mode_jumps(run, document):
    """Read mode, once settled: the outline opened and scrolled to its end by its own End key, then
    a click on its last entry, and Ctrl+End from the top (after Ctrl+Home): seconds from the click
    or the key to the frame that shows the document's last heading (for Ctrl+End: with the view at
    its very end), and the longest page task that began from then until a second after that frame.
    The outline is closed again afterwards, so that edit mode is measured as without these steps."""
    size = document.size
    result = {"read_outline": None, "stall_read_outline": None, "read_end": None, "stall_read_end": None}
    deadline = lambda: time.monotonic() + KEY_TIMEOUT[size]
    toggle = run.wait(lambda: run.detail("outline-toggle"), KEY_TIMEOUT[size])
    if not click_at(run, toggle):
        return result
    opened = time.monotonic()
    first = run.wait(lambda: run.detail("outline-full", opened), SHOW_TIMEOUT[size])
    run.wait(lambda: run.settled(0, 0.5), KEY_TIMEOUT[size])
    # The first entry (its heading is on screen already) takes the focus; End scrolls the list.
    pressed = time.monotonic()
    if click_at(run, first):
        calm(run, pressed, deadline())
        pressed = time.monotonic()
        run.screen.keys("End")
        run.wait(lambda: run.detail("outline-last", pressed), KEY_TIMEOUT[size])
        calm(run, pressed, deadline())
        # Where the last entry ended up: the list may settle a little after the key.
        last = next((d for n, at, d in reversed(run.marks) if n == "outline-last" and at >= pressed), None)
        pressed = time.monotonic()
        if click_at(run, last):
            shown = run.wait(lambda: run.mark("outline-shown", pressed), KEY_TIMEOUT[size])
            if shown is not None:
                result["read_outline"] = shown - pressed
                run.wait(lambda: None, 1.0)
                result["stall_read_outline"] = longest_task(run, pressed, shown + 1.0)
    calm(run, time.monotonic(), deadline())
    run.screen.keys("Control_L", "Home")
    calm(run, time.monotonic(), deadline())
    pressed = time.monotonic()
    run.screen.keys("Control_L", "End")
    shown = run.wait(lambda: run.mark("read-end", pressed), KEY_TIMEOUT[size])
    if shown is not None:
        result["read_end"] = shown - pressed
        run.wait(lambda: None, 1.0)
        result["stall_read_end"] = longest_task(run, pressed, shown + 1.0)
    closed = time.monotonic()
    click_at(run, toggle)
    run.wait(lambda: run.mark("outline-closed", closed), KEY_TIMEOUT[size])
    calm(run, time.monotonic(), deadline())
    return result


def press_ctrl_end(run, size, penvale):
    """Ctrl+End once the screen is still: seconds to the first screen change, and to Penvale's
    page mark of the frame that shows the edit area scrolled."""
    run.wait(lambda: run.settled(0, 0.3), KEY_TIMEOUT[size])
    deadline = time.monotonic() + KEY_TIMEOUT[size]
    left = lambda: max(0.0, deadline - time.monotonic())
    pressed = time.monotonic()
    run.screen.keys("Control_L", "End")
    shown = run.wait(lambda: run.screen.first_change_after(pressed), left())
    end = run.wait(lambda: run.mark("end", pressed), left()) if penvale else None
    return (None if shown is None else shown - pressed,
            None if end is None else end - pressed)


def marks_script(folder, document):
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_marks.js")) as source:
        body = source.read()
    length = len(document.text.encode("utf-16-le")) // 2
    path = os.path.join(folder, document.name + ".marks.js")
    with open(path, "w") as out:
        out.write(f"const bench = {{ marker: {MARKER!r}, middle: {MIDDLE!r}, length: {length} }};\n"
                  f"bench.headings = {sum(1 for line in document.text.split(chr(10)) if line.startswith('#'))};\n"
                  f"{body}")
    return path


# Printing.

# Penvale first; "before", a build to compare with, when PENVALE_BENCH_BEFORE names it.
OTHERS = ["gedit", "ghostwriter"]
LABELS = {"penvale": "penvale", "before": "before", "gedit": "gedit", "ghostwriter": "ghostwr."}
TYPING_TARGET = {SMALL: "<= 50", LARGE: "<= 150"}
ROWS = [
    # key, figure, how the runs (and keys) combine, the others' figure the ratio divides by,
    # target (by document size)
    ("content", "content painted (page mark)", "median", "settle",
     {SMALL: "<= 1.0x gedit's settle; < ghostwriter's",
      LARGE: "<= 0.5x gedit's settle; < ghostwriter's"}),
    ("settle", "screen settled", "median", "settle", {}),
    ("usable", "whole text usable", "median", None, {LARGE: "<= 3500"}),
    ("stall", "longest page task after paint", "median", None, {LARGE: "<= 200"}),
    ("read_outline", "read: last outline entry shown", "median", None, {LARGE: "<= 1000"}),
    ("stall_read_outline", "read: longest task, outline", "median", None, {LARGE: "<= 100"}),
    ("read_end", "read: Ctrl+End shown", "median", None, {LARGE: "<= 1000"}),
    ("stall_read_end", "read: longest task, Ctrl+End", "median", None, {LARGE: "<= 100"}),
    ("pss", "PSS of the process tree (MiB)", "median", "pss", {SMALL: "<= 0.5x ghostwriter's",
                                                                LARGE: "<= 0.5x ghostwriter's"}),
    ("edit", "switch to edit (page mark)", "median", None, {SMALL: "<= 100", LARGE: "<= 1000"}),
    ("edit_screen", "switch to edit (screen)", "median", None, {}),
    ("stall_edit", "longest page task after edit", "median", None, {LARGE: "< 200"}),
    ("type_mark", "typing (page mark), median", "median", None, TYPING_TARGET),
    ("type_mark", "typing (page mark), worst", "worst", None, TYPING_TARGET),
    ("type_screen", "typing (screen), median", "median", "type_screen", {}),
    ("type_screen", "typing (screen), worst", "worst", "type_screen", {}),
    ("end_mark", "Ctrl+End in edit (page mark)", "median", None, {LARGE: "<= 200"}),
    ("end_screen", "Ctrl+End in edit (screen)", "median", "end_screen", {}),
    ("pss_edit", "PSS in edit, after typing (MiB)", "median", "pss_edit", {}),
    ("pss_edit_settled", "PSS in edit, settled (MiB)", "median", "pss_edit_settled",
     {SMALL: "<= before's read PSS", LARGE: "<= before's read PSS"}),
    ("pause_stall", "pauses: longest page task", "worst", None, {SMALL: "<= 50", LARGE: "<= 100"}),
    ("pause_gtk", "pauses: longest GTK main-loop stall", "worst", "pause_gtk",
     {SMALL: "<= 50", LARGE: "<= 100"}),
    ("pause_mark", "pauses: key to painted, median", "median", None, {}),
    ("pause_mark", "pauses: key to painted, worst", "worst", None, {SMALL: "<= 50", LARGE: "<= 150"}),
    ("pause_screen", "pauses: key to screen, median", "median", "pause_screen", {}),
    ("pause_screen", "pauses: key to screen, worst", "worst", "pause_screen", {}),
    ("pause_pss", "pauses: peak PSS (MiB)", "worst", "pause_pss", {LARGE: "< 1.5x settled edit PSS"}),
    ("pause_drafts", "pauses: drafts on disk after timer", "worst", None, {LARGE: "<= 3000"}),
    ("pause_saved", "pauses: file saved after timer", "worst", None, {LARGE: "<= 3000"}),
]
# Rows printed when Penvale has no figure: a page with no long task marks none.
ALWAYS = ("stall", "stall_edit", "pause_stall")


def bound(key, size):
    """The bound of a timed figure in seconds (None: not timed)."""
    if key in ("content", "settle", "usable"):
        return SHOW_TIMEOUT[size]
    if key.startswith("edit") or key == "stall_edit":
        return EDIT_TIMEOUT[size]
    if (key.startswith("type") or key.startswith("end") or key.startswith("read")
            or key in ("pause_mark", "pause_screen")):
        return KEY_TIMEOUT[size]
    if key in ("pause_drafts", "pause_saved"):
        return PAUSE_QUIET
    return None


def runs_figure(runs, key, size, how="median"):
    """The median (or the worst) over the runs (and keys); a timeout counts as the bound and a
    figure at the bound is a timeout (None). Nothing measured: False."""
    values = []
    for run in runs:
        value = run.get(key, False)
        values.extend(value if isinstance(value, list) else [value])
    values = [v for v in values if v is not False]
    if not values:
        return False
    combine = max if how == "worst" else statistics.median
    limit = bound(key, size)
    if limit is None:
        values = [v for v in values if v is not None]
        return combine(values) if values else False
    figure = combine(limit if v is None else v for v in values)
    return None if figure >= limit else figure


def cell(value, key, size):
    if value is False:
        return "-"
    if value is None:
        return f">{bound(key, size) * 1000:.0f}"
    return f"{value:.0f}" if "pss" in key else f"{value * 1000:.0f}"


def ratio(mine, other, key, against, size):
    """Mine over the other's; a timeout on one side gives a bound ("<" or ">")."""
    if mine is False or other is False or against is None:
        return "-"
    if mine is None and other is None:
        return "?"
    if other is None:
        return f"<{mine / bound(against, size):.2f}x"
    if mine is None:
        return f">{bound(key, size) / other:.2f}x"
    return f"{mine / other:.2f}x" if other else "-"


def print_document(document, runs, rounds):
    size = document.size
    programs = list(runs)
    others = [p for p in programs if p in OTHERS]
    compared = (["before"] if "before" in runs else []) + others
    print(f"-- {document.label} ({document.name}; median of {rounds} "
          f"round{'s' if rounds > 1 else ''}; ms)")
    print(f"   {'figure':32} " + " ".join(f"{LABELS[p]:>8}" for p in programs) + " "
          + " ".join(f"{'P/' + LABELS[p]:>10}" for p in compared) + "  target")
    for key, label, how, against, targets in ROWS:
        mine = runs_figure(runs["penvale"], key, size, how)
        if mine is False and key not in ALWAYS:
            continue
        cells = [cell(runs_figure(runs[p], key, size, how), key, size) for p in programs]
        for index, program in enumerate(programs):
            if program in ("penvale", "before") and key in ALWAYS and cells[index] == "0":
                cells[index] = "<40"
        # Against the earlier build the same figure; against the others what they have.
        ratios = [ratio(mine, runs_figure(runs[p], key if p == "before" else against, size, how)
                        if against or p == "before" else False,
                        key, key if p == "before" else against, size) for p in compared]
        target = targets.get(size, "")
        if key == "pause_pss":
            settled = runs_figure(runs["penvale"], "pss_edit_settled", size)
            if settled is not False:
                target += f" ({1.5 * settled:.0f})"
        if key == "pss_edit_settled" and "before" in runs:
            before_read = runs_figure(runs["before"], "pss", size)
            if before_read is not False:
                target += f" ({before_read:.0f})"
        print(f"   {label:32} " + " ".join(f"{c:>8}" for c in cells) + " "
              + " ".join(f"{r:>10}" for r in ratios) + f"  {target}")

    def round_text(run, key):
        ended = f" (ended early with {run['ended']})" if "ended" in run else ""
        return cell(run.get(key), "settle", size) + ended

    rounds_text = "; ".join(
        f"{p} " + ",".join(round_text(r, "settle" if p in OTHERS else "content")
                           for r in runs[p]) for p in programs)
    print(f"   per round (penvale content, others settled): {rounds_text}")
    places = "; ".join(
        f"{p} " + ", ".join(f"{place} x{count}" for place, count in
                            Counter(r.get("where", "-") for r in runs[p]).items())
        for p in programs)
    print(f"   typed at: {places}", flush=True)


def measure(penvale, folder, display):
    binaries = {"penvale": penvale}
    if os.environ.get("PENVALE_BENCH_BEFORE"):
        binaries["before"] = os.environ["PENVALE_BENCH_BEFORE"]
    others = os.environ.get("PENVALE_BENCH_OTHERS")
    programs = list(binaries) + [p for p in OTHERS if others is None or p in others.split(",")]
    rounds = {SMALL: int(os.environ.get("PENVALE_BENCH_ROUNDS", "3")),
              LARGE: int(os.environ.get("PENVALE_BENCH_LARGE_ROUNDS", "1"))}
    os.makedirs(TEST_DATA_ROOT, exist_ok=True)
    documents = write_documents(folder)
    # Short: the programs' single-instance sockets live in the homes made here.
    work = tempfile.mkdtemp(prefix="wb-")
    try:
        settings = {
            "binaries": binaries, "folder": folder, "work": work, "screen": Screen(display),
            "marks": {d.name: marks_script(work, d) for d in documents},
        }
        print("   times from the launch (typing, Ctrl+End: from the key); >N: not within the bound"
              " N; ratios: Penvale's figure over the other's screen settle, PSS, typing or Ctrl+End")
        print(f"   typing: {KEYS} letters in edit mode, each once the screen is still, in the middle"
              f" of the text reached by the find (Ctrl+F, \"{MIDDLE}\", Enter, Right): Penvale,"
              " its page marks telling where the caret and the keys went, and gedit at 1.1 MB once"
              " settled (\"find bar\"); else (\"click\"; ghostwriter, gedit at 33 MB) where a click"
              " into the middle of the window put the caret, near the top of the text")
        # The session's first launches pay for cold caches (fonts, libraries, the disk): one of
        # each program, not counted.
        for program in programs:
            run_once(program, documents[0], settings)
        for document in documents:
            runs = {program: [] for program in programs}
            count = rounds[document.size]
            for round_number in range(count):
                shift = round_number % len(programs)
                order = programs[shift:] + programs[:shift]
                for program in order:
                    runs[program].append(run_once(program, document, settings))
                for program in order:
                    pauses = run_once(program, document, settings, pauses=True)
                    main = runs[program][-1]
                    main.update((k, v) for k, v in pauses.items() if k.startswith("pause_"))
                    if "ended" in pauses:
                        main.setdefault("ended", f"typing with pauses: {pauses['ended']}")
            print_document(document, runs, count)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if sys.argv[1] == "--session":  # inside the session bus, on the display
        measure(sys.argv[2], sys.argv[3], os.environ["DISPLAY"])
        return
    penvale, folder = sys.argv[1], sys.argv[2]
    missing = [p for p in ("gedit", "ghostwriter", "Xvfb", "dbus-run-session") if not shutil.which(p)]
    if missing:
        sys.exit(f"window_bench: missing {', '.join(missing)}")
    # The display first: the session bus and what it starts (portals) then know it.
    server, display = start_xvfb()
    log_path = os.path.join(folder, "session.log")
    try:
        with open(log_path, "w") as log:
            status = subprocess.run(
                ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--session",
                 penvale, folder], env={**os.environ, "DISPLAY": display}, stderr=log).returncode
    finally:
        server.kill()
        server.wait()
    if status != 0:
        with open(log_path, errors="replace") as log:
            sys.stderr.write("".join(log.readlines()[-30:]))
        sys.exit(f"window_bench: the measuring session ended with {status}")


if __name__ == "__main__":
    main()
