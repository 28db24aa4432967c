#!/usr/bin/python3
"""The browser build, driven as a viewer would drive it, in Chromium or in Firefox.

The page is served by tools/serve-web (or as the scenario says); the browser runs with a fresh
profile of its own and is driven through its own protocol: headless Chromium through DevTools
(devtools.py), Firefox on an X server of its own through WebDriver BiDi (bidi.py). Both drivers
offer the same calls, so each scenario is written once and runs in either browser. Screenshots,
the consoles and the recorded sound go into the output folder. Every scenario checks the
console: no error but those expected, nothing deprecated. Only the scenarios that need no
gesture for sound (sound, bad-input) start the browser with sound allowed without one;
autostart and busy take the way a real visitor's browser goes.

  show   The setup dialog with its caption, six lists (texts and first choices) and the button;
         Escape leaves it open. "1024 x 768" clicked, then EMBERBOX: screenshots of the canvas
         at about 1, 4 and 13 s are checked as the desktop's end-to-end test checks the
         screen (fire in the centre, yellow glyphs where the credits should be, nothing in the
         margins); Escape ends the show: the page says so, offers to start again, and the sound
         has stopped. No error on the page's console. Prints the frames per second and the
         time from the click to the first frame.
  fullscreen  The screen's own size and "No Sound" chosen, then Enter (the default button): the
         show runs fullscreen at the screen's size, its credits advance with no sound played;
         the viewer's Escape, with which the browser leaves fullscreen, ends the show
         as Escape does.
  engine-failure  A browser without WebGL, ?autostart and a click: after the engine's 10 s wait for its
         window, a box captioned "Korvo Umbra Nox Demo Error" says "Could not initialise K3D
         instance" (and so does the console); OK ends the program, and the page says it stopped.
  no-sound-device  Firefox without a sound device, its audio context never running: the show
         starts all the same, late, and the console says why (not run in Chromium, whose
         contexts always run).
  sound  index.html?autostart&record=5: the bytes the page handed to Web Audio, after the
         looping buffer's leading silence, are kss-render's rendering of the song through a
         buffer of the same size, byte for byte, up to where the credits' first beep joins in.
  autostart  ?autostart&record=5 where sound waits for a gesture: the prompt, nothing started
         until a key; then the show with its sound, the bytes as in sound.
  busy   As autostart with ?busy=30, started by a tap: the frames slow down, the sound
         processor counts 0 underruns, and the bytes are as in sound.
  plain-server  python3 -m http.server (no headers): the page is isolated after one reload,
         and its show runs with sound.
  file   index.html opened from disk: the page says it needs a server and how to serve it.
  insecure-host  A plain server reached over http by a name other than localhost, where
         browsers allow no service worker: the page says which headers it needs, or https.
  bad-input  ?record=700: the show runs, recording what memory holds; the decoder's narration
         is on the console only with ?log. The show started with nearly all memory taken:
         the program's message box, not an abort.
  layout  A 500 x 400 viewport on an 800 x 600 screen: the dialog from the top left, the page
         scrolling; the windowed row of the screen's size tapped into a show in the page,
         scaled down in its shape.

Usage: page_e2e.py SCENARIO --page DIR --probe CREDITS_PROBE --render KSS_RENDER --files DIR
                   --out DIR [--browser chromium|firefox] [--executable EXE]
"""

import argparse
import base64
import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "effect", "show"))
import bidi  # noqa: E402
import devtools  # noqa: E402
import show_e2e  # noqa: E402  (the desktop's checks of what the screen shows)
from show_e2e import check  # noqa: E402

CAPTION = "Korvo 256k Intro - Emberbox"
LISTS = {  # control id: (rows the list starts with, the row chosen first)
    1016: (["OpenGL R1.1 or better"], 0),
    1017: (["Default"], 0),
    1018: (["640 x 480, 32 bpp", "800 x 600, 32 bpp", "1024 x 768, 32 bpp"], 0),
    1019: (["No Sound", "Web Audio"], 1),
    1020: (["Stereo, 44100Hz, 16bit", "Stereo, 22050Hz, 16bit", "Stereo, 22050Hz, 8bit",
            "Stereo, 11025Hz, 8bit", "Mono,   11025Hz, 8bit"], 0),
    1021: ([f"{ms} milliseconds" for ms in range(200, 1001, 100)], 0),
}
LABELS = ["Korvo Proudly Presents - EMBERBOX!", "Korvo 3D System Setup", "Rendering Method",
          "Rendering Device", "Rendering Resolution", "Released at Synod 2000, Australia",
          "Effect Code and Concept: Dravik/Korvo.", "Korvo Sound System Setup", "Sound Device",
          "Sound Resolution", "Sound Buffer Length"]
