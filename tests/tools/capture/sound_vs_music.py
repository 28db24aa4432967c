#!/usr/bin/python3
"""The show's sound as a viewer hears it, against the music alone.

Captures the show (emberbox-capture, default settings) and renders the module alone through a
ring as long as the show's sound buffer (kss-render --ring), then compares the two in 0.5 s
windows. Outside the typing the capture equals the music sample for sample, so what the show
adds is show - music:

  - below 900 Hz the show must keep the music's notes: the residual stays at least 20 dB under
    the music in every window (a beep that took a voice the music needed leaves a hole there);
  - in the beep's band (1200-1450 Hz) the residual stays at or below -30 dBFS in every window,
    and no beep peaks much higher than the very first one: one beep, never several at once;
  - each message beeps as often as it has characters (onsets of the residual's beep band, the
    music's echo of the beeps taken out with the help of the music rendered without the ring);
  - the capture never reaches full scale, peaks at or below -1 dBTP and its integrated loudness
    lies within -18..-12 LUFS (ffmpeg's ebur128 filter, when ffmpeg is there).

Prints the figures; with --check, fails (exit code 1) when one of them is out of bounds.

Usage: sound_vs_music.py --capture EMBERBOX_CAPTURE --render KSS_RENDER --probe CREDITS_PROBE
                         --module DTCHIP02.IT --out DIR [--seconds S] [--check]
"""

import argparse
import json
import os
import re
import shutil
import shutil
import subprocess
import sys
import wave

import numpy as np

RATE = 44100
RING_BYTES = 35280  # the capture's default sound buffer, 200 ms of 16-bit stereo
RING_FRAMES = RING_BYTES // 4
WINDOW = RATE // 2
LOW_BAND = (0.0, 900.0)
BEEP_BAND = (1200.0, 1450.0)
FULL_SCALE = 32768.0
ENVELOPE_FRAME, ENVELOPE_HOP = 512, 110  # 12 ms frames every 2.5 ms

LIMITS = {
    "low band residual, dB under the music": -20.0,
    "beep band residual, dBFS": -30.0,
    "true peak, dBTP": -1.0,
    "loudness, LUFS": (-18.0, -12.0),
    "beep peaks above the first beep, dB": 4.5,
}

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)


def read_wav(path):
    with wave.open(path, "rb") as wav:
        if (wav.getnchannels(), wav.getsampwidth(), wav.getframerate()) != (2, 2, RATE):
            raise SystemExit(f"{path}: not 16-bit stereo at {RATE} Hz")
        frames = wav.readframes(wav.getnframes())
    return np.frombuffer(frames, dtype="<i2").reshape(-1, 2).astype(np.float64)


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{command[0]} failed ({done.returncode}):\n{done.stdout}")
    return done.stdout


def band_energy(windows, band):
    """Energy of each window (rows: windows, last axis: samples) between band's edges in Hz."""
    spectra = np.fft.rfft(windows, axis=-1)
    frequencies = np.fft.rfftfreq(windows.shape[-1], 1 / RATE)
    inside = (frequencies >= band[0]) & (frequencies < band[1])
    # Parseval over the one-sided spectrum: every bin but the first stands for two.
    weights = np.where(frequencies > 0, 2.0, 1.0)[inside]
    return (np.abs(spectra[..., inside]) ** 2 * weights).sum(axis=-1) / windows.shape[-1]


def decibels(value):
    return 10 * np.log10(np.maximum(value, 1e-12))


def windowed(samples, size, hop):
    count = (len(samples) - size) // hop + 1
    return np.lib.stride_tricks.sliding_window_view(samples, size, axis=0)[::hop][:count]


