"""Driving programs through their windows on an X server, as a viewer would.

What the end-to-end runs of the shell, the faults, the show and the Windows build under Wine
share: an Xvfb of their own (its display number read through -displayfd, so nothing clashes with
other servers and nothing sleeps), programs started under it with their output in files, windows
found by name, class or caption, keys and clicks through xdotool, screenshots with ImageMagick's
import, the close request a window manager would send, and the screen's modes through xrandr.

Nothing here decides whether a run passed: each helper reports what it saw (an id or None, True
or False, an exit code) and the caller says what that means. Every outside command is bounded by
a time-out, and every process started here is ended by its own id.

The Xlib parts (captions, the close request) need python3-xlib and are imported only when used.
"""

import atexit
import os
import re
import select
import signal
import subprocess
import sys
import time

# The program's windows and its messages, as the runs look for them.
DIALOG_CAPTION = "Korvo 256k Intro - Emberbox"
SHOW_CAPTION = "Korvo K3D Application"
ERROR_CAPTION = "Korvo Umbra Nox Demo Error"

IMPORT = "/usr/bin/import"    # ImageMagick's own; /usr/local/bin may hold a stand-in
CONVERT = "/usr/bin/convert"

# ---------------------------------------------------------------------------------------------
# Processes started here, ended when the script ends however it ends

_started = []
_at_end = []
_watching = []  # once the handlers are in place


def on_end(function):
    """Runs function when the script ends, however it ends, before the processes started here
    are ended."""
    _watch_signals()
    _at_end.append(function)


def _end_all():
    while _at_end:
        _at_end.pop()()
    for process in _started:  # a stopped X server would keep its clients from ending
        if process.poll() is None:
            process.send_signal(signal.SIGCONT)
    for process in reversed(_started):
        end(process)


def end(process, grace=5):
    """Ends one process started here, by its id: SIGTERM, then SIGKILL after grace seconds."""
    if process.poll() is not None:
        return
    try:
        process.send_signal(signal.SIGCONT)  # a stopped process would sit on the SIGTERM
        process.terminate()
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    except ProcessLookupError:
        pass


def _on_signal(number, _frame):
    # A run stopped from outside (ctest's time-out, Ctrl+C) still ends what it started.
    _end_all()
    os._exit(128 + number)


def _watch_signals():
    if not _watching:
        atexit.register(_end_all)
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(number, _on_signal)
        _watching.append(True)


def watch(process):
    """A process started elsewhere (a subprocess.Popen), to be ended with the script."""
    _watch_signals()
    _started.append(process)
    return process


def shell_code(code):
    """An exit code as the shell reports it: a signal's death (-number) is 128 + number."""
    return code if code >= 0 else 128 - code


class Program:
    """A program started in the background with its output in files; its exit code and peak
    memory come from wait4."""

    def __init__(self, args, env, stdout_path, stderr_path, cwd=None, append=False):
        mode = "ab" if append else "wb"
        self.stdout_path, self.stderr_path = stdout_path, stderr_path
        self.status = None
        self.peak_kib = None
        with open(stdout_path, mode) as stdout, open(stderr_path, mode) as stderr:
            try:
                self.process = watch(subprocess.Popen(
                    args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                    stderr=stderr))
            except OSError as error:  # as a shell says it: on standard error, exit code 127
                stderr.write(f"{args[0]}: {error.strerror}\n".encode())
                self.process, self.pid, self.status = None, None, 127
                return
        self.pid = self.process.pid

    def wait(self, timeout):
        """Waits up to timeout seconds (0: looks once) for the end; True once it has ended."""
        deadline = time.monotonic() + timeout
        while self.status is None:
            try:
                pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            except ChildProcessError:  # already reaped through Popen
                self.status = shell_code(self.process.returncode)
                break
            if pid:
                self.process.returncode = os.waitstatus_to_exitcode(status)
                self.status = shell_code(self.process.returncode)
                self.peak_kib = usage.ru_maxrss
                break
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.02)
        return True

    def running(self):
        return not self.wait(0)

    def code(self):
        """The exit code as the scripts print it, or "running"."""
        return "running" if self.status is None else self.status

    def signal(self, number):
        if self.status is None:
            os.kill(self.pid, number)

    def kill(self):
        if self.status is None:
            self.process.kill()
            self.wait(5)

    def stdout(self):
        return read_text(self.stdout_path)

    def stderr(self):
        return read_text(self.stderr_path)


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


# ---------------------------------------------------------------------------------------------
# An X server of one's own


