#!/usr/bin/env python3
"""Peak resident memory and wall time of foliotool over package files of under 1 MB: the
package fuzz seeds, seeded mutations of them, and crafted packages whose items expand (deleted
forms that inflate, zip attachments, Sheaflet members that many pages share).

Usage: bench/package_rss.py [--build DIR] [--mutants N] [--keep DIR] [--limit-mb MB]

Runs `info`, `render --form` (each form, at most four) and `convert` to .qrb and .shf on every
input, each under /usr/bin/time, and prints the worst cases. Exits 1 when any run needed more
than --limit-mb (300 by default), ran past 30 s, or crashed.
"""
import argparse
import io
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import zlib

ESC = b"\x1b"
ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
MB = 1024 * 1024
ZEROS = bytes(MB)


def frame(macro_id, data):
    return (ESC + b"&f%dY" % macro_id + ESC + b"&f0X" + data + ESC + b"&f1X" + ESC + b"&f%dY" % macro_id
            + ESC + b"&f8X")


def zlib_of_zeros(megabytes):
    packer = zlib.compressobj(9)
    out = [packer.compress(ZEROS) for _ in range(megabytes)]
    out.append(packer.flush())
    return b"".join(out)


def zip_of_zeros(megabytes, entry="scan.pdf"):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        with archive.open(entry, "w") as member:
            for _ in range(megabytes):
                member.write(ZEROS)
    return buffer.getvalue()


def quirebook(forms):
    """forms: (name, format, deleted, [page bytes]) -> a Quirebook file."""
    xml = [b'<?xml version="1.0"?>\n<DocSet version="2.0"><WorksheetNumber>666</WorksheetNumber>']
    pcl = b""
    for name, fmt, deleted, pages in forms:
        xml.append(b'<Form borrowerNumber="1" deleted="%s"><Name>%s</Name><Format>%s</Format>'
                   % (b"Y" if deleted else b"N", name, fmt))
        for number, page in enumerate(pages, 1):
            xml.append(b'<Page pageNumber="%d" byteOffset="%d" expectedByteLength="%d"/>'
                       % (number, len(pcl), len(page)))
            pcl += page
        xml.append(b"</Form>")
    xml.append(b"</DocSet>")
    return ESC + b"E" + frame(10000, b"".join(xml)) + pcl + ESC + b"E"


def sheaflet(members, display_lines, package_id=b"777"):
    header = b"VERSION,2.0;PACKAGE.ID," + package_id + b";CANANNOTATE,Y:"
    members = members + [(package_id + b".DSP", b"PLANCODE;P\r\n" + b"".join(l + b"\r\n" for l in display_lines))]
    directory, data = [], b""
    for name, body in members:
        directory.append(b"PCL,%s,%d,%d" % (name, len(data) + 1, len(body)))
        data += body
    return header + b";".join(directory) + b":" + data


def display_line(ordinal, name, pages, templates=b""):
    fields = [b"%d" % ordinal, name, b"desc", b"1", b"1", b"%d" % pages, b"LTR", b"ANN", b"Y", b"Y", b"N", b"N",
              templates]
    return b"\xfd".join(fields)


def pcl_page(text):
    return (ESC + b"&l0O" + ESC + b"&l0L" + ESC + b"&l6D" + ESC + b"&l3E" + ESC + b"*p0Y" + ESC + b"*v0t0n0O"
            + ESC + b"&f10003Y" + ESC + b"&f0X" + ESC + b"&f1X" + ESC + b"*p300x400Y" + text + b"\x0c"
            + ESC + b"&f10003Y" + ESC + b"&f8X")