BYTES_PER_SECOND = 44100 * 4  # the dialog's first sound choice: 16-bit stereo at 44100 Hz
MIX_VOLUME = 50               # what the program gives the song
FIRST_MESSAGE_AT = 2.0        # effect seconds: the credits' first message, and its beeps


# Each browser: its driver and the executable it runs by default.
BROWSERS = {"chromium": (devtools, "chromium"), "firefox": (bidi, "firefox-esr")}


class Page:
    """The served page in a fresh browser. server: "isolated" (tools/serve-web, with the two
    headers), "plain" (python3 -m http.server, as any static host serves it) or "file" (no
    server: the folder opened from disk). size: the browser's window. autoplay lets the page
    start sound without a gesture; webgl False leaves it without WebGL; the names in
    loopback_names reach this machine (127.0.0.1) as any other host would; sound_device False
    (Firefox only) leaves the browser without one."""

    def __init__(self, args, name, server="isolated", size=(1280, 1024), autoplay=False,
                 webgl=True, loopback_names=(), sound_device=True):
        self.console_path = os.path.join(args.out, f"{name}-console.log")
        self.server = None
        if server == "isolated":
            self.server = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "tools", "serve-web"),
                                            "0", args.page], stdout=subprocess.PIPE, text=True)
            self.url = self.server.stdout.readline().strip()
        elif server == "plain":
            self.server = subprocess.Popen(["/usr/bin/python3", "-u", "-m", "http.server", "0",
                                            "--bind", "127.0.0.1", "--directory", args.page],
                                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                           text=True)
            port = re.search(r"port (\d+)", self.server.stdout.readline()).group(1)
            self.url = f"http://127.0.0.1:{port}/index.html"
        else:
            self.url = "file://" + os.path.join(os.path.abspath(args.page), "index.html")
        driver, default = BROWSERS[args.browser]
        executable = args.executable or shutil.which(default) or f"/usr/bin/{default}"
        try:
            self.browser = driver.Browser(executable, *size,
                                          log_path=os.path.join(args.out, f"{name}-browser.log"),
                                          autoplay=autoplay, webgl=webgl,
                                          loopback_names=loopback_names,
                                          **({} if sound_device else {"sound_device": False}))
        except BaseException:
            self.stop_server()
            raise

    def open(self, query=""):
        self.browser.navigate(self.url + query)

    def state(self):
        return self.browser.evaluate("document.body && document.body.dataset.state")

    def wait_for_state(self, state, timeout):
        return self.browser.wait_for(f"!!document.body && document.body.dataset.state === {state!r}", timeout)

    def centre_of(self, selector):
        box = self.browser.evaluate(
            f"(() => {{ const r = document.querySelector({selector!r}).getBoundingClientRect();"
            " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        return box

    def close(self):
        lines = self.browser.transcript()
        with open(self.console_path, "w") as f:
            f.writelines(line + "\n" for line in lines)
        print(f"      the page's console: {len(lines)} lines in {self.console_path}", flush=True)
        self.browser.close()
        self.stop_server()

    def stop_server(self):
        if self.server:
            self.server.kill()
            self.server.wait()


def check_console(browser, errors_expected=()):
    """The page's console holds no error but those expected, and the browser warns of nothing
    deprecated. Its warnings are printed, for the record."""
    for warning in browser.warnings():
        print(f"      console warning: {warning}", flush=True)
    errors = browser.errors()
    check(errors == list(errors_expected), f"the console's errors are {list(errors_expected)} {errors}")
    deprecated = [w for w in browser.warnings() if "deprecated" in w.lower()]
    check(not deprecated, f"nothing deprecated {deprecated}")


def read_png(path, width, height):
    raw = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(height, width, 3).astype(np.int32)


# ---------------------------------------------------------------------------------------------
# show


def check_dialog(page, out):
    browser = page.browser
    check(page.wait_for_state("dialog", 60), "the setup dialog shows")
    browser.screenshot(os.path.join(out, "dialog.png"))
    caption = browser.evaluate("document.querySelector('#dialog .caption').textContent")
    check(caption == CAPTION, f"the dialog's caption {caption!r}")
    texts = browser.evaluate("[...document.querySelectorAll('#dialog .label, #dialog legend')]"
                             ".map(e => e.textContent)")
    check(sorted(texts) == sorted(LABELS), f"the labels and group boxes {texts}")
    for id, (rows, chosen) in LISTS.items():
        shown = browser.evaluate(f"[...document.getElementById('list{id}').options]"
                                 ".map(o => o.textContent)")
        selected = browser.evaluate(f"document.getElementById('list{id}').selectedIndex")
        check(shown[:len(rows)] == rows and selected == chosen,
              f"list {id}: {shown}, row {selected} chosen")
    button = browser.evaluate("document.querySelector('#dialog button').textContent")
    check(button == "EMBERBOX", f"the button {button!r}")
    browser.press("Escape", "Escape", 27)
    time.sleep(0.5)
    check(page.state() == "dialog", "Escape leaves the dialog open")


def choose(page, list_id, row):
    """A click on a row of a list, as the viewer would choose it."""
    x, y = page.browser.evaluate(
        f"(() => {{ const r = document.getElementById('list{list_id}').options[{row}]"
        ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    page.browser.click(x, y)
    time.sleep(0.3)
    chosen = page.browser.evaluate(f"document.getElementById('list{list_id}').selectedIndex")
    check(chosen == row, f"row {row} of list {list_id} is chosen ({chosen})")


def page_seconds(browser):
    return browser.evaluate("performance.now()") / 1000


def scenario_show(args):
    page = Page(args, "show")
    try:
        run_show(args, page)
        check_console(page.browser)
    finally:
        page.close()


def check_canvas(args, browser, clip, click_time, t, glyphs):
    """The canvas from t s after the click on, as the desktop's test checks its screen: the
    fire has risen in the centre, and it shows the credits of some moment from t - 0.3 s on
    (the credits' time counts from the effect's start, a little after the click) in their
    cells. Screenshots are taken until both hold in one, for up to SETTLE_SECONDS, so nothing
    depends on how fast the browser draws."""
    label = f"{t} s"
    path = os.path.join(args.out, f"shot-{t:02d}s.png")
    moments = [t - 0.3 + k / 32 for k in range(int((show_e2e.SETTLE_SECONDS + 1.3) * 32))]
    texts = show_e2e.credits(args.probe, moments)["at"]
    deadline = time.monotonic() + show_e2e.SETTLE_SECONDS
    looks = 0
    while True:
        elapsed = page_seconds(browser) - click_time / 1000
        browser.screenshot(path, clip)
        looks += 1
        frame = read_png(path, 1024, 768)
        pixels = show_e2e.fire_pixels(frame)
        seen = show_e2e.yellow_per_cell(frame)
        due = [text for moment, text in zip(moments, texts) if moment <= elapsed] or texts[:1]
        candidates = list(dict.fromkeys(reversed(due)))
        shown = next((text for text in candidates
                      if show_e2e.text_faults(seen, text, glyphs) == ([], [])), None)
        if (show_e2e.fire_has_risen(pixels) and shown is not None) or time.monotonic() > deadline:
            break
    print(f"      {label}: screenshot after {elapsed:.2f} s, look {looks}", flush=True)
    check(show_e2e.fire_has_risen(pixels), f"{label}: red and yellow fire in the centre "
          f"({pixels[0]} red, {pixels[1]} orange to yellow pixels)")
    text = shown if shown is not None else candidates[0]
    missing, stray = show_e2e.text_faults(seen, text, glyphs)
    lines = text.split("\n")[-show_e2e.ROWS:]
    check(not missing, f"{label}: glyphs where the text should be {lines} {missing}")
    check(not stray, f"{label}: nothing typed in the empty margin cells {stray}")


# The moment (of performance.now()) the page's audio context is first seen running, noted by a
# watch on the page's main thread from before the click on.
WATCH_SOUND_START = """(() => { const watch = setInterval(() => {
  const context = Module.emberboxAudioContext;
  if (context && context.state === 'running') {
    window.emberboxSoundSeenAt = performance.now();
    clearInterval(watch);
  } }, 1); })()"""


def run_show(args, page):
    browser = page.browser
    page.open()
    check_dialog(page, args.out)
    choose(page, 1018, 2)  # 1024 x 768: the teletype's cells as the desktop's test knows them
    browser.evaluate(WATCH_SOUND_START)
    browser.click_on("#dialog button")
    clicked = time.monotonic()
    click_time = browser.evaluate("Module.emberboxClickTime")
    if not check(page.wait_for_state("show", 15), "EMBERBOX starts the show"):
        return
    canvas = browser.evaluate("(() => { const r = document.getElementById('canvas')"
                              ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")
    check(canvas[2:] == [1024, 768], f"the canvas is 1024 x 768 ({canvas[2]} x {canvas[3]})")
    clip = dict(x=canvas[0], y=canvas[1], width=1024, height=768)
    glyphs = show_e2e.glyph_sizes(args.files)
    frames = {}
    for t in (1, 4, 13):
        show_e2e.wait_until(clicked + t)
        frames[t] = (page_seconds(browser), browser.evaluate("Module.emberboxFrames()"))
        check_canvas(args, browser, clip, click_time, t, glyphs)
    first_frame = browser.evaluate("Module.emberboxFirstFrameTime")
    sound_seen = browser.evaluate("window.emberboxSoundSeenAt")
    # The show's clock starts with its sound, however long the browser takes to run it (Firefox
    # here: up to a second and a half): a first frame before then would leave the picture that
    # far ahead of the music all show long.
    check(sound_seen is not None and first_frame >= sound_seen,
          f"the first frame comes once the sound runs ({first_frame - click_time:.0f} ms and "
          f"{(sound_seen or 0) - click_time:.0f} ms after the click)")
    (t4, f4), (t13, f13) = frames[4], frames[13]
    print(f"      figures: {(f13 - f4) / (t13 - t4):.1f} frames per second from 4 to 13 s; "
          f"{first_frame - click_time:.0f} ms from the click to the first frame", flush=True)

    browser.press("Escape", "Escape", 27)
    check(page.wait_for_state("ended", 5), f"Escape ends the show (the page is {page.state()!r})")
    said = browser.evaluate("document.querySelector('#ended .normal').innerText")
    again = browser.evaluate("document.getElementById('again').offsetParent !== null")
    check(said == "The show has ended." and again, f"the page says {said!r} and offers to start again")
    browser.screenshot(os.path.join(args.out, "ended.png"))
    check(browser.wait_for("Module.emberboxAudioNode === null && "
                           "Module.emberboxAudioContext.state !== 'running'", 5),
          "the sound has stopped")


# ---------------------------------------------------------------------------------------------
# fullscreen


def scenario_fullscreen(args):
    page = Page(args, "fullscreen")
    browser = page.browser
    try:
        page.open()
        check(page.wait_for_state("dialog", 60), "the setup dialog shows")
        screen = browser.evaluate("[screen.width, screen.height]")
        modes = browser.evaluate("[...document.getElementById('list1018').options].map(o => o.textContent)")
        check(len(modes) == 4 and modes[3] == f"{screen[0]} x {screen[1]}, full screen",
              f"four modes: three canvas sizes and the screen's, which says it fills it {modes}")
        choose(page, 1018, 3)
        choose(page, 1019, 0)  # No Sound
        browser.press("Enter", "Enter", 13)
        check(page.wait_for_state("show", 15), "Enter starts the show")
        check(browser.wait_for("document.fullscreenElement === document.getElementById('canvas')", 5),
              "the canvas is fullscreen")
        size = browser.evaluate("[document.getElementById('canvas').width,"
                                " document.getElementById('canvas').height]")
        check(size == screen, f"at the screen's size {size}")
        frames = browser.evaluate("Module.emberboxFrames()")
        time.sleep(3)  # the cursor blinks and the first message types from 2 s on
        check(browser.evaluate(f"Module.emberboxFrames() > {frames} + 30"), "the show runs")
        check(browser.evaluate("!Module.emberboxAudioNode"), "no sound is played")
        browser.press("Escape", "Escape", 27)  # the browser keeps it and leaves fullscreen
        check(page.wait_for_state("ended", 5), f"Escape ends the show ({page.state()!r})")
        check(browser.evaluate("document.fullscreenElement === null"), "and leaves fullscreen")
        check_console(browser)
    finally:
        page.close()


# ---------------------------------------------------------------------------------------------
# engine-failure

ERROR_CAPTION = "Korvo Umbra Nox Demo Error"


def scenario_engine_failure(args):
    page = Page(args, "engine-failure", webgl=False)
    browser = page.browser
    try:
        page.open("?autostart")
        check(page.wait_for_state("prompt", 30), "?autostart asks for a gesture")
        browser.click(640, 512)
        shown = browser.wait_for("!!document.getElementById('message') &&"
                                 " !document.getElementById('message').hidden", 30)
        if not check(shown, "a message box shows"):
            return
        caption = browser.evaluate("document.querySelector('#message .caption').textContent")
        text = browser.evaluate("document.querySelector('#message p').textContent")
        check((caption, text) == (ERROR_CAPTION, "Could not initialise K3D instance"),
              f"the box says {caption!r}: {text!r}")
        browser.screenshot(os.path.join(args.out, "message-box.png"))
        browser.click_on("#message button")
        check(page.wait_for_state("error", 5), f"OK ends the program ({page.state()!r})")
        check_console(browser, [f"{ERROR_CAPTION}: Could not initialise K3D instance"])
    finally:
        page.close()


# ---------------------------------------------------------------------------------------------
# no-sound-device: a browser whose audio context never runs

NO_SOUND_WARNING = "The browser has not started the sound in 4000 ms"


def scenario_no_sound_device(args):
    """The show waits for its sound to start, but not for ever: on a machine without a sound
    device, where the browser's audio context never runs, the show starts a few seconds late
    and the console says why. Chromium cannot be run so: it plays into an output of its own (a
    fake one where the machine has none, even with --disable-audio-output), so its audio
    contexts always run; Firefox is given no sound server."""
    if args.browser != "firefox":
        print("      not run in Chromium: its audio contexts run without a sound device", flush=True)
        return
    page = Page(args, "no-sound-device", sound_device=False)
    browser = page.browser
    try:
        page.open()
        check(page.wait_for_state("dialog", 60), "the setup dialog shows")
        browser.click_on("#dialog button")
        check(browser.wait_for("!!Module.emberboxFirstFrameTime", 15), "the show starts")
        frames = browser.evaluate("Module.emberboxFrames()")
        time.sleep(2)
        check(browser.evaluate(f"Module.emberboxFrames() > {frames} + 30"), "and runs")
        state = browser.evaluate("Module.emberboxAudioContext.state")
        check(state != "running", f"without its sound ({state})")
        warnings = browser.warnings()
        check(NO_SOUND_WARNING in warnings, f"the console says so {warnings}")
        check_console(browser)
    finally:
        page.close()


# ---------------------------------------------------------------------------------------------
# sound


def render(args, seconds, ring_bytes):
    wav = os.path.join(args.out, "render.wav")
    subprocess.run([args.render, os.path.join(args.files, "DTCHIP02.IT"), wav, "--seconds",
                    str(seconds), "--mix-volume", str(MIX_VOLUME), "--ring", str(ring_bytes)],
                   check=True, stdout=subprocess.DEVNULL)
    with open(wav, "rb") as f:
        return f.read()[44:]


def scenario_sound(args):
    seconds = 5
    page = Page(args, "sound", autoplay=True)
    try:
        page.open(f"?autostart&record={seconds}")
        check(page.wait_for_state("show", 30), "?autostart starts the show without the dialog")
        recorded, ring = record(page, seconds)
        check_console(page.browser)
    finally:
        page.close()
    compare_with_render(args, recorded, seconds, ring)


def record(page, seconds):
    """What the page recorded of the first seconds it handed to Web Audio, and its ring's size."""
    full = page.browser.wait_for(
        f"Module._emberbox_recorded_bytes() >= {seconds * BYTES_PER_SECOND}", seconds + 20)
    check(full, "the page recorded what it handed to Web Audio")
    recorded = base64.b64decode(page.browser.evaluate("Module.emberboxRecording()"))
    return recorded, page.browser.evaluate("Module.emberboxRingBytes")


def compare_with_render(args, recorded, seconds, ring):
    with open(os.path.join(args.out, "recorded.raw"), "wb") as f:
        f.write(recorded)
    compare_sound(recorded, render(args, seconds + 2, ring))


def compare_sound(recorded, rendered):
    # The leading silence: the looping buffer as it was filled, and what the mixer gave
    # before the song was started.
    start = next((i for i in range(0, len(recorded) - 3, 4) if recorded[i:i + 4] != b"\0\0\0\0"),
                 None)
    if not check(start is not None, "the recording holds sound"):
        return
    # The song's own first frames may be silent too: step back to where the two agree.
    lead = next((i for i in range(0, len(rendered) - 3, 4) if rendered[i:i + 4] != b"\0\0\0\0"))
    start -= lead
    matched = 0
    while (start + matched < len(recorded) and matched < len(rendered)
           and recorded[start + matched] == rendered[matched]):
        matched += 1
    print(f"      the song starts {start} bytes into the recording of {len(recorded)}; "
          f"{matched / BYTES_PER_SECOND:.3f} s of it equal the render", flush=True)
    check(all(b == 0 for b in recorded[:max(start, 0)]), "nothing but silence before the song")
    # The song starts just before the effect, whose first message types from 2 s on; the mixer
    # works up to a buffer (200 ms) ahead, so the first beep joins in a little after that.
    check(matched >= (FIRST_MESSAGE_AT - 0.2) * BYTES_PER_SECOND,
          "the recording is the render byte for byte until the credits' first beep")


# ---------------------------------------------------------------------------------------------
# autostart: a browser that starts sound only after a gesture (every normal one)

PROMPT = "Click or press a key to start"


def await_prompt(page, out):
    browser = page.browser
    if not check(page.wait_for_state("prompt", 30), f"?autostart asks for a gesture ({page.state()!r})"):
        return False
    text = browser.evaluate("document.getElementById('prompt').innerText")
    check(text == PROMPT, f"the prompt says {text!r}")
    browser.screenshot(os.path.join(out, "prompt.png"))
    time.sleep(1)
    check(page.state() == "prompt" and browser.evaluate("Module.emberboxAudioContext.state") != "running",
          "nothing starts before the gesture")
    return True


def scenario_autostart(args):
    """A key starts the show with its sound: the bytes are the render's, as after the dialog."""
    seconds = 5
    page = Page(args, "autostart")
    try:
        page.open(f"?autostart&record={seconds}")
        if not await_prompt(page, args.out):
            return
        page.browser.press("Enter", "Enter", 13)
        check(page.wait_for_state("show", 15), "the key starts the show")
        check(page.browser.wait_for("Module.emberboxAudioContext.state === 'running' &&"
                                    " !!Module.emberboxAudioNode", 5), "with its sound")
        recorded, ring = record(page, seconds)
        check_console(page.browser)
    finally:
        page.close()
    compare_with_render(args, recorded, seconds, ring)


# ---------------------------------------------------------------------------------------------
# busy: the browser's main thread busy in every frame


def scenario_busy(args):
    """?busy=30 takes 30 ms of every frame on the browser's main thread: the frames slow down,
    the sound does not (the processor finds the ring refilled every time, and its bytes are the
    render's). Started by a tap on the prompt, as on a phone."""
    seconds, busy = 5, 30
    page = Page(args, "busy")
    browser = page.browser
    try:
        page.open(f"?autostart&record={seconds}&busy={busy}")
        if not await_prompt(page, args.out):
            return
        browser.tap(640, 512)
        check(page.wait_for_state("show", 15), "the tap starts the show")
        frames, started = browser.evaluate("Module.emberboxFrames()"), page_seconds(browser)
        recorded, ring = record(page, seconds)
        fps = (browser.evaluate("Module.emberboxFrames()") - frames) / (page_seconds(browser) - started)
        underruns = browser.evaluate("Module.emberboxUnderruns()")
        print(f"      figures: {fps:.1f} frames per second with {busy} ms busy in each; "
              f"{underruns} underruns", flush=True)
        check(fps < 1000 / busy, "the main thread was busy")
        check(underruns == 0, f"the sound processor found the ring refilled every time ({underruns})")
        check_console(browser)
    finally:
        page.close()
    compare_with_render(args, recorded, seconds, ring)


# ---------------------------------------------------------------------------------------------
# plain-server: a static host that sends no headers of the page's own


def scenario_plain_server(args):
    page = Page(args, "plain-server", server="plain")
    browser = page.browser
    try:
        page.open()
        check(page.wait_for_state("dialog", 60), f"the setup dialog shows ({page.state()!r})")
        isolated, navigation = browser.evaluate(
            "[self.crossOriginIsolated, performance.getEntriesByType('navigation')[0].type]")
        check(isolated and navigation == "reload", f"isolated after one reload ({isolated}, {navigation})")
        browser.screenshot(os.path.join(args.out, "dialog.png"))
        browser.click(*page.centre_of("#dialog button"))
        check(page.wait_for_state("show", 15), "EMBERBOX starts the show")
        frames = browser.evaluate("Module.emberboxFrames()")
        time.sleep(4)
        check(browser.evaluate(f"Module.emberboxFrames() > {frames} + 30"), "the show runs")
        check(browser.evaluate("Module.emberboxAudioContext.state === 'running' &&"
                               " !!Module.emberboxAudioNode"), "with its sound")
        browser.screenshot(os.path.join(args.out, "show.png"))
        reloads = browser.evaluate("performance.getEntriesByType('navigation')[0].type")
        check(reloads == "reload", "and no further reload")
        check_console(browser)
    finally:
        page.close()


# ---------------------------------------------------------------------------------------------
# file: the folder opened from disk


def check_needs_server(page, phrases, shot):
    browser = page.browser
    page.open()
    check(page.wait_for_state("needs-server", 20), f"the page says what it needs ({page.state()!r})")
    text = browser.evaluate("document.getElementById('needs').innerText")
    check(all(phrase in text for phrase in phrases), f"and how to serve it: {text!r}")
    check(browser.evaluate("getComputedStyle(document.getElementById('loading')).display") == "none",
          "and no longer says Loading")
    browser.screenshot(shot)
    check_console(browser)


def scenario_file(args):
    page = Page(args, "file", server="file")
    try:
        check_needs_server(page, ["needs a web server", "tools/serve-web", "python3 -m http.server"],
                           os.path.join(args.out, "needs-server.png"))
    finally:
        page.close()


def scenario_insecure_host(args):
    """A plain server under a name other than localhost, over http: no service worker there."""
    page = Page(args, "insecure-host", server="plain", loopback_names=["emberbox.test"])
    page.url = page.url.replace("127.0.0.1", "emberbox.test")
    try:
        check_needs_server(page, ["could not set itself up", "Cross-Origin-Opener-Policy: same-origin",
                                  "Cross-Origin-Embedder-Policy: require-corp", "https"],
                           os.path.join(args.out, "needs-headers.png"))
    finally:
        page.close()


# ---------------------------------------------------------------------------------------------
# bad-input: a recording longer than memory holds; the decoder's narration


def scenario_bad_input(args):
    page = Page(args, "bad-input", autoplay=True)
    browser = page.browser
    try:
        page.open("?autostart&record=700")
        check(page.wait_for_state("show", 30), f"?record=700 starts the show ({page.state()!r})")
        frames = browser.evaluate("Module.emberboxFrames()")
        time.sleep(3)
        check(browser.evaluate(f"Module.emberboxFrames() > {frames} + 30"), "the show runs")
        recording = browser.evaluate("Module.emberboxRecordingCapacity()")
        check(recording > BYTES_PER_SECOND, f"and records what memory holds ({recording} bytes)")
        warnings = browser.warnings()
        check(any(w.startswith("?record=700: memory holds") for w in warnings),
              f"a warning says so {warnings}")
        narration = [line for line in browser.console() if "JFIF" in line]
        check(not narration, f"nothing of the decoder's narration on the console {narration}")
        check_console(browser)
        page.open("?autostart&log")
        check(page.wait_for_state("show", 30), "?log starts the show")
        deadline = time.monotonic() + 10
        while "Verified JFIF format" not in browser.console() and time.monotonic() < deadline:
            browser.evaluate("0")  # what the page printed meanwhile comes in before the answer
            time.sleep(0.1)
        check("Verified JFIF format" in browser.console(), "?log shows the decoder's narration")
    finally:
        page.close()
    run_out_of_memory(args)


def run_out_of_memory(args):
    """The show started with all but 3 MB of the page's fixed memory taken (by the page's own
    script, as a stand-in for a show that needs more than it has): the program's allocation
    fails as it does on the desktop, with its message box, and the page says it stopped."""
    page = Page(args, "out-of-memory")
    browser = page.browser
    try:
        page.open()
        check(page.wait_for_state("dialog", 60), "the setup dialog shows")
        taken = browser.evaluate(
            "(() => { const kept = Module._malloc(3 << 20); let taken = 0;"
            " for (let size = 1 << 26; size >= 4096;) {"
            "   if (Module._malloc(size)) taken += size; else size >>= 1; }"
            " Module._free(kept); return taken; })()")
        browser.click(*page.centre_of("#dialog button"))
        shown = browser.wait_for("!document.getElementById('message').hidden", 30)
        if not check(shown, f"with {taken >> 20} MB taken, a message box shows"):
            return
        text = browser.evaluate("document.querySelector('#message p').textContent")
        browser.screenshot(os.path.join(args.out, "out-of-memory.png"))
        browser.click(*page.centre_of("#message button"))
        check(page.wait_for_state("error", 5), f"OK ends the program ({page.state()!r})")
        check_console(browser, [f"{ERROR_CAPTION}: {text}"])
    finally:
        page.close()


# ---------------------------------------------------------------------------------------------
# layout: a viewport smaller than the dialog and the show, a phone's taps


def inside_viewport(browser, selector):
    return browser.evaluate(
        f"(() => {{ const r = document.querySelector({selector!r}).getBoundingClientRect();"
        " return [r.x + scrollX, r.y + scrollY, r.width, r.height, innerWidth, innerHeight]; })()")


def scenario_layout(args):
    """A 500 x 400 viewport on an 800 x 600 screen: the dialog starts at the page's top left
    and the page scrolls to the rest; the 800 x 600 canvas row (the size of the screen, and
    still a window) chosen and EMBERBOX tapped: the show runs in the page, scaled down in its
    shape. (The screen is the browser's window, so the viewport is made smaller than it.)"""
    page = Page(args, "layout", size=(800, 600))
    browser = page.browser
    try:
        browser.set_viewport(500, 400)
        page.open()
        check(page.wait_for_state("dialog", 60), "the setup dialog shows")
        check(browser.evaluate("!!document.querySelector('meta[name=viewport]')"),
              "the page sets a viewport for phones")
        x, y, width, height, view_width, view_height = inside_viewport(browser, "#dialog")
        check(x >= 0 and y >= 0, f"the dialog starts inside the page ({x}, {y})")
        scrolls = browser.evaluate("[document.documentElement.scrollWidth, document.documentElement.scrollHeight]")
        check(scrolls[0] >= x + width and scrolls[1] >= y + height and
              (width > view_width or height > view_height),
              f"the page scrolls to the rest of the {width} x {height} dialog ({scrolls})")
        browser.screenshot(os.path.join(args.out, "dialog.png"))
        screen = browser.evaluate("[screen.width, screen.height]")
        rows = browser.evaluate("[...document.getElementById('list1018').options].map(o => o.textContent)")
        windowed = rows.index(f"{screen[0]} x {screen[1]}, 32 bpp")
        browser.evaluate("document.getElementById('list1018').scrollIntoView()")
        choose(page, 1018, windowed)
        browser.evaluate("document.querySelector('#dialog button').scrollIntoView()")
        browser.tap(*page.centre_of("#dialog button"))
        check(page.wait_for_state("show", 15), "a tap on EMBERBOX starts the show")
        time.sleep(2)
        check(browser.evaluate("!document.fullscreenElement"),
              "the windowed row of the screen's size runs in the page")
        x, y, width, height, view_width, view_height = inside_viewport(browser, "#canvas")
        drawn = browser.evaluate("[document.getElementById('canvas').width, document.getElementById('canvas').height]")
        check(drawn == screen, f"drawn at {drawn}")
        check(x >= 0 and y >= 0 and width <= view_width and height <= view_height and
              abs(width / height - drawn[0] / drawn[1]) < 0.01,
              f"shown at {width} x {height} from ({x}, {y}) in the {view_width} x {view_height} viewport")
        browser.screenshot(os.path.join(args.out, "show.png"))
        check_console(browser)
    finally:
        page.close()


SCENARIOS = {"show": scenario_show, "fullscreen": scenario_fullscreen,
             "engine-failure": scenario_engine_failure,
             "no-sound-device": scenario_no_sound_device, "sound": scenario_sound,
             "autostart": scenario_autostart, "busy": scenario_busy,
             "plain-server": scenario_plain_server, "file": scenario_file,
             "insecure-host": scenario_insecure_host,
             "bad-input": scenario_bad_input, "layout": scenario_layout}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=SCENARIOS)
    parser.add_argument("--page", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--browser", choices=BROWSERS, default="chromium")
    parser.add_argument("--executable", help="the browser's program, if not the default")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    SCENARIOS[args.scenario](args)
    if show_e2e.failures:
        print(f"{len(show_e2e.failures)} check(s) failed", flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