def compare_windows(show, music):
    """Per 0.5 s window: the low band's residual against the music, in dB, and the beep band's
    residual in dBFS (the louder channel's)."""
    count = len(show) // WINDOW
    cut = count * WINDOW
    residual = (show[:cut] - music[:cut]).T.reshape(2, count, WINDOW)
    tune = music[:cut].T.reshape(2, count, WINDOW)
    low_residual = band_energy(residual, LOW_BAND).sum(axis=0)
    low = decibels(low_residual) - decibels(band_energy(tune, LOW_BAND).sum(axis=0))
    low[low_residual == 0] = -np.inf  # nothing differs, not even where the music is silent
    beep_rms = np.sqrt(band_energy(residual, BEEP_BAND) / WINDOW).max(axis=0)
    beep = 20 * np.log10(np.maximum(beep_rms, 1e-6) / FULL_SCALE)
    return low, beep


def beep_envelope(residual):
    """Beep-band energy of the residual in short frames, and the frames' centre times."""
    mono = residual.sum(axis=1)
    frames = windowed(mono, ENVELOPE_FRAME, ENVELOPE_HOP)
    energy = band_energy(frames * np.hanning(ENVELOPE_FRAME), BEEP_BAND)
    times = (np.arange(len(frames)) * ENVELOPE_HOP + ENVELOPE_FRAME / 2) / RATE
    return energy, times


ECHO_BLOCK = RATE // 100  # 10 ms


def without_echo(residual, music, unechoed):
    """The residual with the music's feedback echo taken out again. While the echo is on, the
    output adds half of what it wrote one sound buffer earlier, so the echo of the beeps fills
    the gaps between them. The echo is on where the music through the ring differs from the
    music rendered without one (which echoes nothing); there half of the residual one buffer
    back is subtracted."""
    dry = residual.copy()
    blocks = len(residual) // ECHO_BLOCK
    differs = np.abs(music - unechoed).max(axis=1)[:blocks * ECHO_BLOCK]
    echoing = differs.reshape(blocks, ECHO_BLOCK).max(axis=1) > 0
    for block in np.flatnonzero(echoing):
        start = block * ECHO_BLOCK
        if start >= RING_FRAMES:
            dry[start:start + ECHO_BLOCK] -= residual[start - RING_FRAMES:
                                                      start - RING_FRAMES + ECHO_BLOCK] / 2
    return dry


def beep_onsets(energy, times):
    """Where the envelope rises through a fifth of the typical beep's peak, and each beep's
    peak. The music's filters turn some beeps down by a few dB; the gap between two beeps falls
    far below that line."""
    peaks = energy[1:-1][(energy[1:-1] >= energy[:-2]) & (energy[1:-1] > energy[2:])]
    typical = np.median(peaks[peaks > peaks.max() * 1e-3]) if len(peaks) else 0.0
    loud = energy > typical * 0.2
    starts = np.flatnonzero(loud[1:] & ~loud[:-1]) + 1
    ends = np.append(starts[1:], len(energy))
    onsets, heights = [], []
    for begin, end in zip(starts, ends):
        # A beep lasts 87 ms; a dip shorter than 20 ms inside one is not a new beep.
        if onsets and times[begin] - onsets[-1] < 0.06:
            continue
        onsets.append(times[begin])
        heights.append(energy[begin:min(end, begin + int(0.09 * RATE / ENVELOPE_HOP))].max())
    return np.array(onsets), np.array(heights)


def loudness(path):
    """Integrated loudness (LUFS) and true peak (dBTP) from ffmpeg's ebur128 filter."""
    report = run([shutil.which("ffmpeg"), "-hide_banner", "-nostats", "-i", path,
                  "-af", "ebur128=peak=true", "-f", "null", "-"])
    summary = report[report.rfind("Summary:"):]
    integrated = float(re.search(r"I:\s*(-?[\d.]+) LUFS", summary).group(1))
    peak = float(re.search(r"True peak:\s*Peak:\s*(-?[\d.]+|-inf) dBFS", summary).group(1))
    return integrated, peak


