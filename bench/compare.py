#!/usr/bin/env python3
"""linscale against other resizers, end to end, one core each.

Makes its own inputs, installs the competitors from Debian, builds linscale
and two small stb drivers, then prints per case the median wall time and peak
memory (max RSS) of every tool and its ratio to linscale.

  python3 bench/compare.py [--runs 5] [--work build/compare]
  python3 bench/compare.py --in-memory [--runs 5]
  python3 bench/compare.py --folder 20 [--runs 3]

--in-memory times the resize alone on pixels decoded once: linscale's
resize_image (bench/image_driver.cpp, one and two threads) against Pillow's
Image.resize(LANCZOS) and OpenCV's cv2.resize (INTER_LANCZOS4, INTER_AREA),
each on one core with its own threads limited to one, medians of
interleaved rounds.

--folder N makes N 4000x3000 JPEG photos and times thumbnails of the whole
folder into a 256 box, JPEG out: linscale-thumb (linear light, full decode)
against vipsthumbnail (gamma space, shrink-on-load; and --linear) and
Pillow's thumbnail (with and without its JPEG draft), on one core and on two,
as images per second.

Competitors: stb_image decode alone (the floor: linscale cannot be faster
than its decoder), stb_image_resize v1 (sRGB-aware, its default filters),
vips resize (lanczos3, no gamma handling), ImageMagick -resize in linear
light (Lanczos), Pillow LANCZOS (no gamma handling; includes Python start-up).
Every tool runs under taskset -c 0 with its own threading limited to one.
A closing table gives per case linscale's time over stb_image decode alone
and over vips, and the peak memory of every tool. --before times an older
linscale binary alongside (before/after a change, outputs compared).
Standard library only.
"""
import argparse
import hashlib
import os
import struct
import platform
import shutil
import statistics
import subprocess
import sys
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APT_PACKAGES = ["libvips-tools", "imagemagick", "python3-pil", "python3-opencv", "python3-numpy",
                "libstb-dev", "util-linux", "time"]
CONVERT = "/usr/bin/convert"  # Debian's ImageMagick, not whatever else is on PATH
PYTHON = "/usr/bin/python3"   # Debian's Python, which sees python3-pil

