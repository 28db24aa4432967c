"""A small client of WebDriver BiDi for Firefox, with the interface of devtools.py: starts the
browser with a fresh profile of its own on an X server of its own, opens one page, and sends
it commands while it gathers what the page reports (console messages, uncaught exceptions).

Firefox runs windowed, not headless: its headless mode has no WebGL on machines without a GPU,
while under Xvfb it draws WebGL with Mesa's software renderer. It plays into a sound server of
its own (PulseAudio with a null sink): with no audio device at all its audio contexts never
leave "suspended", whatever the page or the viewer does. Keys and clicks go through
input.performActions, which Firefox dispatches as a viewer's own input (it counts as the
gesture that lets a page play sound or go fullscreen)."""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import websocket

import devtools  # the wait both drivers share

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import xharness  # noqa: E402

# Nothing reaches out to the network, and nothing but the page is shown. The remote agent sets
# most of the quiet defaults itself; these are the ones it leaves on.
PREFS = {
    "app.normandy.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.sessionstore.resume_from_crash": False,
}

# WebDriver's code points for the named keys (the key values of the page's KeyboardEvents): the
# main keyboard's, not the keypad's (U+E007 is the keypad's Enter).
KEYS = {
    "Backspace": "\ue003", "Tab": "\ue004", "Enter": "\ue006", "Shift": "\ue008",
    "Control": "\ue009", "Alt": "\ue00a", "Escape": "\ue00c", "PageUp": "\ue00e",
    "PageDown": "\ue00f", "End": "\ue010", "Home": "\ue011", "ArrowLeft": "\ue012",
    "ArrowUp": "\ue013", "ArrowRight": "\ue014", "ArrowDown": "\ue015", "Insert": "\ue016",
    "Delete": "\ue017", **{f"F{n}": chr(0xe031 + n - 1) for n in range(1, 13)},
}


# The middle of an element, in the viewport's pixels, once it is scrolled into view.
CENTRE_OF = """(() => { const e = document.querySelector(%s); e.scrollIntoView({block: "nearest"});
  const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"""


def user_js(prefs):
    lines = []
    for name, value in prefs.items():
        lines.append(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
    return "".join(lines)


def value_of(remote):
    """A BiDi remote value as Python: arrays as lists, objects and maps as dicts, undefined and
    null as None; nodes, windows and other handles as their description."""
    kind, value = remote.get("type"), remote.get("value")
    if kind in ("undefined", "null"):
        return None
    if kind == "number":
        return {"NaN": float("nan"), "-0": -0.0, "Infinity": float("inf"),
                "-Infinity": float("-inf")}.get(value, value) if isinstance(value, str) else value
    if kind == "bigint":
        return int(value)
    if kind in ("array", "set"):
        return [value_of(item) for item in value or []]
    if kind in ("object", "map"):
        return {(key if isinstance(key, str) else str(value_of(key))): value_of(item)
                for key, item in value or []}
    if kind in ("string", "boolean", "date"):
        return value
    return remote


class SoundServer:
    """PulseAudio with one null sink, its socket in a folder of its own, for one browser: no
    client finds it but the ones given its env(), and it is ended by its id.

    An idle null sink sleeps on a timer of up to 2 s and takes a new stream at its next wake-up,
    so Firefox's audio contexts run 0.15 to 1.8 s after their resume() here (18 to 24 ms while
    another client keeps the sink busy at 20 ms): a slow start of the sound, as some machines
    have, which the page has to wait for."""

    def __init__(self, folder, log_path, timeout=10):
        self.socket_path = os.path.join(folder, "native")
        self.process = xharness.watch(subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
             "--use-pid-file=no", "--disable-shm=yes",
             "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket_path}",
             "-L", "module-null-sink sink_name=emberbox",
             f"--log-target=file:{log_path}"],
            env={**os.environ, "HOME": folder, "XDG_RUNTIME_DIR": folder,
                 "PULSE_RUNTIME_PATH": folder},
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.socket_path):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"PulseAudio did not start: {xharness.read_text(log_path)}")
            time.sleep(0.05)

    def env(self, base):
        return {**base, "PULSE_SERVER": f"unix:{self.socket_path}"}

    def stop(self):
        xharness.end(self.process)


