#!/usr/bin/env python3
"""How far pdftotext of Laserfold's PDF reads the words `foliotool text` reads, over the shared
corpus: per page, the longest common subsequence of the two word lists against the longer list;
summed over pages and files as words agreeing / words total.

    bench/pdftext_agreement.py [BUILD_DIR] [CORPUS_DIR]
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
CORPUS = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "..", "shared", "corpus")


def common(a, b):
    row = [0] * (len(b) + 1)
    for x in a:
        nxt = [0] * (len(b) + 1)
        for j, y in enumerate(b):
            nxt[j + 1] = row[j] + 1 if x == y else max(row[j + 1], nxt[j])
        row = nxt
    return row[-1]


def pages(text):
    parts = text.split("\f")
    if parts and not parts[-1].strip():
        parts.pop()
    return [p.split() for p in parts]


def main():
    laserfold = os.path.join(BUILD, "laserfold", "laserfold")
    foliotool = os.path.join(BUILD, "tools", "foliotool")
    agree_all = total_all = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(f for f in os.listdir(CORPUS) if f.endswith(".pcl")):
            pcl = os.path.join(CORPUS, name)
            pdf = os.path.join(tmp, name + ".pdf")
            subprocess.run([laserfold, pcl, pdf], check=True, capture_output=True)
            ours = subprocess.run([foliotool, "text", pcl], check=True, capture_output=True).stdout
            theirs = subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True).stdout
            ours, theirs = pages(ours.decode("utf-8")), pages(theirs.decode("utf-8"))
            agree = total = 0
            for i in range(max(len(ours), len(theirs))):
                a = ours[i] if i < len(ours) else []
                b = theirs[i] if i < len(theirs) else []
                agree += common(a, b)
                total += max(len(a), len(b))
            agree_all += agree
            total_all += total
            share = f"{agree / total:.3f}" if total else "no text"
            print(f"{name:26} {agree:6} / {total:6}  {share}")
    print(f"{'all':26} {agree_all:6} / {total_all:6}  {agree_all / max(total_all, 1):.3f}")


if __name__ == "__main__":
    main()
