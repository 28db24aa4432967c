#!/usr/bin/python3
"""The real executable, driven as a viewer would drive it, on an X server of its own.

Each scenario starts Xvfb (Mesa's software OpenGL), runs build/app/emberbox with SDL's disk
audio driver, presses keys and clicks with xdotool, saves screenshots and the captured sound
into the output folder, and checks them:

  show        Enter in the dialog; the screen from 1, 4, 13 and 47 s on (fire in the centre,
              yellow glyphs in the cells the credits fill at that time, nothing in the margins
              the fire never reaches); the sound is the music as rendered alone, sample for
              sample, and one beep per typed character on top; Escape at 60 s ends the program
              with code 0. Prints the peak memory of the run.
  close       as show, but the window's close request ends it after 3 s.
  no-sound    "No Sound" clicked in the dialog, then Enter; the screen from 4 s on as above,
              no sound device opened, Escape ends it with code 0.
  engine-failure  a display without OpenGL: "Could not initialise K3D instance", code 1.
  sound-failure   a sound device that cannot be opened: "Could not initialise KSS", code 1;
              then with the real message boxes: the sound system's warning, then the error
              box once the render window is gone, each closed with Enter, and code 1.

Nothing here depends on how fast the machine draws. The fire takes at most one step per frame
and each frame shows the text of its own moment, so a slow machine shows less flame and older
text at a given second: each look at the screen is taken again until what it checks holds, for
up to SETTLE_SECONDS, and accepts the credits of any moment from its own time on. The sound is
lined up with the typing message by message, since the disk driver that records it falls
behind real time on a busy machine. The exit must come well within the engine's time-outs.

Usage: show_e2e.py SCENARIO --exe EMBERBOX --probe CREDITS_PROBE --files FILES_DIR --out DIR
                   --render KSS_RENDER
"""

import argparse
import json
import os
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "capture"))
import sound_vs_music as sound  # noqa: E402  the show's sound against the music alone
ROOT = next(p for p in Path(__file__).resolve().parents if (p / "tests/support").is_dir())
sys.path.insert(0, str(ROOT / "tests" / "support"))
import xharness  # noqa: E402  the X server, the program, keys and screenshots

SCREEN_W, SCREEN_H = 1024, 768
COLUMNS, ROWS = 16, 8  # the teletype's grid, stretched over the whole screen
CELL_W, CELL_H = SCREEN_W // COLUMNS, SCREEN_H // ROWS
FIRE_FREE_COLUMNS = (0, 1, 2, 13, 14, 15)  # the fire never reaches this far out
AUDIO_RATE = 44100
SOUND_RING_BYTES = 35280  # the show's sound buffer at the dialog's default, 200 ms
ERROR_CAPTION = xharness.ERROR_CAPTION
# The shortest time-out of the engine's requests is 5 s: an exit that took this long ran into
# one. A normal exit ends a frame, waits 200 ms for the sound and closes the window.
MAX_EXIT_SECONDS = 4.0
# How long a look at the screen is retried for, from its time on, until what it checks holds.
SETTLE_SECONDS = 15.0

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


# ---------------------------------------------------------------------------------------------
# X server, program and input: tests/support/xharness.py


def on(env):
    """The display of env, to drive through xdotool, import and Xlib."""
    return xharness.Display(env)


def start_program(args, env, prefix=""):
    """The executable, its output in the output folder, its exit status and peak memory taken
    by wait4."""
    return xharness.Program([args.exe], env, os.path.join(args.out, prefix + "stdout.txt"),
                            os.path.join(args.out, prefix + "stderr.txt"), cwd=args.out)


def screenshot(env, path):
    if not on(env).screenshot(path):
        raise RuntimeError(f"import could not take {path}")
    raw = xharness.rgb_pixels(path)
    return np.frombuffer(raw, np.uint8).reshape(SCREEN_H, SCREEN_W, 3).astype(np.int32)


# ---------------------------------------------------------------------------------------------
# What the screen should show


def credits(probe, times):
    return json.loads(subprocess.run([probe] + [str(t) for t in times], capture_output=True,
                                     text=True, check=True).stdout)