def software_gl(env):
    """Mesa's software OpenGL, with no shader cache written into the home folder."""
    env.update(LIBGL_ALWAYS_SOFTWARE="1", MESA_SHADER_CACHE_DISABLE="true")
    return env


class XServer:
    """Xvfb at size (WxH, 24 bits), its number read from -displayfd. -noreset: by default the
    server resets when its last client leaves, and a program that connects meanwhile is refused
    or left waiting with no window, most often on a busy machine."""

    def __init__(self, log_path, size="1024x768", extra_args=(), timeout=10):
        self.log_path = log_path
        read_end, write_end = os.pipe()
        with open(log_path, "wb") as log:
            self.process = watch(subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24",
                 "-nolisten", "tcp", "-noreset", *extra_args],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=log))
        os.close(write_end)
        with os.fdopen(read_end, "rb") as numbers:  # the number comes in one line, at once
            ready, _, _ = select.select([numbers], [], [], timeout)
            number = numbers.readline() if ready else b""
        if not number.strip():
            end(self.process)
            raise RuntimeError(f"the X server did not start: {self.log().strip()}")
        self.display = ":" + number.decode().strip()
        self.pid = self.process.pid

    def env(self, base=None):
        """base (the environment by default) on this display, with software OpenGL."""
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        return software_gl(env)

    def stall(self):
        """Stops the server: it keeps accepting connections and answers nothing."""
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def log(self):
        return read_text(self.log_path)

    def say_if_gone(self):
        """A server that ended under the program explains whatever failed after it."""
        if self.process.poll() is not None:
            tail = self.log().strip().splitlines()[-5:]
            print(f"      the X server had ended (status {self.process.returncode}): {tail}",
                  flush=True)

    def stop(self):
        end(self.process)


# ---------------------------------------------------------------------------------------------
# Windows, keys and pictures on one display