def crafted():
    """Packages that try to expand far beyond their size."""
    plain = (b"PLAIN.1", b"DEFAULT", False, [pcl_page(b"a plain page")])
    out = {
        "qrb_deleted_inflates_512mb.qrb": quirebook([plain, (b"GONE.2", b"DEFAULT", True, [zlib_of_zeros(512)])]),
        "qrb_zip_attachment_512mb.qrb": quirebook(
            [plain, (b"scan.zip", b"UNKNOWN", False, [frame(10002, zip_of_zeros(512))])]),
        # Items each under 64 MB, together above and just below 256 MB.
        "qrb_five_deleted_pages_300mb.qrb": quirebook(
            [plain, (b"GONE.3", b"DEFAULT", True, [zlib_of_zeros(60) for _ in range(5)])]),
        "qrb_four_deleted_pages_240mb.qrb": quirebook(
            [plain, (b"GONE.4", b"DEFAULT", True, [zlib_of_zeros(60) for _ in range(4)])]),
    }
    # One 200 KB template named by every page of a form whose page count the separators allow.
    out["shf_shared_template.shf"] = sheaflet(
        [(b"TPL.1", b"T" * 200_000), (b"SEP", b"\xfe.P" * 60000)],
        [display_line(1, b"FORM.1", 60000, b"TPL.1\xfc" * 60000)])
    # One 600 KB page member without separators, shared by every page of a large form.
    out["shf_shared_page.shf"] = sheaflet(
        [(b"F777.011", ESC + b"*p0Y" + b"x" * 600_000), (b"SEP", b"\xfe.P" * 40000)],
        [display_line(1, b"FORM.1", 40000)])
    # Many small pages in one member: each page is its piece.
    out["shf_many_pieces.shf"] = sheaflet(
        [(b"F777.011", b"\xfe.P".join(b"p%d" % i for i in range(100000)))],
        [display_line(1, b"FORM.1", 100000)])
    return out


NUMBER = re.compile(rb"\d+")


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        op = rng.randrange(6)
        if op == 0 and data:
            data[rng.randrange(len(data))] = rng.randrange(256)
        elif op == 1 and data:
            at = rng.randrange(len(data))
            del data[at:at + rng.randint(1, 64)]
        elif op == 2 and data:
            at, size = rng.randrange(len(data)), rng.randint(1, 2048)
            chunk = data[at:at + size]
            data[at:at] = chunk * rng.randint(1, 32)
        elif op == 3:
            numbers = list(NUMBER.finditer(data))
            if numbers:
                m = rng.choice(numbers)
                data[m.start():m.end()] = str(rng.choice([0, 1, 2, 99, 9999, 65535, 10**6, 2**31 - 1, 2**31,
                                                          2**32 + 1, 10**12, -1])).encode()
        elif op == 4 and data:
            at = rng.randrange(len(data))
            data[at:at] = rng.choice([b"\xfe.P", b":", b";", b",", ESC + b"&f10003Y" + ESC + b"&f0X",
                                      ESC + b"&f8X", b"<Page/>", b"\xfc"]) * rng.randint(1, 200)
        else:
            a, b = sorted(rng.randrange(len(data) + 1) for _ in range(2))
            data[a:b] = bytes(reversed(data[a:b]))
    return bytes(data[:MB - 1])


# A run may not take the shared machine down with it: its data segment is capped (a run that
# hits the cap fails and shows a peak near it) and it is stopped after a minute.
DATA_CAP = 3 * 1024 * MB