# name, file, convert arguments that make it, output width, height
INPUTS = [
    ("photo 4000x3000 RGB JPEG", "photo.jpg", ["-quality", "90"], 800, 600),
    ("photo 4000x3000 RGB PNG", "photo.png", [], 800, 600),
    ("photo 4000x3000 RGBA PNG", "photo-rgba.png", ["-alpha", "set", "-channel", "A",
                                                    "-fx", "0.5+0.5*sin(i/200)", "+channel"],
     800, 600),
    ("1920x1080 grey PNG", "grey.png", ["-resize", "1920x1080!", "-colorspace", "Gray"],
     1280, 720),
    ("640x480 RGB PNG", "small.png", ["-resize", "640x480!"], 2560, 1920),
    ("photo 4000x3000 RGB JPEG", "photo.jpg", ["-quality", "90"], 333, 250),
    ("photo 4000x3000 RGB PNG", "photo.png", [], 333, 250),
    # Made by make_strip: ImageMagick refuses widths beyond 16000.
    ("strip 16384x1024 RGB PNG", "strip.png", None, 100, 6),
]


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def install_deps():
    missing = [p for p in APT_PACKAGES
               if subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], capture_output=True,
                                 text=True).stdout.find("install ok installed") < 0]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        print("Installing:", " ".join(missing), file=sys.stderr)
        sh(sudo + ["apt-get", "update", "-qq"])
        sh(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
           env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def build(work, bdir):
    sh(["bash", os.path.join(ROOT, "scripts", "install-deps.sh")])
    sh(["cmake", "-S", ROOT, "-B", bdir, "-DCMAKE_BUILD_TYPE=Release"], stdout=subprocess.DEVNULL)
    sh(["cmake", "--build", bdir, "-j2", "--target", "linscale", "linscale-thumb"],
       stdout=subprocess.DEVNULL)
    tools = {"linscale": os.path.join(bdir, "tool", "linscale"),
             "linscale-thumb": os.path.join(bdir, "tool", "linscale-thumb")}
    # Built like linscale's own copy of stb_image: optimised, no -march.
    # The in-memory driver, against the engine library just built.
    sh(["cmake", "--build", bdir, "-j2", "--target", "linscale_engine"], stdout=subprocess.DEVNULL)
    tools["image_driver"] = os.path.join(work, "image_driver")
    sh(["c++", "-O2", "-std=c++17", "-I", os.path.join(ROOT, "engine", "include"), "-o",
        tools["image_driver"], os.path.join(ROOT, "bench", "image_driver.cpp"),
        os.path.join(bdir, "engine", "liblinscale_engine.a"), "-pthread"])
    for name in ("stb_decode", "stbir_driver"):
        out = os.path.join(work, name)
        sh(["cc", "-O3", "-o", out, os.path.join(ROOT, "bench", name + ".c"), "-lm"])
        tools[name] = out
    return tools


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def make_strip(base, path, tile_w=4096, tiles=4, h=1024):
    """A 16384-wide RGB PNG: tiles of the photo side by side, every other one
    mirrored, written here (filter type 0, zlib level 6)."""
    tile = lambda extra: subprocess.run(
        [CONVERT, base, "-resize", "%dx%d!" % (tile_w, h)] + extra + ["-depth", "8", "rgb:-"],
        capture_output=True, check=True).stdout
    fwd, rev = tile([]), tile(["-flop"])
    stride = tile_w * 3
    rows = b"".join(b"\0" + b"".join((fwd if t % 2 == 0 else rev)[y * stride:(y + 1) * stride]
                                     for t in range(tiles)) for y in range(h))
    ihdr = struct.pack(">IIBBBBB", tile_w * tiles, h, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
                png_chunk(b"IDAT", zlib.compress(rows, 6)) + png_chunk(b"IEND", b""))


def make_base(work):
    """A photo-like base: smooth fractal structure, fine noise and sharp edges."""
    base = os.path.join(work, "base.png")
    if not os.path.exists(base):
        sh([CONVERT, "-size", "4000x3000", "-seed", "7", "plasma:fractal", "-blur", "0x1",
            "(", "-size", "4000x3000", "xc:", "+noise", "Gaussian", "-channel", "RGB",
            "-evaluate", "multiply", "0.15", ")", "-compose", "plus", "-composite",
            "-fill", "none", "-stroke", "white", "-strokewidth", "9",
            "-draw", "circle 2000,1500 2000,500", "-draw", "line 0,0 3999,2999",
            "-type", "TrueColor", base])
    return base


def make_inputs(work):
    base = make_base(work)
    for _, name, args, _, _ in INPUTS:
        path = os.path.join(work, name)
        if os.path.exists(path):
            continue
        if args is None:
            # In a process of its own: this one stays small (see run_once).
            sh([sys.executable, os.path.abspath(__file__), "--make-strip", base, path])
        else:
            sh([CONVERT, base] + args + ["-depth", "8", path])


def run_once(cmd, env, peak_file):
    """Wall seconds, CPU seconds (user + system) and peak RSS in MiB of one run.
    The peak comes from GNU time, which forks the tool from its own small
    process: a child started straight from Python (vfork) inherits Python's
    own peak as its starting maximum."""
    start = time.perf_counter()
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file] + cmd, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), proc.returncode, err))
    with open(peak_file) as f:
        peak_kib = int(f.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, peak_kib / 1024.0


ENV = dict(os.environ, VIPS_CONCURRENCY="1", MAGICK_THREAD_LIMIT="1", OMP_NUM_THREADS="1")


def measure_round_robin(cmds, runs, peak_file, cpus="0"):
    """Per command: median wall s, median CPU s, peak MiB. The commands take
    turns, round after round, so a change in the machine's load between rounds
    touches every tool alike. Every command runs on the cores in cpus."""
    cmds = [["taskset", "-c", cpus] + c for c in cmds]
    results = [[] for _ in cmds]
    failures = [None] * len(cmds)
    for r in range(runs + 1):  # round 0 warms the page cache and the binaries
        for i, cmd in enumerate(cmds):
            if failures[i]:
                continue
            try:
                sample = run_once(cmd, ENV, peak_file)
            except (RuntimeError, OSError) as e:
                failures[i] = str(e).splitlines()[0][:80]
                continue
            if r > 0:
                results[i].append(sample)
    out = []
    for i in range(len(cmds)):
        if failures[i]:
            out.append(failures[i])
        else:
            # CPU time is reported too: on a shared machine it suffers less
            # from other jobs than wall time does.
            out.append((statistics.median(s[0] for s in results[i]),
                        statistics.median(s[1] for s in results[i]),
                        max(s[2] for s in results[i])))
    return out


def png_info(path):
    """Width, height, channels from a PNG's header (ImageMagick refuses the strip)."""
    with open(path, "rb") as f:
        head = f.read(33)
    w, h, depth, colour = struct.unpack(">IIBB", head[16:26])
    return w, h, {0: 1, 2: 3, 3: 3, 4: 2, 6: 4}[colour]


def file_digest(path):
    """In pieces, so that this process stays small (see run_once)."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            h.update(piece)
    return h.digest()


def image_info(path):
    if path.endswith(".png"):
        return png_info(path)
    w, h, n = subprocess.run(
        [CONVERT, path, "-format", "%w %h %[channels]", "info:"], capture_output=True,
        text=True, check=True).stdout.split()[:3]
    channels = {"gray": 1, "graya": 2, "srgb": 3, "srgba": 4, "rgb": 3, "rgba": 4}.get(n, 3)
    return int(w), int(h), channels


# Cases of the in-memory comparison: input file, output width, height.
IN_MEMORY = [
    ("photo.png", 800, 600),
    ("photo-rgba.png", 1000, 750),
    ("grey.png", 1280, 720),
    ("small.png", 2560, 1920),
]

# Runs in its own Python under taskset: decodes nothing (the raw pixels are
# given), times `calls` resizes per competitor and prints one median ms each.
COMPETITORS = r"""
import statistics, sys, time
import numpy, cv2
from PIL import Image
cv2.setNumThreads(1)
raw, w, h, n, W, H, calls = sys.argv[1], *map(int, sys.argv[2:8])
data = open(raw, "rb").read()
mode = {1: "L", 2: "LA", 3: "RGB", 4: "RGBA"}[n]
image = Image.frombytes(mode, (w, h), data)
array = numpy.frombuffer(data, numpy.uint8).reshape((h, w) if n == 1 else (h, w, n))
lanczos = getattr(Image, "Resampling", Image).LANCZOS
def median_ms(f):
    f()  # first call outside the timing
    times = []
    for _ in range(calls):
        t = time.perf_counter(); f(); times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)