def main():
    parser = argparse.ArgumentParser()
    for name in ("capture", "render", "probe", "module", "out"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--seconds", type=float, default=13.0)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    seconds = f"{args.seconds:g}"
    shown = os.path.join(args.out, "show")
    music_path = os.path.join(args.out, "music.wav")
    unechoed_path = os.path.join(args.out, "music-without-ring.wav")
    # The capture writes only into a new or empty folder: this test's own, from its last run.
    shutil.rmtree(shown, ignore_errors=True)
    # Without a display and without ffmpeg the capture draws offscreen and makes no video.
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env["PATH"] = "/nonexistent"
    done = subprocess.run([args.capture, shown, "--seconds", seconds], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise SystemExit(f"emberbox-capture failed ({done.returncode}):\n{done.stdout}")
    run([args.render, args.module, music_path, "--seconds", seconds, "--ring", str(RING_BYTES)])
    run([args.render, args.module, unechoed_path, "--seconds", seconds])
    show_path = os.path.join(shown, "emberbox.wav")
    show, music, unechoed = read_wav(show_path), read_wav(music_path), read_wav(unechoed_path)
    check(len(show) == len(music), f"capture and music alike long ({len(show)}, {len(music)})")
    length = min(len(show), len(music), len(unechoed))
    show, music, unechoed = show[:length], music[:length], unechoed[:length]

    clipped = int((np.abs(show) >= 32767).sum())
    print(f"      samples at full scale: {clipped}; sample peak "
          f"{20 * np.log10(max(np.abs(show).max(), 1) / FULL_SCALE):.2f} dBFS")
    check(clipped == 0, "the show's sound never reaches full scale")

    low, beep = compare_windows(show, music)
    worst_low, worst_beep = int(np.argmax(low)), int(np.argmax(beep))
    print(f"      below 900 Hz, show - music: at most {low.max():.1f} dB against the music "
          f"(window at {worst_low * 0.5:g} s), median {np.median(low):.1f} dB")
    print(f"      1200-1450 Hz, show - music: at most {beep.max():.1f} dBFS "
          f"(window at {worst_beep * 0.5:g} s)")
    check(low.max() <= LIMITS["low band residual, dB under the music"],
          "the music keeps every note while the credits type")
    check(beep.max() <= LIMITS["beep band residual, dBFS"], "the beep band stays at one beep")

    messages = json.loads(run([args.probe]))["messages"]
    messages = [(start, text) for start, text in messages if start + len(text) / 8 < args.seconds]
    energy, times = beep_envelope(without_echo(show - music, music, unechoed))
    onsets, heights = beep_onsets(energy, times)
    counts = [int(((onsets > start) & (onsets < start + len(text) / 8 + 0.2)).sum())
              for start, text in messages]
    lengths = [len(text) for _, text in messages]
    print(f"      beeps per message {counts}, characters {lengths}; "
          f"{len(onsets) - sum(counts)} beeps between the messages")
    check(counts == lengths and len(onsets) == sum(counts), "one beep per typed character")
    # The first character of all is one beep whatever the teletype does: nothing was on the
    # screen before it. The intro's low-pass still turns it down by about 3 dB; two beeps
    # started together would be 6 dB above it.
    if len(heights):
        above = decibels(heights.max()) - decibels(heights[0])
        print(f"      the loudest beep is {above:.1f} dB above the first one")
        check(above <= LIMITS["beep peaks above the first beep, dB"], "never two beeps at once")

    if shutil.which("ffmpeg"):
        integrated, peak = loudness(show_path)
        print(f"      loudness {integrated:.1f} LUFS, true peak {peak:.1f} dBTP")
        low_lufs, high_lufs = LIMITS["loudness, LUFS"]
        check(peak <= LIMITS["true peak, dBTP"], "true peak at or below -1 dBTP")
        check(low_lufs <= integrated <= high_lufs, "loudness within -18..-12 LUFS")
    if args.check and failures:
        print(f"{len(failures)} checks failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