class Browser:
    """Firefox at executable, its viewport width x height, on an X server of its own (screen
    of width x height too). prefs are the profile's own preferences beside PREFS; extra_flags
    go on the command line. autoplay lets the page start sound without a gesture; webgl False
    leaves the page without it; the host names in loopback_names resolve to this machine.
    sound_device False gives it no sound server, as on a machine without a sound device."""

    def __init__(self, executable, width, height, extra_flags=(), log_path=os.devnull,
                 prefs=None, autoplay=False, webgl=True, loopback_names=(), sound_device=True,
                 timeout=60):
        self.profile = tempfile.mkdtemp(prefix="emberbox-firefox-")
        self.process = self.server = self.sound = self.socket = None
        self.events = []
        self.next_id = 0
        try:
            self._start(executable, width, height, extra_flags, log_path,
                        {**PREFS, **({"media.autoplay.default": 0} if autoplay else {}),
                         **({} if webgl else {"webgl.disabled": True}),
                         **({"network.dns.localDomains": ",".join(loopback_names)}
                            if loopback_names else {}),
                         **(prefs or {})},
                        sound_device, timeout)
        except BaseException:
            self.close()
            raise

    def _start(self, executable, width, height, extra_flags, log_path, prefs, sound_device,
               timeout):
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            f.write(user_js(prefs))
        # The servers' logs beside the browser's, or in the profile when that goes nowhere.
        logs = (os.path.join(self.profile, "") if log_path == os.devnull
                else os.path.splitext(log_path)[0] + "-")
        self.server = xharness.XServer(logs + "xvfb.log", f"{width}x{height}")
        sound_folder = os.path.join(self.profile, "pulse")
        os.makedirs(sound_folder, mode=0o700)
        if sound_device:
            self.sound = SoundServer(sound_folder, logs + "pulseaudio.log")
            env = self.sound.env(self.server.env())
        else:  # a server nobody runs, so that no other is found
            env = {**self.server.env(), "PULSE_SERVER": f"unix:{sound_folder}/none"}
        with open(log_path, "wb") as log:
            # Port 0: the browser takes a free port and names it in the profile.
            self.process = xharness.watch(subprocess.Popen(
                [executable, "--no-remote", "--profile", self.profile,
                 "--remote-debugging-port=0", "--width", str(width), "--height", str(height),
                 *extra_flags, "about:blank"],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log))
        port = self._bidi_port(timeout)
        self.socket = websocket.create_connection(f"ws://127.0.0.1:{port}/session",
                                                  timeout=timeout, suppress_origin=True)
        self.send("session.new", capabilities={})
        self.context = self.send("browsingContext.getTree")["contexts"][0]["context"]
        self.send("session.subscribe", events=["log.entryAdded"])
        self._take_the_focus(width, height)
        self.set_viewport(width, height)

    def _take_the_focus(self, width, height, timeout=10):
        """What a window manager would do: the input focus given to the window (which fills the
        screen, so that fullscreen is the screen's size). Firefox denies fullscreen to a
        document without the focus, and on a bare X server its window gets the focus only from
        a click into it (not from XSetInputFocus): one click on the blank page before any other.
        (Sizing the window over BiDi instead of on the command line waits 5 s there for a
        window manager's answer.)"""
        display = xharness.Display(self.server.env())
        x_window = display.wait_for_class("firefox", timeout=timeout)
        if x_window is None:
            raise RuntimeError("the browser showed no window")
        # A click that comes while the window is still being set up is lost: it is repeated.
        deadline = time.monotonic() + timeout
        while not (display.click(x_window, width // 2, height - 10)
                   and self.wait_for("document.hasFocus()", 1)):
            if time.monotonic() > deadline:
                raise RuntimeError("the browser's window did not take the focus")

    def _bidi_port(self, timeout):
        path = os.path.join(self.profile, "WebDriverBiDiServer.json")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(path) as f:
                    return json.load(f)["ws_port"]
            except (FileNotFoundError, ValueError, KeyError):
                pass  # not written yet, or written half
            if self.process.poll() is not None:
                raise RuntimeError(f"the browser ended with status {self.process.returncode}")
            time.sleep(0.05)
        raise RuntimeError("the browser opened no WebDriver BiDi port")

    def send(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if message.get("type") == "error":
                    raise RuntimeError(f"{method}: {message.get('error')}: {message.get('message')}")
                return message.get("result", {})
            if message.get("type") == "event":
                self.events.append(message)

    # The page -----------------------------------------------------------------------------

    def navigate(self, url, wait="interactive"):
        self.send("browsingContext.navigate", context=self.context, url=url, wait=wait)

    def reload(self, ignore_cache=False, wait="interactive"):
        self.send("browsingContext.reload", context=self.context, ignoreCache=ignore_cache,
                  wait=wait)

    def set_viewport(self, width, height):
        self.send("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height})

    def evaluate(self, expression):
        result = self.send("script.evaluate", expression=expression,
                           target={"context": self.context}, awaitPromise=True,
                           resultOwnership="none")
        if result.get("type") == "exception":
            details = result.get("exceptionDetails", {})
            raise RuntimeError(f"{expression}: {details.get('text')}")
        return value_of(result["result"])

    def wait_for(self, expression, timeout):
        return devtools.wait_until_true(self.evaluate, expression, timeout)

    def screenshot(self, path, clip=None):
        params = {"context": self.context}
        if clip:
            params["clip"] = {"type": "box", **clip}
        data = base64.b64decode(self.send("browsingContext.captureScreenshot", **params)["data"])
        with open(path, "wb") as f:
            f.write(data)

    # Input --------------------------------------------------------------------------------

    def _perform(self, source):
        self.send("input.performActions", context=self.context, actions=[source])

    def click(self, x, y):
        self._perform({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                       "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)},
                                   {"type": "pointerDown", "button": 0},
                                   {"type": "pointerUp", "button": 0}]})

    def click_on(self, selector):
        """A click in the middle of the element selector finds, scrolled into view first."""
        self.click(*self.evaluate(CENTRE_OF % json.dumps(selector)))

    def tap(self, x, y):
        """A touch, as a finger on a phone's screen gives it."""
        self._perform({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
                       "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)},
                                   {"type": "pointerDown", "button": 0},
                                   {"type": "pointerUp", "button": 0}]})

    def press(self, key, code=None, key_code=None):
        """The key named key (a KeyboardEvent's key value); code and key_code are what the
        DevTools client needs, and Firefox derives them from the key itself."""
        value = KEYS.get(key, key)
        self._perform({"type": "key", "id": "keyboard",
                       "actions": [{"type": "keyDown", "value": value},
                                   {"type": "keyUp", "value": value}]})

    # What the page reported ---------------------------------------------------------------

    def _entries(self):
        return [e["params"] for e in self.events if e.get("method") == "log.entryAdded"]

    @staticmethod
    def _text(entry):
        if "args" in entry:
            return " ".join(str(value_of(a)) for a in entry["args"])
        return entry.get("text") or ""

    def errors(self):
        """What the page reported as errors: console.error and uncaught exceptions."""
        return [self._text(e) for e in self._entries() if e.get("level") == "error"]

    def warnings(self):
        """What the page reported as warnings (console.warn). Firefox's own warnings to the
        page's console, its deprecation notes among them, do not come through WebDriver BiDi
        (log.entryAdded carries console calls and uncaught errors only): those are looked for
        in Chromium, which reports its own."""
        return [self._text(e) for e in self._entries() if e.get("level") == "warn"]

    def console(self):
        return [self._text(e) for e in self._entries() if e.get("type") == "console"]

    def transcript(self):
        """Every message the page reported, as "level: text", in order."""
        return [(e.get("method") if e.get("type") == "console" else
                 f"{e.get('level')} ({e.get('type')})") + f": {self._text(e)}"
                for e in self._entries()]

    def close(self, timeout=10):
        """Ends the browser as a viewer closing its window would, so that its content processes
        end with it; by its id (SIGTERM, then SIGKILL) if it has not ended in timeout s."""
        try:
            if self.socket:
                try:
                    self.socket.settimeout(timeout)
                    self.send("browser.close")
                except (OSError, RuntimeError, websocket.WebSocketException):
                    pass  # gone already, or not answering: ended by its id below
                self.socket.close()
        finally:
            if self.process:
                try:
                    self.process.wait(timeout)
                except subprocess.TimeoutExpired:
                    pass
                xharness.end(self.process)
            if self.sound:
                self.sound.stop()
            if self.server:
                self.server.stop()
            shutil.rmtree(self.profile, ignore_errors=True)
