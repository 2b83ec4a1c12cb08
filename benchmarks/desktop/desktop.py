"""A private X display with a window manager, a program folder prepared for
a later start (not the first), and the helpers the measuring scripts build.
Shared by idle_cost.py and start_cost.py."""
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DEFAULT_PROGRAM = os.path.join(ROOT, "build", "release", "Korvane")
# Options of a program folder past its first start: the samples written,
# the first-start questions asked, the clean-up done.
LATER_START = [1, 2, 4, 16, 21, 24, 32]
RECORD = 570


def options(on):
    s = ["0"] * 32
    for pos in on:
        s[pos - 1] = "1"
    return "".join(s).encode()


def record(title, name="", exe=""):
    def field(text, width):
        return text.encode().ljust(width, b" ")[:width]
    return field(title, 50) + field(name, 260) + field(exe, 260)


class Desktop:
    """Xvfb (a free display number) with openbox, torn down on close."""

    def __init__(self, width=1024, height=768):
        self.root = tempfile.mkdtemp(prefix="kv-measure-")
        self.procs = []
        try:
            self._start(width, height)
        except BaseException:
            self.close()  # nothing started here outlives a failed start
            raise

    def _start(self, width, height):
        read_fd, write_fd = os.pipe()
        self.procs.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            self.display = ":" + pipe.readline().strip()
        home = os.path.join(self.root, "home")
        runtime = os.path.join(home, ".run")
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, DISPLAY=self.display, HOME=home, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
        self.procs.append(subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        # A loaded machine may take a while to start the window manager.
        deadline = time.monotonic() + 60
        while "WINDOW" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                             capture_output=True, text=True).stdout:
            if time.monotonic() > deadline:
                raise RuntimeError("the window manager did not start")
            time.sleep(0.05)

    def program_folder(self, source, name, menus, extra_options=()):
        """A copy of the program folder past its first start, with `menus`
        menu buttons (each a menu of one item) and the option positions
        `extra_options` switched on too."""
        folder = os.path.join(self.root, name)
        shutil.copytree(source, folder)
        with open(os.path.join(folder, "kvane300.dat"), "wb") as f:
            f.write(options(LATER_START + list(extra_options)))
        with open(os.path.join(folder, "toolbarp.dat"), "wb") as f:
            f.write(struct.pack("<f", 0.0))
        os.makedirs(os.path.join(folder, "Menus"), exist_ok=True)
        for n in range(1, menus + 1):
            with open(os.path.join(folder, "Menus", "BMENU%03d.MNU" % n), "wb") as f:
                f.write(record("Menu %d" % n, "\\icons\\W95MBX02.ICO") + record("Item", "", "/usr/bin/true"))
        return folder

    def close(self):
        for proc in reversed(self.procs):
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(self.root, ignore_errors=True)


def build_helpers(into):
    """Compiles mapwatch (times a window's mapping from the X server's side)
    and the bare Qt strip, the baseline of a start."""
    mapwatch = os.path.join(into, "mapwatch")
    strip = os.path.join(into, "bare_strip")
    xcb = subprocess.run(["pkg-config", "--cflags", "--libs", "xcb"], capture_output=True, text=True,
                         check=True).stdout.split()
    qt = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Widgets"], capture_output=True, text=True,
                        check=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", mapwatch, os.path.join(HERE, "mapwatch.c")] + xcb, check=True)
    subprocess.run(["g++", "-O2", "-fPIC", "-o", strip, os.path.join(HERE, "bare_strip.cpp")] + qt, check=True)
    return mapwatch, strip


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