def teletype_cells(text):
    """The grid the teletype leaves for text: {(column, row): character}, and the cursor."""
    lines = [[]]
    column = 0
    for ch in text:
        if ch == "\n":
            lines.append([])
            column = 0
            continue
        lines[-1].append(ch)
        column += 1
        if column == COLUMNS:
            lines.append([])
            column = 0
    shown = lines[-ROWS:]
    cells = {(c, r): ch for r, line in enumerate(shown) for c, ch in enumerate(line)}
    return cells, (len(shown[-1]), len(shown) - 1)


def glyph_sizes(files):
    """Yellow texels of each glyph of the font strip, read with ImageMagick, not our decoder."""
    raw = subprocess.run(["/usr/bin/convert", os.path.join(files, "SystemFont.jpg"), "-depth",
                          "8", "rgb:-"], capture_output=True, check=True).stdout
    strip = np.frombuffer(raw, np.uint8).reshape(32, 1376, 3).astype(np.int32)
    yellow = (strip[..., 0] > 180) & (strip[..., 1] > 180) & (strip[..., 2] < 110)
    order = ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
             "-=\\_+|[]{};':\",./<>?`~\n ")
    return {ch: int(yellow[:, 16 * i:16 * (i + 1)].sum()) for i, ch in enumerate(order)}


def yellow_mask(frame):
    return (frame[..., 0] > 180) & (frame[..., 1] > 180) & (frame[..., 2] < 110)


