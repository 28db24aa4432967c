#!/usr/bin/python3
"""The browser build, driven as a viewer would drive it, in Chromium or in Firefox.

The page is served by tools/serve-web; the browser runs with a fresh profile of its own and is
driven through its own protocol: headless Chromium through DevTools (devtools.py), Firefox on an
X server of its own through WebDriver BiDi (bidi.py). Both drivers offer the same calls, so each
scenario is written once. Screenshots and the recorded sound go into the output folder.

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
  engine-failure  A browser without WebGL, ?autostart: after the engine's 10 s wait for its
         window, a box captioned "Korvo Umbra Nox Demo Error" says "Could not initialise K3D
         instance" (and so does the console); OK ends the program, and the page says it stopped.
  sound  index.html?autostart&record=5: the bytes the page handed to Web Audio, after the
         looping buffer's leading silence, are kss-render's rendering of the song through a
         buffer of the same size, byte for byte, up to where the credits' first beep joins in.

Usage: page_e2e.py SCENARIO --page DIR --probe CREDITS_PROBE --render KSS_RENDER --files DIR
                   --out DIR [--browser chromium|firefox] [--executable EXE]
"""

import argparse
import base64
import os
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
    """The served page in a fresh browser. autoplay lets it start sound without a gesture;
    webgl False leaves it without WebGL."""

    def __init__(self, args, name, autoplay=False, webgl=True):
        self.console_path = os.path.join(args.out, f"{name}-console.log")
        self.server = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "tools", "serve-web"),
                                        "0", args.page], stdout=subprocess.PIPE, text=True)
        self.url = self.server.stdout.readline().strip()
        driver, default = BROWSERS[args.browser]
        executable = args.executable or shutil.which(default) or f"/usr/bin/{default}"
        try:
            self.browser = driver.Browser(executable, 1280, 1024,
                                          log_path=os.path.join(args.out, f"{name}-browser.log"),
                                          autoplay=autoplay, webgl=webgl)
        except BaseException:
            self.server.kill()
            self.server.wait()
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
        self.server.kill()
        self.server.wait()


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
        errors = page.browser.errors()
        check(not errors, f"no error on the page's console {errors}")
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


def run_show(args, page):
    browser = page.browser
    page.open()
    check_dialog(page, args.out)
    choose(page, 1018, 2)  # 1024 x 768: the teletype's cells as the desktop's test knows them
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
        modes = browser.evaluate("document.getElementById('list1018').options.length")
        check(modes == 4, f"four modes: three canvas sizes and the screen's {screen}")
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
        errors = browser.errors()
        check(not errors, f"no error on the page's console {errors}")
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
        errors = browser.errors()
        check(errors == [f"{ERROR_CAPTION}: Could not initialise K3D instance"],
              f"the console has the message and no other error {errors}")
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


# Milliseconds from the page's opening of its sound to the browser's first pull of it, seen from
# inside the page (null if it never came within 30 s).
SOUND_LAG = """new Promise(done => {
  const since = performance.now();
  const look = () => {
    if (Module.emberboxAudioStartTime !== undefined && Module._emberbox_recorded_bytes() > 0)
      done(performance.now() - Module.emberboxAudioStartTime);
    else if (performance.now() - since > 30000) done(null);
    else setTimeout(look, 1);
  };
  look();
})"""


def scenario_sound(args):
    seconds = 5
    page = Page(args, "sound", autoplay=True)
    try:
        page.open(f"?autostart&record={seconds}")
        page.browser.wait_for("typeof Module !== 'undefined'", 30)
        lag = page.browser.evaluate(SOUND_LAG)
        check(page.wait_for_state("show", 30), "?autostart starts the show without the dialog")
        full = page.browser.wait_for(
            f"Module._emberbox_recorded_bytes() >= {seconds * BYTES_PER_SECOND}", seconds + 20)
        check(full, "the page recorded what it handed to Web Audio")
        recorded = base64.b64decode(page.browser.evaluate("Module.emberboxRecording()"))
        ring = page.browser.evaluate("Module.emberboxRingBytes")
        errors = page.browser.errors()
        check(not errors, f"no error on the page's console {errors}")
    finally:
        page.close()
    with open(os.path.join(args.out, "recorded.raw"), "wb") as f:
        f.write(recorded)
    rendered = render(args, seconds + 2, ring)
    if lag is not None:
        print(f"      the browser pulled the first sound {lag:.0f} ms after the page opened it",
              flush=True)
    compare_sound(recorded, rendered, (lag or 0) / 1000)


def compare_sound(recorded, rendered, lag):
    """lag: seconds from the sound's opening to its first pull. The show's clock runs from the
    opening, so the credits' first beep comes that much earlier into the stream (Firefox takes
    about half a second to start its output, Chromium a few tens of milliseconds)."""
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
    check(matched >= (FIRST_MESSAGE_AT - 0.2 - lag) * BYTES_PER_SECOND,
          "the recording is the render byte for byte until the credits' first beep")


SCENARIOS = {"show": scenario_show, "fullscreen": scenario_fullscreen,
             "engine-failure": scenario_engine_failure, "sound": scenario_sound}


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
