#!/usr/bin/env python3
"""The gestalt scores of the name search against difflib.SequenceMatcher.

Usage: catalogue_find_scores_check.py SCORES_PROGRAM

Hand-picked pairs (the folded names of the search, names around the 200
characters from which difflib treats popular characters as junk, characters
seen just up to and just over the popular limit, texts beyond ASCII) and
seeded random ones; every score must equal difflib's ratio() bit for bit.
"""

import difflib
import random
import subprocess
import sys


def popular_case(length, char, times):
    """A text of `length` code points holding `char` exactly `times` times,
    every other code point at most twice."""
    others = [chr(0x100 + i // 2) for i in range(length - times)]
    text = others + [char] * times
    random.Random(length * 1000 + times).shuffle(text)
    return "".join(text)


def pairs():
    out = [
        ("", ""), ("a", ""), ("", "a"), ("abcd", "bcde"), ("ab", "ba"),
        ("szkic polowy", "szkic polowy 12"), ("mapa porownania", "mapa porownania 2024 05 01"),
        ("szkic polowy przegladowy graniczny egib", "szkic polowy 12"),
        ("zazolc gesla jazn", "zazolc gesla jazn kopia"), ("żab", "żbb"), ("ß字ж", "жß字ß"),
    ]
    # Names of 199, 200 and 201 characters: below, at and above the limit.
    for length in (199, 200, 201):
        base = ("szkic polowy " * 20)[:length]
        out.append(("szkic polowy", base))
        out.append((base[:50], base))
        out.append(("b" + "a" * 10, "a" * length))
        out.append(("x" + base[:30], base))
        for times in (2, 3, 4):
            text = popular_case(length, "Z", times)
            out.append(("Z" + text[:40] + "Z", text))
    for length in (299, 300, 301, 399, 400, 401):
        for times in (3, 4, 5):
            text = popular_case(length, "q", times)
            out.append((text[length // 3:length // 3 + 60] + "qq", text))
    rng = random.Random(62)
    alphabets = ["ab ", "abcdefgh 0123", "szkicpolowymaprn ", "ąężźłó字ж ab"]
    for _ in range(600):
        alphabet = rng.choice(alphabets)
        la = rng.choice([0, 1, 3, 10, 30, 80, 150, 210])
        lb = rng.choice([0, 1, 5, 20, 60, 150, 199, 200, 201, 260, 450])
        a = "".join(rng.choice(alphabet) for _ in range(la))
        b = "".join(rng.choice(alphabet) for _ in range(lb))
        out.append((a, b))
        if lb and la:
            # A copy of a slice of the second text inside the first.
            start = rng.randrange(lb)
            out.append((a[: la // 2] + b[start:start + 40] + a[la // 2:], b))
    return out


def main():
    program = sys.argv[1]
    cases = pairs()
    for a, b in cases:
        assert "\t" not in a + b and "\n" not in a + b
    data = "".join(a + "\t" + b + "\n" for a, b in cases).encode("utf-8")
    run = subprocess.run([program], input=data, capture_output=True, check=True)
    scores = run.stdout.decode("ascii").split()
    if len(scores) != len(cases):
        print(f"{len(scores)} wynikow dla {len(cases)} par", file=sys.stderr)
        return 1
    wrong = 0
    at_200 = 0
    for (a, b), text in zip(cases, scores):
        expected = difflib.SequenceMatcher(None, a, b).ratio()
        if len(b) >= 200 and difflib.SequenceMatcher(None, a, b, autojunk=False).ratio() != expected:
            at_200 += 1
        if float(text) != expected:
            wrong += 1
            if wrong <= 10:
                print(f"rozne: len(A)={len(a)} len(F)={len(b)}: {text} != {expected!r}\n  A={a!r}\n  F={b!r}",
                      file=sys.stderr)
    print(f"par: {len(cases)}, roznych: {wrong}, par, w ktorych liczy sie pomijanie czestych znakow: {at_200}")
    # The popular-character rule must have mattered, or the test shows nothing about it.
    if at_200 < 10:
        print("za malo par, w ktorych pomijanie czestych znakow zmienia wynik", file=sys.stderr)
        return 1
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