class Display:
    """The display named by env's DISPLAY, driven through xdotool, import, xrandr and Xlib."""

    def __init__(self, env=None):
        self.env = dict(os.environ if env is None else env)

    def run(self, args, timeout=10):
        """Runs a command on this display to its end, or kills it after timeout seconds: its
        returncode is then None."""
        try:
            return subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return subprocess.CompletedProcess(args, None, "", "")

    # Finding windows -------------------------------------------------------------------------

    def find_window(self, name, timeout):
        """The id of a visible window named exactly name (an extended regular expression
        without anchors), waiting up to timeout seconds; None if none appeared. xdotool's search
        ends at once, finding nothing, when a window it looks at is destroyed under it (as the
        dialog is when the show starts): it is asked again until the time is up."""
        deadline = time.monotonic() + timeout
        while True:
            left = max(1.0, deadline - time.monotonic())
            found = self.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                              f"^{name}$"], timeout=left).stdout
            if found and found.split():
                return found.split()[0]
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.2)

    def windows_of_class(self, class_name, visible=True):
        """The ids of the windows of that class (FLTK and SDL set the executable's name)."""
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else [])
        return set((self.run(args + ["--class", class_name]).stdout or "").split())

    def wait_for_class(self, class_name, excluding=(), timeout=20):
        """The newest visible window of the class that is not excluded, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows_of_class(class_name) - set(excluding)
            if found:
                return sorted(found, key=int)[-1]
            time.sleep(0.05)
        return None

    def named_windows(self):
        """{window id: name} of the top-level windows, read with xwininfo: xdotool does not
        match names set as UTF-8, as the toolkits set them."""
        names = {}
        for line in (self.run(["xwininfo", "-root", "-children"]).stdout or "").splitlines():
            fields = line.split('"')
            window = fields[0].strip()
            # A window without a name reads '0x... (has no name): ("class" "class")': no name.
            if len(fields) >= 3 and window.startswith("0x") and " " not in window:
                names[str(int(window, 16))] = fields[1]
        return names

    def wait_for_named(self, name, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window, found in self.named_windows().items():
                if found == name:
                    return window
            time.sleep(0.05)
        return None

    # Through Xlib: captions as a window manager reads them, and its close box ---------------

    def _xlib(self):
        from Xlib import display
        return display.Display(self.env["DISPLAY"])

    def find_caption(self, caption, timeout=10):
        """The id of a mapped window captioned caption (_NET_WM_NAME, else WM_NAME), waiting up
        to timeout seconds; None if none appeared."""
        from Xlib import error
        d = self._xlib()
        try:
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                for window in _mapped_windows(d, d.screen().root):
                    try:
                        if _caption(d, window) == caption:
                            return window.id
                    except error.XError:
                        continue  # gone while we looked
                time.sleep(0.1)
            return None
        finally:
            d.close()

    def is_mapped(self, window_id):
        from Xlib import X, error
        d = self._xlib()
        try:
            window = d.create_resource_object("window", int(window_id))
            return window.get_attributes().map_state == X.IsViewable
        except error.XError:
            return False
        finally:
            d.close()

    def wait_gone(self, window_id, timeout=10):
        """Waits until the window is unmapped or destroyed; False if it is still there after
        timeout seconds (0: looks once)."""
        deadline = time.monotonic() + timeout
        while self.is_mapped(window_id):
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.1)
        return True

    def request_close(self, window_id):
        """What a window manager's close box does: WM_DELETE_WINDOW to the window. False if the
        display could not be told."""
        from Xlib import X, error
        from Xlib.protocol import event
        try:
            d = self._xlib()
        except Exception:  # noqa: BLE001  Xlib raises several kinds when it cannot connect
            return False
        try:
            window = d.create_resource_object("window", int(window_id))
            message = event.ClientMessage(
                window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
            window.send_event(message, event_mask=X.NoEventMask)
            # A round trip, not a flush: python-xlib's flush may leave the request unsent when
            # the program ends right after it, and the message is then lost.
            d.sync()
            return True
        except error.XError:
            return False
        finally:
            d.close()

    # Keys, clicks, sizes ---------------------------------------------------------------------

    def press(self, window, *keys, delay=None, timeout=10):
        """Focuses the window and types the keys (xdotool's names); False if xdotool failed.
        Xvfb has no window manager, so the focus is given by hand."""
        args = ["xdotool", "windowfocus", "--sync", str(window), "key"]
        args += ["--delay", str(delay)] if delay is not None else []
        return self.run(args + list(keys), timeout=timeout).returncode == 0

    def click(self, window, x, y, timeout=10):
        """A left click at (x, y) inside the window; False if xdotool failed."""
        return self.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                         "click", "1"], timeout=timeout).returncode == 0

    def window_size(self, window):
        """(width, height) of the window, or None when it could not be read."""
        shell = self.run(["xdotool", "getwindowgeometry", "--shell", str(window)]).stdout or ""
        fields = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
        if "WIDTH" not in fields or "HEIGHT" not in fields:
            return None
        return int(fields["WIDTH"]), int(fields["HEIGHT"])

    def at_units(self, window, x_units, y_units, units=(290, 185)):
        """A point given in dialog units, in the window's pixels (the window's size over the
        template's size in units), truncated as the shell's arithmetic does."""
        size = self.window_size(window) or (0, 0)
        return x_units * size[0] // units[0], y_units * size[1] // units[1]

    # Pictures and modes ----------------------------------------------------------------------

    def screenshot(self, path, window="root", timeout=10):
        """The window (or the whole screen) as a picture file; False if import failed."""
        return self.run([IMPORT, "-window", str(window), path], timeout=timeout).returncode == 0

    def screen_size(self):
        """The screen's current size as "WxH", as xrandr reports it ("" if it could not)."""
        match = re.search(r"current (\d+) x (\d+),", self.run(["xrandr"]).stdout or "")
        return f"{match.group(1)}x{match.group(2)}" if match else ""

    def add_mode(self, name, modeline):
        """Offers one more mode on the screen (Xvfb has only its size); False if refused."""
        self.run(["xrandr", "--newmode", name] + modeline.split())  # may exist already
        return self.run(["xrandr", "--addmode", "screen", name]).returncode == 0


def _caption(d, window):
    net = window.get_full_property(d.intern_atom("_NET_WM_NAME"), 0)
    if net is not None:
        return net.value.decode("utf-8", "replace")
    name = window.get_wm_name()
    return name.decode("latin-1") if isinstance(name, bytes) else (name or "")


def _mapped_windows(d, window):
    from Xlib import X, error
    for child in window.query_tree().children:
        try:
            if child.get_attributes().map_state == X.IsViewable:
                yield child
            yield from _mapped_windows(d, child)
        except error.XError:
            continue  # gone while we looked


def rgb_pixels(path):
    """The picture's pixels as bytes, 8-bit red, green, blue, top row first."""
    return subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], capture_output=True,
                          check=True).stdout


def fail_with(message, stderr_path=None):
    """Ends the script as the shell versions did: "FAIL: ..." and the program's standard error,
    exit code 1."""
    print(f"FAIL: {message}", file=sys.stderr)
    text = read_text(stderr_path) if stderr_path else ""
    for line in text.splitlines():
        print(f"  stderr: {line}", file=sys.stderr)
    sys.stderr.flush()
    sys.exit(1)
