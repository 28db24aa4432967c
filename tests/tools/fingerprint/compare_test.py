"""tools/fingerprint-compare over fingerprints made up for the case, and over the real program.

Usage: compare_test.py FINGERPRINT_COMPARE EMBERBOX_FINGERPRINT WORK_DIR
"""
import os
import subprocess
import sys

compare, program, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)
failures = []

BASE = "case-table 0123456789abcdef\nfire-step-0001 fedcba9876543210\nfont-strip 00000000000000ff\n"

# name, the second fingerprint's text, exit code, words one line of the output must hold
CASES = [
    ("identical, one with CRLF line ends", BASE.replace("\n", "\r\n"), 0,
     ["identical (3 lines)"]),
    ("a line differs", BASE.replace("fedcba9876543210", "fedcba9876543211"), 1,
     ["fire-step-0001", "fedcba9876543210", "fedcba9876543211", "DIFFERS"]),
    ("a line is missing", BASE.replace("font-strip 00000000000000ff\n", ""), 1,
     ["font-strip", "00000000000000ff", "-", "DIFFERS"]),
    ("a line more", BASE + "teletype-message-1 1111111111111111\n", 1,
     ["teletype-message-1", "-", "1111111111111111", "DIFFERS"]),
    ("a line of no known form", BASE + "Segmentation fault\n", 1,
     ["no known form", "Segmentation fault"]),
    ("a line twice", BASE + "font-strip 00000000000000ff\n", 1, ["no known form", "font-strip"]),
    ("nothing at all", "", 2, ["no fingerprint lines from b"]),
]


def run(*inputs):
    result = subprocess.run([compare, "--differences", *inputs], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def expect(name, code, output, want_code, want_words):
    found = any(all(word in line.split() or word in line for word in want_words)
                for line in output.splitlines())
    if code != want_code or not found:
        failures.append(f"{name}: exit code {code} (wanted {want_code}), output:\n{output}")


with open(f"{work}/a.txt", "w") as f:
    f.write(BASE)
for name, text, want_code, want_text in CASES:
    with open(f"{work}/b.txt", "w", newline="") as f:
        f.write(text)
    expect(name, *run(f"a={work}/a.txt", f"b={work}/b.txt"), want_code, want_text)

# A build that fails is no fingerprint, even where the other is missing too.
failing = f"{work}/failing"
with open(failing, "w") as f:
    f.write("#!/bin/sh\necho 'case-table 0123456789abcdef'\nexit 3\n")
os.chmod(failing, 0o755)
expect("a program that fails", *run(f"a={work}/a.txt", f"b={failing}"), 2, ["ended with code 3"])
expect("a file that is not there", *run(f"a={work}/a.txt", f"b={work}/none.txt"), 2,
       ["b: no", "none.txt"])

# The program itself: every piece, the same hashes on a second run.
code, output = run(f"first={program}", f"second={program}")
expect("the program twice", code, output, 0, ["identical (1015 lines)"])

for failure in failures:
    print(f"FAIL: {failure}")
print(f"{len(CASES) + 3 - len(failures)} of {len(CASES) + 3} cases passed")
sys.exit(1 if failures else 0)