def group_peak_kb(group):
    """The largest peak resident size among the live processes of a process group."""
    peak = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                if int(f.read().rsplit(")", 1)[1].split()[2]) != group:
                    continue
            with open("/proc/%s/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except (OSError, IndexError, ValueError):
            pass
    return peak


def run(cmd, limit_seconds=60):
    with tempfile.NamedTemporaryFile("r") as times:
        proc = subprocess.Popen(["prlimit", "--data=%d" % DATA_CAP, "/usr/bin/time", "-f", "%e %M", "-o",
                                 times.name] + cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        try:
            out, _ = proc.communicate(timeout=limit_seconds)
        except subprocess.TimeoutExpired:
            peak = group_peak_kb(proc.pid)
            os.killpg(proc.pid, 9)
            proc.communicate()
            return None, float(limit_seconds), peak, b""
        fields = times.read().split()
    # time(1) prints a status line first when the program was killed by a signal.
    seconds, kb = (float(fields[-2]), int(fields[-1])) if len(fields) >= 2 else (0.0, 0)
    return proc.returncode, seconds, kb, out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--mutants", type=int, default=100, help="mutations per seed")
    parser.add_argument("--keep", help="write the inputs here and keep them")
    parser.add_argument("--limit-mb", type=int, default=300)
    args = parser.parse_args()
    tool = os.path.join(os.path.realpath(args.build), "tools", "foliotool")

    work = tempfile.mkdtemp()
    inputs_dir = args.keep or os.path.join(work, "in")
    os.makedirs(inputs_dir, exist_ok=True)
    seeds = {}
    for folder in ("docset_quirebook_fuzzer", "docset_sheaflet_fuzzer"):
        seed_dir = os.path.join(ROOT, "tests", "fuzz", "seeds", folder)
        for name in sorted(os.listdir(seed_dir)):
            with open(os.path.join(seed_dir, name), "rb") as f:
                seeds[name] = f.read()
    for name in ("demo.qrb", "demo.shf"):
        with open(os.path.join(ROOT, "samples", name), "rb") as f:
            seeds["sample-" + name] = f.read()
    inputs = dict(seeds)
    rng = random.Random(26)
    for name, data in seeds.items():
        stem, ext = os.path.splitext(name)
        for i in range(args.mutants):
            inputs["%s-m%03d%s" % (stem, i, ext)] = mutate(rng, data)
    inputs.update(crafted())
    for name, data in inputs.items():
        assert len(data) < MB, name
        with open(os.path.join(inputs_dir, name), "wb") as f:
            f.write(data)

    worst = {}
    failures = []
    runs = 0

    def record(command, name, result):
        nonlocal runs
        runs += 1
        code, seconds, kb, _ = result
        key = command
        if key not in worst or kb > worst[key][0]:
            worst[key] = (kb, seconds, name)
        slow = key + "_seconds"
        if slow not in worst or seconds > worst[slow][1]:
            worst[slow] = (kb, seconds, name)
        if code is None or code < 0 or code > 1 or kb > args.limit_mb * 1024 or seconds > 30:
            failures.append("%-10s %-40s exit %s, %.1f s, %d MB" % (command, name, code, seconds, kb // 1024))

    out_dir = os.path.join(work, "out")
    os.makedirs(out_dir)
    for name in sorted(inputs):
        path = os.path.join(inputs_dir, name)
        info = run([tool, "info", path])
        record("info", name, info)
        forms = []
        if info[0] == 0:
            try:
                forms = [f["name"] for f in json.loads(info[3]).get("forms", [])]
            except ValueError:
                pass
        for form in list(dict.fromkeys(forms))[:4]:
            record("render", name, run([tool, "render", path, "--form", form, "-o", os.path.join(out_dir, "p.png")]))
        for ext in (".qrb", ".shf"):
            target = os.path.join(out_dir, "c" + ext)
            record("convert" + ext, name, run([tool, "convert", path, target]))
            if os.path.exists(target):
                os.unlink(target)

    print("%d inputs (%d seeds, %d mutants, %d crafted), %d runs" %
          (len(inputs), len(seeds), len(seeds) * args.mutants, len(inputs) - len(seeds) * (args.mutants + 1), runs))
    print("%-16s %10s %8s  %s" % ("worst of", "peak MB", "seconds", "input"))
    for key in sorted(worst):
        kb, seconds, name = worst[key]
        print("%-16s %10.1f %8.2f  %s" % (key, kb / 1024, seconds, name))
    for line in failures:
        print("OVER  " + line)
    shutil.rmtree(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