def fire_pixels(frame):
    """(red, orange to yellow) pixels in the centre, where the fire burns."""
    centre = frame[SCREEN_H // 2:SCREEN_H - 64, SCREEN_W // 2 - 160:SCREEN_W // 2 + 160]
    red = (centre[..., 0] > 120) & (centre[..., 1] < 90) & (centre[..., 2] < 70)
    orange_to_yellow = (centre[..., 0] > 150) & (centre[..., 1] >= 110) & (centre[..., 2] < 90)
    return int(red.sum()), int(orange_to_yellow.sum())


def fire_has_risen(pixels):
    return pixels[0] > 500 and pixels[1] > 500


def yellow_per_cell(frame):
    """Yellow pixels in each teletype cell: {(column, row): count}."""
    yellow = yellow_mask(frame)
    return {(column, row): int(yellow[row * CELL_H:(row + 1) * CELL_H,
                                      column * CELL_W:(column + 1) * CELL_W].sum())
            for row in range(ROWS) for column in range(COLUMNS)}


def text_faults(seen, text, glyphs):
    """(missing, stray): glyphs of the text not drawn in their cells, and yellow in the empty
    margin cells."""
    cells, cursor = teletype_cells(text)
    scale = (CELL_W // 16) * (CELL_H // 32)  # screen pixels per texel
    missing, stray = [], []
    for (column, row), count in seen.items():
        if (column, row) == cursor:
            continue  # block or blank, as the blink stood when the text last changed
        ch = cells.get((column, row), " ")
        if ch != " " and count < glyphs[ch] * scale // 2:
            missing.append(f"{ch!r}@{column},{row}:{count}")
        if ch == " " and column in FIRE_FREE_COLUMNS and count > 20:
            stray.append(f"{column},{row}:{count}")
    return missing, stray


def check_screen(args, env, entered, t, glyphs):
    """The screen from t s after Enter on: the fire has risen in the centre, and it shows the
    credits of some moment from t - 0.3 s on (the program's clock starts a little after Enter)
    in their cells. Screenshots are taken until both hold in one, for up to SETTLE_SECONDS."""
    label = f"{t:g} s"
    path = os.path.join(args.out, f"shot-{t:02g}s.png")
    moments = [t - 0.3 + k / 32 for k in range(int((SETTLE_SECONDS + 1.3) * 32))]
    texts = credits(args.probe, moments)["at"]
    wait_until(entered + t)
    deadline = time.monotonic() + SETTLE_SECONDS
    looks = 0
    while True:
        frame = screenshot(env, path)
        looks += 1
        elapsed = time.monotonic() - entered
        pixels = fire_pixels(frame)
        seen = yellow_per_cell(frame)
        # The latest text the frame can show first; texts repeat from moment to moment.
        due = [text for moment, text in zip(moments, texts) if moment <= elapsed] or texts[:1]
        candidates = list(dict.fromkeys(reversed(due)))
        shown = next((text for text in candidates if text_faults(seen, text, glyphs) == ([], [])),
                     None)
        if (fire_has_risen(pixels) and shown is not None) or time.monotonic() > deadline:
            break
    print(f"      {label}: screenshot after {elapsed:.2f} s, look {looks}", flush=True)
    check(fire_has_risen(pixels), f"{label}: red and yellow fire in the centre ({pixels[0]} red, "
          f"{pixels[1]} orange to yellow pixels)")
    text = shown if shown is not None else candidates[0]
    missing, stray = text_faults(seen, text, glyphs)
    lines = text.split("\n")[-ROWS:]
    check(not missing, f"{label}: glyphs where the text should be {lines} {missing}")
    check(not stray, f"{label}: nothing typed in the empty margin cells {stray}")


# ---------------------------------------------------------------------------------------------
# What the speakers should have played


def render_music(args, seconds, ring):
    """The module alone, as kss-render mixes it: through a ring of the show's buffer length
    (ring bytes), or with none (which echoes nothing)."""
    path = os.path.join(args.out, f"music-{ring or 'without-ring'}.wav")
    command = [args.render, os.path.join(args.files, "DTCHIP02.IT"), path,
               "--seconds", f"{seconds:g}"] + (["--ring", str(ring)] if ring else [])
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return sound.read_wav(path)


def hearing_offset(onsets, expected, around, reach):
    """How much later than in effect time the characters were heard: where the beeps line up
    best with them, within reach of around (seconds); of equal fits, the nearest to around.
    The mixer works ahead in parts, so a beep is heard up to a part late."""
    best = (-np.inf, 0.0)
    for offset in np.arange(around - reach, around + reach, 0.005):
        misses = np.abs(np.subtract.outer(onsets - offset, expected)).min(axis=1)
        fit = float(np.exp(-(misses / 0.05) ** 2).sum()) - 1e-3 * abs(offset - around)
        best = max(best, (fit, float(offset)))
    return best[1]


def message_offsets(onsets, messages):
    """How much later than in effect time each message's typing was heard. The disk driver
    that records the sound sleeps after each buffer, so on a busy machine its capture falls
    behind real time and later messages are heard ever earlier against effect time: each
    message is lined up on its own, near the one before it (the drift between two messages is
    a fraction of a second, the gap between them a second and a half, so a message is never
    lined up with its neighbour's beeps)."""
    offsets = []
    around, reach = 0.5, 1.0  # the first message: within a second of the mixer's lead
    for start, text in messages:
        # Character k (1-based) of a message appears, and beeps, k/8 s after the message starts.
        expected = np.array([start + k * 0.125 for k in range(1, len(text) + 1)])
        offset = hearing_offset(onsets, expected, around, reach) if len(onsets) else 0.0
        offsets.append(offset)
        around, reach = offset, 0.5
    return offsets


def check_sound(args, path, timeline, effect_seconds):
    """Music, and the typing's beeps, as the capture has them (sound_vs_music.py):
    from its first sound on, the recording is the music as kss-render mixes it alone, sample
    for sample, plus one beep for each typed character. So show - music is silent between the
    messages, below 900 Hz it stays 20 dB under the music, in the beep's band at or below
    -30 dBFS, and each message beeps once per character. Times below are the capture's own,
    from the music's start."""
    show = np.fromfile(path, dtype="<i2")
    show = show[:len(show) // 2 * 2].reshape(-1, 2).astype(np.float64)
    seconds = len(show) / AUDIO_RATE
    check(seconds > effect_seconds - 1, f"sound captured for {seconds:.1f} s")
    sounding = np.flatnonzero(np.abs(show).max(axis=1) > 0)
    if not check(len(sounding) > 0, "the recording holds sound"):
        return
    # From the music's start to a second before Escape, after which the sound is stopped.
    show = show[sounding[0]:max(len(show) - AUDIO_RATE, sounding[0])]
    length = int(len(show) / AUDIO_RATE * 10) / 10  # whole tenths of a second
    music = render_music(args, length, SOUND_RING_BYTES)
    unechoed = render_music(args, length, 0)
    frames = min(len(show), len(music), len(unechoed))
    show, music, unechoed = show[:frames], music[:frames], unechoed[:frames]
    residual = show - music

    messages = [(start, text) for start, text in timeline if start + len(text) / 8 < effect_seconds]
    energy, times = sound.beep_envelope(sound.without_echo(residual, music, unechoed))
    onsets, _ = sound.beep_onsets(energy, times)
    offsets = message_offsets(onsets, messages)
    # A beep is mixed in the first part the mixer renders after its character was typed, and
    # the parts run ahead of the clock by up to a buffer: heard times scatter by a few tenths
    # of a second, less than the second and a half between two messages.
    typing = [(start + offset - 0.5, start + offset + len(text) / 8 + 0.5)
              for (start, text), offset in zip(messages, offsets)]
    counts = [int(((onsets >= a) & (onsets <= b)).sum()) for a, b in typing]
    lengths = [len(text) for _, text in messages]
    inside = np.zeros(len(onsets), bool)
    for a, b in typing:
        inside |= (onsets >= a) & (onsets <= b)
    between = int((~inside).sum())
    if between:
        print(f"      beeps heard between the messages at {np.round(onsets[~inside], 2).tolist()}")
    print(f"      beeps heard per message {counts}, characters {lengths}; heard "
          f"{', '.join(f'{o:+.2f}' for o in offsets)} s against effect time")
    # Characters typed in one frame beep together and are heard as one onset: on a machine
    # that draws fewer frames a second than the credits type characters, fewer onsets than
    # characters are heard; never more (the capture's test, on frame time, counts them exactly).
    check(between == 0 and all(0.7 * n <= c <= n for c, n in zip(counts, lengths)),
          "a beep per typed character, none between")

    quiet = np.ones(frames, bool)
    for begin, end in typing:
        # The echo repeats a beep one buffer later, and the last beep lasts 87 ms.
        quiet[max(int(begin * AUDIO_RATE), 0):int((end + 0.3) * AUDIO_RATE)] = 0
    # The music's filters keep their state while off, so one that comes on again long after
    # the typing may still carry a trace of the beeps that went through it: a few steps.
    differing = int((residual[quiet] != 0).any(axis=1).sum())
    largest = float(np.abs(residual[quiet]).max()) if quiet.any() else 0.0
    check(largest <= 16, f"between the messages the music sounds as rendered alone: "
                         f"{differing} frames differ, by at most {largest:.0f}")
    low, beep = sound.compare_windows(show, music)
    print(f"      show - music: below 900 Hz at most {low.max():.1f} dB against the music, "
          f"1200-1450 Hz at most {beep.max():.1f} dBFS")
    check(low.max() <= -20, "the music keeps every note while the credits type")
    check(beep.max() <= -30, "the beep band stays at one beep")
    # Music between the messages, where no beep sounds, placed by the message before it.
    for begin, end in [(0.5, 1.9), (13.0, 16.5), (28.0, 29.5)]:
        if end > effect_seconds:
            continue
        offset = offsets[max(0, sum(1 for start, _ in messages if start < begin) - 1)]
        part = show[max(0, int((begin + offset) * AUDIO_RATE)):int((end + offset) * AUDIO_RATE)]
        rms = float(np.sqrt((part ** 2).mean()))
        check(rms > 300, f"music between the messages, {begin}-{end} s: rms {rms:.0f}")


# ---------------------------------------------------------------------------------------------
# Scenarios


def environment(server, out, audio_file):
    env = server.env()
    env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio_file,
               XDG_STATE_HOME=os.path.join(out, "state"), EMBERBOX_MESSAGES="stderr")
    return env


class DisplayLost(Exception):
    """The program could not reach the X server at all: a fault of the test's machine."""


# What the program says when it could not connect: the dialog's display, or the engine's
# (which then lists no display modes).
DISPLAY_LOST = ("Could not open a display", "Could not find a K3D display mode")


def give_up_if_display_lost(program):
    program.kill()
    if any(text in program.stderr() for text in DISPLAY_LOST):
        raise DisplayLost(program.stderr().strip())


def start_show(args, env, prefix=""):
    """The program with its setup dialog open."""
    program = start_program(args, env, prefix)
    dialog = on(env).wait_for_class("emberbox")
    if dialog is None:
        hidden = on(env).windows_of_class("emberbox", visible=False)
        running = program.process.poll() is None
        give_up_if_display_lost(program)
        print(f"      no visible dialog; the program {'runs' if running else 'has ended'}, "
              f"unmapped windows {sorted(hidden)}, its standard error: "
              f"{program.stderr().strip()!r}", flush=True)
    check(dialog is not None, "the setup dialog opens")
    return program, dialog


def start_with_defaults(args, env, prefix=""):
    """The program past its setup dialog with the default choices (Return), or None when the
    dialog did not open."""
    program, dialog = start_show(args, env, prefix)
    if dialog is None:
        return None
    time.sleep(0.3)
    on(env).press(dialog, "Return")
    return program


def press_enter_and_find_window(program, env, dialog):
    time.sleep(0.3)  # the dialog takes its focus once it is drawn
    on(env).press(dialog, "Return")
    entered = time.monotonic()
    window = on(env).wait_for_class("emberbox", excluding=[dialog], timeout=5)
    # A dialog still open after that did not get the key (on a busy machine it may not have
    # taken its focus yet): it is pressed again; the render window may also just be slow.
    for _ in range(3):
        if window is not None:
            break
        if dialog in on(env).windows_of_class("emberbox"):
            on(env).press(dialog, "Return")
            entered = time.monotonic()
        window = on(env).wait_for_class("emberbox", excluding=[dialog], timeout=5)
    if window is None:
        give_up_if_display_lost(program)
    check(window is not None, "Enter starts the show: the render window appears")
    return entered, window


def end_and_time(program, env, window, how):
    before = time.monotonic()
    if how == "Escape":
        on(env).press(window, "Escape")
    else:
        on(env).request_close(window)
    ended = program.wait(10)
    took = time.monotonic() - before
    check(ended and program.status == 0 and took < MAX_EXIT_SECONDS,
          f"{how} ends the program with exit code {program.status} in {took:.2f} s")
    errors = [l for l in program.stderr().splitlines() if l.startswith(ERROR_CAPTION)]
    check(not errors, f"no error message {errors}")


def wait_until(moment):
    delay = moment - time.monotonic()
    if delay > 0:
        time.sleep(delay)


def run_show(args, env, shots, end_at, how):
    program, dialog = start_show(args, env)
    if dialog is None:
        return
    entered, window = press_enter_and_find_window(program, env, dialog)
    if window is None:
        program.kill()
        return
    data = credits(args.probe, [])
    glyphs = glyph_sizes(args.files)
    for t in shots:
        check_screen(args, env, entered, t, glyphs)
    wait_until(entered + end_at)
    end_and_time(program, env, window, how)
    if program.peak_kib:
        print(f"      peak memory of the {end_at:g} s run: {program.peak_kib / 1024:.1f} MiB")
    return data


def scenario_show(args, server):
    audio = os.path.join(args.out, "sound.raw")
    env = environment(server, args.out, audio)
    data = run_show(args, env, shots=[1, 4, 13, 47], end_at=60, how="Escape")
    if data:
        check_sound(args, audio, data["messages"], effect_seconds=59)


def scenario_close(args, server):
    env = environment(server, args.out, os.path.join(args.out, "sound.raw"))
    run_show(args, env, shots=[1], end_at=3, how="close request")


def scenario_no_sound(args, server):
    audio = os.path.join(args.out, "sound.raw")
    env = environment(server, args.out, audio)
    program, dialog = start_show(args, env)
    if dialog is None:
        return
    time.sleep(0.3)
    # "No Sound" is the first row of the sound device list, at (5, 115) in dialog units of a
    # 290 x 185 dialog.
    width, height = on(env).window_size(dialog)
    on(env).click(dialog, round(25 * width / 290), round(119 * height / 185))
    time.sleep(0.2)
    on(env).press(dialog, "Return")
    entered = time.monotonic()
    window = on(env).wait_for_class("emberbox", excluding=[dialog])
    if window is None:
        give_up_if_display_lost(program)
    if not check(window is not None, "Enter starts the show: the render window appears"):
        return
    check_screen(args, env, entered, 4, glyph_sizes(args.files))
    end_and_time(program, env, window, "Escape")
    check(not os.path.exists(audio) or os.path.getsize(audio) == 0,
          "no sound device was opened")


def expect_fatal(program, text, timeout):
    ended = program.wait(timeout)
    if ended:
        give_up_if_display_lost(program)
    errors = [l for l in program.stderr().splitlines() if l.startswith(ERROR_CAPTION)]
    check(ended and program.status == 1, f"the program ends with exit code {program.status}")
    check(errors == [f"{ERROR_CAPTION}: {text}"], f"the message is {errors}")


def scenario_engine_failure(args, server):
    env = environment(server, args.out, os.path.join(args.out, "sound.raw"))
    program = start_with_defaults(args, env)
    if program is None:
        return
    # The window thread gives up without answering; Init waits out its 10 s.
    expect_fatal(program, "Could not initialise K3D instance", timeout=20)
    program.kill()


def scenario_sound_failure(args, server):
    unwritable = os.path.join(args.out, "no-such-folder", "sound.raw")
    # With the text on standard error: the message and the exit code.
    env = environment(server, args.out, unwritable)
    program = start_with_defaults(args, env)
    if program is None:
        return
    expect_fatal(program, "Could not initialise KSS", timeout=20)
    program.kill()
    # With the real message boxes: the sound system's warning first, then the error, which
    # shows only once the engine is gone; Enter on each box closes it.
    env.pop("EMBERBOX_MESSAGES")
    program = start_with_defaults(args, env, "boxes-")
    if program is None:
        return
    warning = on(env).wait_for_named("Korvo Sound System")
    if not check(warning is not None, "the sound system's warning box shows"):
        program.kill()
        return
    on(env).press(warning, "Return")
    box = on(env).wait_for_named(ERROR_CAPTION)
    if not check(box is not None, f"then a message box captioned \"{ERROR_CAPTION}\""):
        program.kill()
        return
    others = sorted(name for window, name in on(env).named_windows().items() if window != box)
    check(not others, f"the render window is gone while the box shows {others}")
    screenshot(env, os.path.join(args.out, "message-box.png"))
    on(env).press(box, "Return")
    ended = program.wait(5)
    check(ended and program.status == 1, f"closing the box ends with exit code {program.status}")
    program.kill()


SCENARIOS = {
    "show": scenario_show,
    "close": scenario_close,
    "no-sound": scenario_no_sound,
    "engine-failure": scenario_engine_failure,
    "sound-failure": scenario_sound_failure,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--render", required=True)
    args = parser.parse_args()
    for name in ("exe", "probe", "files", "out", "render"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    os.makedirs(args.out, exist_ok=True)
    for name in os.listdir(args.out):
        path = os.path.join(args.out, name)
        if os.path.isfile(path):
            os.remove(path)
    # Now and then a connection to a freshly started Xvfb is refused while other X servers
    # start and stop beside it; such a run says nothing about the program and is made again,
    # once, on a server of its own.
    for attempt in (1, 2):
        without_gl = ["-extension", "GLX"] if args.scenario == "engine-failure" else []
        server = xharness.XServer(os.path.join(args.out, "xvfb.log"), f"{SCREEN_W}x{SCREEN_H}",
                                  without_gl)
        try:
            SCENARIOS[args.scenario](args, server)
            break
        except DisplayLost as lost:
            print(f"      the X server refused the program ({lost}); attempt {attempt}")
            if attempt == 2:
                failures.append("the program could not reach the X server")
        finally:
            server.say_if_gone()
            server.stop()
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