print(median_ms(lambda: image.resize((W, H), lanczos)))
print(median_ms(lambda: cv2.resize(array, (W, H), interpolation=cv2.INTER_LANCZOS4)))
print(median_ms(lambda: cv2.resize(array, (W, H), interpolation=cv2.INTER_AREA)))
"""
COMPETITOR_NAMES = ["Pillow LANCZOS", "OpenCV INTER_LANCZOS4", "OpenCV INTER_AREA"]


def decode_raw(src, raw):
    """Decodes src once with Pillow into raw interleaved bytes; returns w, h, n."""
    out = subprocess.run(
        [PYTHON, "-c", "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
         "im = im.convert({'P': 'RGBA' if 'transparency' in im.info else 'RGB', 'I': 'L', "
         "'F': 'L'}.get(im.mode, im.mode)); open(sys.argv[2], 'wb').write(im.tobytes()); "
         "print(im.size[0], im.size[1], len(im.getbands()))", src, raw],
        capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]), int(out[1]), int(out[2])


def in_memory(args, tools):
    """Median ms of the resize alone, linscale against the in-process competitors."""
    calls = 5
    print("Resize alone on decoded pixels, %d calls a round, median of %d interleaved rounds; "
          "one core each (linscale 2 threads: two cores)." % (calls, args.runs))
    print()
    print("| case | tool | median ms | time / linscale 1 thread |")
    print("|---|---|---:|---:|")
    for name, W, H in IN_MEMORY:
        src = os.path.join(args.work, name)
        raw = os.path.join(args.work, os.path.splitext(name)[0] + ".raw")
        w, h, n = decode_raw(src, raw)
        driver = lambda t, cores: ["taskset", "-c", cores, tools["image_driver"], raw, str(w),
                                   str(h), str(n), str(W), str(H), "lanczos3", str(t),
                                   str(calls)]
        rounds = {"linscale lanczos3, 1 thread": [], "linscale lanczos3, 2 threads": []}
        for c in COMPETITOR_NAMES:
            rounds[c] = []
        for _ in range(args.runs):
            for label, cmd in (("linscale lanczos3, 1 thread", driver(1, "0")),
                               ("linscale lanczos3, 2 threads", driver(2, "0,1"))):
                rounds[label].append(float(subprocess.run(
                    cmd, capture_output=True, text=True, check=True).stdout))
            lines = subprocess.run(
                ["taskset", "-c", "0", PYTHON, "-c", COMPETITORS, raw, str(w), str(h), str(n),
                 str(W), str(H), str(calls)],
                env=ENV, capture_output=True, text=True, check=True).stdout.split()
            for c, v in zip(COMPETITOR_NAMES, lines):
                rounds[c].append(float(v))
        base = statistics.median(rounds["linscale lanczos3, 1 thread"])
        for label, times in rounds.items():
            t = statistics.median(times)
            print("| %dx%d %dch -> %dx%d | %s | %.2f | %.2f |" % (w, h, n, W, H, label, t,
                                                                  t / base))
        sys.stdout.flush()


# Pillow's thumbnail over files, on `jobs` processes; argv: jobs, draft, outdir, files.
PILLOW_THUMBNAILS = """
import os, sys
from multiprocessing import Pool
from PIL import Image
jobs, draft, outdir = int(sys.argv[1]), sys.argv[2] == "draft", sys.argv[3]
def one(path):
    im = Image.open(path)
    if draft:
        im.thumbnail((256, 256), Image.LANCZOS)  # its default: JPEG draft first
    else:
        im.thumbnail((256, 256), Image.LANCZOS, reducing_gap=None)
    name = os.path.splitext(os.path.basename(path))[0]
    im.save(os.path.join(outdir, name + ".jpg"), quality=85)
