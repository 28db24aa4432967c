"""A small client of Chromium's DevTools protocol: starts the browser headless with a profile
of its own, opens one page, and sends it commands while it gathers what the page reports
(console messages, exceptions, log entries)."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket

# Software WebGL (SwiftShader through ANGLE); nothing reaches out to the network.
FLAGS = [
    "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--remote-debugging-port=0", "--no-first-run", "--no-default-browser-check",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-extensions", "--metrics-recording-only",
    "--disable-domain-reliability", "--disable-client-side-phishing-detection",
    "--disable-breakpad", "--password-store=basic", "--use-mock-keychain",
]


# The middle of an element, in the viewport's pixels, once it is scrolled into view.
CENTRE_OF = """(() => { const e = document.querySelector(%s); e.scrollIntoView({block: "nearest"});
  const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"""


def wait_until_true(evaluate, expression, timeout):
    """Polls evaluate(expression) until it is true; a page between two documents (a reload)
    answers with an error meanwhile, which counts as false. Both browsers' drivers wait so."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if evaluate(expression):
                return True
        except RuntimeError:
            pass
        time.sleep(0.05)
    return False


class Browser:
    """Chromium at executable, its window width x height. autoplay lets the page start sound
    without a gesture; webgl False leaves the page without it; the host names in
    loopback_names resolve to this machine."""

    def __init__(self, executable, width, height, extra_flags=(), log_path=os.devnull,
                 autoplay=False, webgl=True, loopback_names=()):
        self.profile = tempfile.mkdtemp(prefix="emberbox-chromium-")
        flags = FLAGS + [f"--user-data-dir={self.profile}", f"--window-size={width},{height}"]
        flags += ["--autoplay-policy=no-user-gesture-required"] if autoplay else []
        flags += [] if webgl else ["--disable-webgl"]
        if loopback_names:
            rules = ", ".join(f"MAP {name} 127.0.0.1" for name in loopback_names)
            flags.append(f"--host-resolver-rules={rules}")
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # the sandbox refuses to run as root
        self.process = subprocess.Popen([executable, *flags, *extra_flags, "about:blank"],
                                        stdout=subprocess.DEVNULL,
                                        stderr=open(log_path, "wb"))
        port = self._debugging_port()
        self.socket = websocket.create_connection(self._page_socket(port), timeout=60,
                                                  suppress_origin=True)
        self.next_id = 0
        self.events = []
        for domain in ("Runtime", "Log", "Page"):
            self.send(f"{domain}.enable")

    def _debugging_port(self, timeout=30):
        path = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path) as f:
                    first = f.readline().strip()
                if first:
                    return int(first)
            if self.process.poll() is not None:
                raise RuntimeError(f"the browser ended with status {self.process.returncode}")
            time.sleep(0.05)
        raise RuntimeError("the browser opened no DevTools port")

    @staticmethod
    def _page_socket(port):
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as answer:
            targets = json.load(answer)
        return next(t["webSocketDebuggerUrl"] for t in targets if t["type"] == "page")

    def send(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def navigate(self, url):
        self.send("Page.navigate", url=url)

    def reload(self, ignore_cache=False):
        self.send("Page.reload", ignoreCache=ignore_cache)

    def set_viewport(self, width, height):
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        value = result["result"]
        if "unserializableValue" in value:  # what JSON has no word for: NaN, -0, Infinity, 1n
            text = value["unserializableValue"]
            return int(text[:-1]) if text.endswith("n") else float(text)
        return value.get("value")

    def wait_for(self, expression, timeout):
        return wait_until_true(self.evaluate, expression, timeout)

    def screenshot(self, path, clip=None):
        params = {"format": "png"}
        if clip:
            params["clip"] = {**clip, "scale": 1}
        data = base64.b64decode(self.send("Page.captureScreenshot", **params)["data"])
        with open(path, "wb") as f:
            f.write(data)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def click_on(self, selector):
        """A click in the middle of the element selector finds, scrolled into view first."""
        self.click(*self.evaluate(CENTRE_OF % json.dumps(selector)))

    def tap(self, x, y):
        """A touch, as a finger on a phone's screen gives it."""
        self.send("Input.dispatchTouchEvent", type="touchStart",
                  touchPoints=[{"x": x, "y": y}])
        self.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def press(self, key, code, key_code):
        for kind in ("rawKeyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", type=kind, key=key, code=code,
                      windowsVirtualKeyCode=key_code, nativeVirtualKeyCode=key_code)

    def errors(self):
        """What the page reported as errors: console.error, uncaught exceptions, error logs."""
        return self.reported("error", exceptions=True)

    def warnings(self):
        """What the page or the browser reported as warnings."""
        return self.reported("warning")

    def reported(self, level, exceptions=False):
        """The console calls and log entries of one level, in the order they came, with the
        uncaught exceptions among them when asked."""
        found = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.consoleAPICalled" and params.get("type") == level:
                found.append(" ".join(str(a.get("value", a.get("description", "")))
                                      for a in params.get("args", [])))
            elif method == "Runtime.exceptionThrown" and exceptions:
                details = params.get("exceptionDetails", {})
                found.append(details.get("exception", {}).get("description", details.get("text")))
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == level:
                found.append(params["entry"].get("text"))
        return found

    def console(self):
        return [" ".join(str(a.get("value", a.get("description", ""))) for a in
                         e["params"].get("args", []))
                for e in self.events if e.get("method") == "Runtime.consoleAPICalled"]

    def transcript(self):
        """Every message the page reported, as "level: text", in order."""
        lines = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.consoleAPICalled":
                lines.append(f"{params.get('type')}: " + " ".join(
                    str(a.get("value", a.get("description", ""))) for a in params.get("args", [])))
            elif method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                lines.append("uncaught: " + str(details.get("exception", {}).get(
                    "description", details.get("text"))))
            elif method == "Log.entryAdded":
                entry = params.get("entry", {})
                lines.append(f"{entry.get('level')} ({entry.get('source')}): {entry.get('text')}")
        return lines

    def close(self):
        try:
            self.socket.close()
        finally:
            self.process.kill()
            self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)
