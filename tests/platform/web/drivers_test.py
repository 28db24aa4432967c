#!/usr/bin/python3
"""The two browser drivers agree: the same expression gives the same Python value in Chromium
(devtools.py) and in Firefox (bidi.py), a page's exception is an error in both, and the keys,
clicks and taps the scenarios send arrive as the same DOM events (the page reads key, code and
keyCode); a console.warn is a warning in both.

Usage: drivers_test.py --out DIR
"""

import argparse
import json
import math
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "effect", "show"))
import bidi  # noqa: E402
import devtools  # noqa: E402
from show_e2e import check, failures  # noqa: E402

VALUES = [  # expression, the value expected
    ("undefined", None),
    ("null", None),
    ("[1, -2.5, 'ü€', true, null]", [1, -2.5, "ü€", True, None]),
    ("({a: {b: [1, {c: 'd'}]}, 'e f': 0})", {"a": {"b": [1, {"c": "d"}]}, "e f": 0}),
    ("-Infinity", -math.inf),
    ("2n ** 70n", 2 ** 70),
    ("[2 ** 53, 0.5]", [2 ** 53, 0.5]),
    ("Promise.resolve(7).then(x => x * 6)", 42),
    ("new Promise(done => setTimeout(() => done('late'), 200))", "late"),
    ("'x'.repeat(100000).length", 100000),
]

# The page: every key-down and click it gets, as the page's own code reads them.
PAGE = ("data:text/html,<body style='margin:0'><div id=target style='position:absolute;"
        "left:300px;top:200px;width:100px;height:50px'></div><script>window.seen = [];"
        "document.addEventListener('keydown', e => seen.push([e.key, e.code, e.keyCode]));"
        "document.addEventListener('click', e => seen.push(['click', e.target.id, e.clientX,"
        " e.clientY]));document.addEventListener('pointerup', e => e.pointerType === 'touch' &&"
        " seen.push(['touch', e.target.id, e.clientX, e.clientY]));</script>")
KEYS = [  # key, code, keyCode: as a viewer's keyboard gives them
    ("Escape", "Escape", 27), ("Enter", "Enter", 13), ("ArrowLeft", "ArrowLeft", 37),
    ("F1", "F1", 112), ("a", "KeyA", 65), (" ", "Space", 32),
]


def check_driver(name, browser):
    for expression, expected in VALUES:
        got = browser.evaluate(expression)
        check(json.dumps(got) == json.dumps(expected), f"{name}: {expression} gives {got!r:.80}")
    nan = browser.evaluate("NaN")
    check(isinstance(nan, float) and math.isnan(nan), f"{name}: NaN gives {nan!r}")
    try:
        browser.evaluate("(() => { throw new Error('thrown on purpose'); })()")
        check(False, f"{name}: a page's exception is an error")
    except RuntimeError as error:
        check("thrown on purpose" in str(error), f"{name}: a page's exception is an error")

    browser.navigate(PAGE)
    browser.wait_for("!!window.seen", 10)
    # The tap first: after F1, which headless Chromium takes for itself, it takes no touch.
    browser.tap(320, 230)
    seen = browser.evaluate("seen.splice(0)")
    check(seen == [["touch", "target", 320, 230], ["click", "target", 320, 230]],
          f"{name}: a tap arrives as a touch's pointer events and a click {seen}")
    for key, code, key_code in KEYS:
        browser.press(key, code, key_code)
    browser.click(310, 210)
    browser.click_on("#target")
    seen = browser.evaluate("seen")
    check(seen == [list(k) for k in KEYS] + [["click", "target", 310, 210],
                                             ["click", "target", 350, 225]],
          f"{name}: keys and clicks arrive as the page's events {seen}")

    browser.evaluate("console.warn('warned on purpose')")
    browser.evaluate("0")  # what the page printed meanwhile comes in before the answer
    check("warned on purpose" in browser.warnings(), f"{name}: a console.warn is a warning")
    check(browser.wait_for("window.nothing.here", 0.3) is False,
          f"{name}: an expression that throws is waited for as false")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, driver, executable in (("chromium", devtools, "chromium"),
                                     ("firefox", bidi, "firefox-esr")):
        browser = driver.Browser(shutil.which(executable) or f"/usr/bin/{executable}", 800, 600,
                                 log_path=os.path.join(args.out, f"{name}-browser.log"))
        try:
            check_driver(name, browser)
        finally:
            browser.close()
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