if jobs == 1:
    for p in sys.argv[4:]:
        one(p)
else:
    with Pool(jobs) as pool:
        pool.map(one, sys.argv[4:], chunksize=1)
"""


def make_folder(work, count):
    """count 4000x3000 quality-90 JPEGs, each the base photo turned and
    flipped differently so that no two files are the same."""
    folder_dir = os.path.join(work, "folder-%d" % count)
    os.makedirs(folder_dir, exist_ok=True)
    base = make_base(work)
    variants = [[], ["-flop"], ["-flip"], ["-rotate", "180"], ["-negate"], ["-modulate", "100,60"]]
    paths = []
    for i in range(count):
        path = os.path.join(folder_dir, "photo%03d.jpg" % i)
        if not os.path.exists(path):
            extra = variants[i % len(variants)] + ["-roll", "+%d+%d" % (37 * i, 23 * i)]
            sh([CONVERT, base] + extra + ["-quality", "90", path])
        paths.append(path)
    return paths


def folder(args, tools):
    """Images per second for a folder of JPEGs into a 256 box, JPEG out, on one
    core (one process each, vips with one thread) and on two (linscale-thumb -j 2,
    vips as two xargs processes, Pillow in a two-process pool)."""
    paths = make_folder(args.work, args.folder)
    outdir = os.path.join(args.work, "folder-out")
    os.makedirs(outdir, exist_ok=True)
    pattern = os.path.join(outdir, "%s.jpg")
    half = str((len(paths) + 1) // 2)

    def vips(jobs, linear):
        extra = " --linear" if linear else ""
        if jobs == 1:
            return ["sh", "-c", "vipsthumbnail -s 256%s -o '%s' \"$@\"" % (extra, pattern),
                    "vips"] + paths
        return ["sh", "-c", "printf '%%s\\n' \"$@\" | xargs -n %s -P 2 vipsthumbnail -s 256%s "
                "-o '%s'" % (half, extra, pattern), "vips"] + paths

    def pillow(jobs, draft):
        return [PYTHON, "-c", PILLOW_THUMBNAILS, str(jobs), "draft" if draft else "full",
                outdir] + paths

    print("Folder: %d JPEGs of 4000x3000 (quality 90) into a 256x256 box, JPEG out; "
          "images per second, median of %d runs; vips with VIPS_CONCURRENCY=1 per "
          "process (its start-up included)." % (len(paths), args.runs))
    print()
    print("| cores | tool | median wall s | images/s | linscale-thumb's images/s over the tool's |")
    print("|---:|---|---:|---:|---:|")
    for jobs, cpus in ((1, "0"), (2, "0,1")):
        runs = [
            ("linscale-thumb -j %d (linear light, full decode)" % jobs,
             [tools["linscale-thumb"], "-j", str(jobs), "-s", "256", "-o", pattern] + paths),
            ("vipsthumbnail (gamma space, shrink-on-load)", vips(jobs, False)),
            ("vipsthumbnail --linear", vips(jobs, True)),
            ("Pillow thumbnail, reducing_gap=None (no draft)", pillow(jobs, False)),
            ("Pillow thumbnail (default: JPEG draft)", pillow(jobs, True)),
        ]
        measured = measure_round_robin([cmd for _, cmd in runs], args.runs,
                                       os.path.join(args.work, "peak.txt"), cpus)
        ours = measured[0][0] if not isinstance(measured[0], str) else None
        for (tool, _), result in zip(runs, measured):
            if isinstance(result, str):
                print("| %d | %s | failed: %s | | |" % (jobs, tool, result))
                continue
            wall = result[0]
            speed = len(paths) / wall
            print("| %d | %s | %.3f | %.1f | %s |"
                  % (jobs, tool, wall, speed, "%.2f" % (wall / ours) if ours else "-"))
        sys.stdout.flush()


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--make-strip":
        make_strip(sys.argv[2], sys.argv[3])
        return
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "compare"))
    ap.add_argument("--linscale", help="time this linscale binary instead of building one")
    ap.add_argument("--before", help="also time this older linscale binary, for before/after")
    ap.add_argument("--only-ours", action="store_true",
                    help="time linscale and stb_image decode only (before/after comparisons)")
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build", "release"),
                    help="where linscale is built (Release)")
    ap.add_argument("--folder", type=int, metavar="N", default=0,
                    help="thumbnails of a folder of N 4000x3000 JPEGs into a 256 box: "
                         "linscale-thumb against vipsthumbnail and Pillow's thumbnail, "
                         "images per second on one core and on two")
    ap.add_argument("--in-memory", action="store_true",
                    help="time the resize alone on decoded pixels: resize_image against "
                         "Pillow and OpenCV")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    install_deps()
    tools = build(args.work, os.path.abspath(args.build_dir))
    if args.linscale:
        tools["linscale"] = os.path.abspath(args.linscale)
    if args.folder:
        folder(args, tools)
        return
    make_inputs(args.work)
    if args.in_memory:
        in_memory(args, tools)
        return

    cpu = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    print("Machine: %s, %d logical CPUs, Linux %s; every tool pinned to one core; "
          "median of %d runs." % (cpu, os.cpu_count(), platform.release(), args.runs))
    print()
    print("| case | tool | median wall s | median CPU s | peak MiB | wall / linscale |"
          " CPU / linscale |")
    print("|---|---|---:|---:|---:|---:|---:|")
    out = lambda name: os.path.join(args.work, "out-" + name)
    summary = []
    for label, name, _, W, H in INPUTS:
        src = os.path.join(args.work, name)
        sw, sh_, n = image_info(src)
        stem = os.path.splitext(name)[0]
        runs = [
            ("linscale (blackman)", [tools["linscale"], src, out(stem + ".tga"), str(W), str(H)]),
            ("stb_image decode alone", [tools["stb_decode"], src]),
            ("stb_image_resize v1", [tools["stbir_driver"], src, out(stem + "-stbir.tga"),
                                     str(W), str(H)]),
        ]
        if args.before:
            runs.insert(1, ("linscale, --before binary", [os.path.abspath(args.before), src,
                                                          out(stem + "-before.tga"), str(W),
                                                          str(H)]))
        if args.only_ours:
            runs = runs[:3 if args.before else 2]
        elif shutil.which("vips"):
            runs.append(("vips resize (lanczos3)", ["vips", "resize", src, out(stem + ".v"),
                                                    str(W / sw), "--vscale", str(H / sh_)]))
        if not args.only_ours:
            runs.append(("ImageMagick linear (Lanczos)",
                         [CONVERT, src, "-colorspace", "RGB", "-resize", "%dx%d!" % (W, H),
                          "-colorspace", "sRGB", out(stem + "-im.tga")]))
            runs.append(("Pillow LANCZOS", [PYTHON, "-c",
                         "import sys; from PIL import Image; "
                         "Image.open(sys.argv[1]).resize((%d, %d), Image.LANCZOS)"
                         ".save(sys.argv[2])" % (W, H), src, out(stem + "-pil.tga")]))
        measured = measure_round_robin([cmd for _, cmd in runs], args.runs,
                                       os.path.join(args.work, "peak.txt"))
        summary.append(("%s -> %dx%d" % (label, W, H), dict(
            (tool, result) for (tool, _), result in zip(runs, measured)
            if not isinstance(result, str))))
        base = None
        for (tool, _), result in zip(runs, measured):
            if isinstance(result, str):
                print("| %s | %s | failed: %s | | | | |" % (label, tool, result))
                continue
            t, cpu, mem = result
            if base is None:
                base = (t, cpu)
            print("| %s -> %dx%d | %s | %.3f | %.3f | %.1f | %.2f | %.2f |"
                  % (label, W, H, tool, t, cpu, mem, t / base[0], cpu / base[1]))
        if args.before:
            same = file_digest(out(stem + ".tga")) == file_digest(out(stem + "-before.tga"))
            print("| %s -> %dx%d | output identical to the --before binary's: %s | | | | | |"
                  % (label, W, H, "yes" if same else "NO"))
        bound = (sw * sh_ * n + W * H * n) / 2**20 * 1.05 + 8
        print("| %s -> %dx%d | memory bound for linscale: source + output + 5%% + 8 MiB | "
              "| | %.1f | | |" % (label, W, H, bound))
        sys.stdout.flush()
    print_summary(summary)


def print_summary(summary):
    """Per case: linscale (and the --before binary) against its decoder alone
    and against vips, and the peak memory of each tool (ratios above 1:
    linscale takes longer)."""
    names = ["linscale (blackman)", "linscale, --before binary", "stb_image decode alone",
             "vips resize (lanczos3)", "ImageMagick linear (Lanczos)", "Pillow LANCZOS"]
    print()
    print("| case | linscale / stb_image decode alone, wall (CPU) | linscale / vips 1 thread, "
          "wall (CPU) | before / stb decode | before / vips | peak MiB: linscale | before | "
          "stb decode | vips | ImageMagick | Pillow |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for case, results in summary:
        def ratio(ours, theirs):
            if ours not in results or theirs not in results:
                return "-"
            a, b = results[ours], results[theirs]
            return "%.2f (%.2f)" % (a[0] / b[0], a[1] / b[1])
        ratios = [ratio(ours, theirs) for ours in names[:2] for theirs in names[2:4]]
        peaks = ["%.1f" % results[n][2] if n in results else "-" for n in names]
        print("| %s | %s | %s |" % (case, " | ".join(ratios), " | ".join(peaks)))


if __name__ == "__main__":
    main()
