#!/usr/bin/env python3
"""Resizes every image of a folder into thumbnail files on a Dask cluster.

    python3 examples/thumbnail_cluster.py IN_DIR [OUT_DIR]
        (--width W --height H | -s SIZE) [-o PATTERN]
        [--filter NAME] [--workers N | --scheduler ADDRESS]

Each file of IN_DIR (hidden entries skipped) becomes the file PATTERN names,
"%s" standing for its name without its extension and "%%" for a percent
sign (default "%s.tga"); a
relative PATTERN is taken inside OUT_DIR, or the current folder without one,
and missing folders are created. The output format follows PATTERN's
extension: .jpg/.jpeg, .png, .webp or .tga. -s takes linscale-thumb's sizes:
256 (inside 256x256, keeping the shape), 256x192, 256x, x192, 256x192!
(exact, distorting). --width and --height give the exact size; with TGA
output the image is then resized by linscale.resize_file (the command-line
tool's run, in-process, byte for byte). Everything else is made by
linscale.thumbnail: upright, colour-managed, in the format asked for.

One task per image. By default the tasks run on a local cluster of N worker
processes with one thread each; --scheduler tcp://host:8786 (or tls://...,
with TLS set up in Dask's configuration) uses an existing cluster instead.
Every worker must have the same linscale version, which is checked before
any work starts, and IN_DIR and the outputs must be on a filesystem that
every worker sees under the same paths.

A file that cannot be resized is reported with linscale's message and does
not stop the others; so is a file whose worker process dies (a crash, an
out-of-memory kill), as "worker died", once it has been tried again on its own.
Entries of IN_DIR that are no regular file (folders, broken links, FIFOs) are
named as skipped. The run ends with a summary line and exit status 0 when
every image was resized, 1 when any failed, 2 when it could not start: a bad
argument, an unknown output format, two files that would be written to the
same output, an output that would be written over an input (same path once
links are resolved, or the same file), or workers with another linscale.
"""

import argparse
import logging
import os
import re
import stat
import sys
import time

import linscale


# The error of a file whose worker process died running it (a crash, an out-of-memory kill).
WORKER_DIED = "worker died"

DEFAULT_PATTERN = "%s.tga"

# Output formats by the pattern's extension, as linscale-thumb reads them.
FORMATS = {".jpg": "jpeg", ".jpeg": "jpeg", ".png": "png", ".webp": "webp", ".tga": "tga"}

# linscale-thumb's size grammar: 256, 256x192, 256x, x192, 256x192!
SIZE_GRAMMAR = re.compile(r"(\d+)(?:x(\d*)(!?))?|x(\d+)")

# The longest side of an output, as the library's.
MAX_SIDE = 16384


def resize_one(src, dst, width, height, filter_name):
    """One task of the command's run: (src, None) when done, (src, "Kind: message") when not."""
    import linscale as worker_linscale  # on the worker, not the client

    try:
        worker_linscale.resize_file(src, dst, width, height, filter_name)
        return src, None
    except (ValueError, OSError, MemoryError, RuntimeError) as e:
        return src, "%s: %s" % (type(e).__name__, e)


def thumbnail_one(src, dst, size, filter_name):
    """One task of linscale.thumbnail: (src, None) when done, (src, "Kind: message") when not."""
    import linscale as worker_linscale

    try:
        worker_linscale.thumbnail(src, size, dst, filter=filter_name)
        return src, None
    except (ValueError, OSError, MemoryError, RuntimeError) as e:
        return src, "%s: %s" % (type(e).__name__, e)


def size_is_valid(text):
    """True for a size of linscale-thumb's grammar with every side 1..MAX_SIDE."""
    match = SIZE_GRAMMAR.fullmatch(text)
    if not match:
        return False
    width, height, exact, only_height = match.groups()
    if exact and not height:
        return False  # "256x!" names no box
    sides = [side for side in (width, height, only_height) if side]
    return all(1 <= int(side) <= MAX_SIDE for side in sides)


def uses_command_run(args):
    """True when the files are the command's TGA output: --width/--height into .tga."""
    return args.size is None and output_format(args.output) == "tga"


# "%s" and "%%" in an output pattern, as linscale-thumb reads them.
PATTERN_PIECE = re.compile(r"%(.?)")


def expand_pattern(pattern, stem):
    """The output name for an input named stem (without its extension)."""
    return PATTERN_PIECE.sub(lambda piece: stem if piece.group(1) == "s" else "%", pattern)


def pattern_is_valid(pattern):
    """True when every '%' of pattern starts "%s" or "%%"."""
    return all(piece in ("s", "%") for piece in PATTERN_PIECE.findall(pattern))


def output_format(pattern):
    return FORMATS.get(os.path.splitext(expand_pattern(pattern, "name"))[1].lower())


def task_and_arguments(args):
    """The task function and what it takes after (src, dst)."""
    if uses_command_run(args):
        return resize_one, (args.width, args.height, args.filter or "blackman")
    size = args.size if args.size is not None else "%dx%d!" % (args.width, args.height)
    return thumbnail_one, (size, args.filter)


def worker_version():
    try:
        import linscale as worker_linscale
    except ImportError as e:
        return "no linscale (%s)" % e
    return worker_linscale.__version__


def version_mismatches(client, version):
    """Lines naming every worker whose linscale differs from version; none when all match."""
    found = client.run(worker_version)
    if not found:
        return ["the cluster has no workers"]
    return ["worker %s has linscale %s, this client %s" % (address, theirs, version)
            for address, theirs in sorted(found.items()) if theirs != version]


def skip_reason(path):
    """Why path is no image to read ("folder", "FIFO", ...), or None for a regular file."""
    try:
        mode = os.stat(path).st_mode
    except OSError as e:
        return "broken link" if os.path.islink(path) else e.strerror
    if stat.S_ISREG(mode):
        return None
    if stat.S_ISDIR(mode):
        return "folder"
    if stat.S_ISFIFO(mode):
        return "FIFO"
    return "not a regular file"


def file_identity(path):
    """(device, inode) of the file path names, links followed; None when there is none."""
    try:
        found = os.stat(path)
    except OSError:
        return None
    return found.st_dev, found.st_ino


def check_no_input_overwritten(jobs):
    """Raises ValueError when a destination is one of the sources: the same path once
    links are resolved, or the same device and inode (a hard link)."""
    by_path = {os.path.realpath(src): src for src, _ in jobs}
    by_identity = {file_identity(src): src for src, _ in jobs}
    by_identity.pop(None, None)
    for _, dst in jobs:
        clobbered = by_path.get(os.path.realpath(dst)) or by_identity.get(file_identity(dst))
        if clobbered:
            raise ValueError("the output %s would be written over the input %s"
                             % (dst, clobbered))


def plan_jobs(in_dir, out_dir, pattern=DEFAULT_PATTERN):
    """(source, destination) paths, absolute so that every worker reads the same ones,
    and (path, reason) for each entry that is not a file to resize. A relative
    pattern is taken inside out_dir (the current folder when it is None)."""
    jobs, skipped, seen = [], [], {}
    for name in sorted(os.listdir(in_dir)):
        src = os.path.abspath(os.path.join(in_dir, name))
        if name.startswith("."):
            continue
        reason = skip_reason(src)
        if reason:
            skipped.append((src, reason))
            continue
        out_name = expand_pattern(pattern, os.path.splitext(name)[0])
        if out_name in seen:
            raise ValueError("%s and %s would both be written to %s"
                             % (seen[out_name], name, out_name))
        seen[out_name] = name
        jobs.append((src, os.path.abspath(os.path.join(out_dir or os.curdir, out_name))))
    check_no_input_overwritten(jobs)
    return jobs, skipped


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Resize every image of IN_DIR into thumbnail files (by default OUT_DIR/"
        "NAME.tga) with linscale on a Dask cluster. IN_DIR and the outputs must be on a "
        "filesystem that every worker shares, under the same paths.")
    parser.add_argument("in_dir", metavar="IN_DIR")
    parser.add_argument("out_dir", metavar="OUT_DIR", nargs="?",
                        help="the folder of relative output patterns (default: the current "
                        "folder when -o is given)")
    parser.add_argument("--width", type=int, help="exact output width, 1..16384")
    parser.add_argument("--height", type=int, help="exact output height, 1..16384")
    parser.add_argument("-s", "--size", metavar="SIZE",
                        help="256 (inside 256x256), 256x192, 256x, x192 or 256x192! (exact)")
    parser.add_argument("-o", "--output", metavar="PATTERN",
                        help="output file, %%s for the input's name without extension, %%%% "
                        "for a percent sign; the "
                        "format from the extension: .jpg, .jpeg, .png, .webp, .tga "
                        "(default: %%s.tga)")
    parser.add_argument("--filter", choices=linscale.FILTERS, metavar="NAME",
                        help="one of: %s (default: blackman for the command's TGA run, "
                        "lanczos3 for thumbnails)" % ", ".join(linscale.FILTERS))
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                       help="worker processes of a local cluster, one thread each "
                       "(default: one per core)")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="an existing cluster's scheduler, e.g. tcp://host:8786; its "
                       "workers need the same linscale version and the same paths")
    args = parser.parse_args(argv)
    by_sides = args.width is not None or args.height is not None
    if by_sides and args.size is not None:
        parser.error("give -s or --width and --height, not both")
    if by_sides and (args.width is None or args.height is None):
        parser.error("--width and --height go together")
    if not by_sides and args.size is None:
        parser.error("the output size is needed: -s SIZE, or --width and --height")
    if by_sides and not (1 <= args.width <= 16384 and 1 <= args.height <= 16384):
        parser.error("--width and --height must be 1..16384")
    if args.size is not None and not size_is_valid(args.size):
        parser.error("-s takes 256, 256x192, 256x, x192 or 256x192! with sides 1..%d, not %s"
                     % (MAX_SIDE, args.size))
    if args.output is None:
        if args.out_dir is None:
            parser.error("OUT_DIR or -o PATTERN is needed")
        args.output = DEFAULT_PATTERN
    if not pattern_is_valid(args.output):
        parser.error("-o %s: a %% starts %%s (the input's name) or %%%% (a percent sign)"
                     % args.output)
    if output_format(args.output) is None:
        parser.error("-o %s: the extension names no output format (.jpg, .jpeg, .png, "
                     ".webp, .tga)" % args.output)
    if not uses_command_run(args) and not linscale.HAS_THUMBNAIL:
        parser.error("this linscale has no codecs: only --width/--height into .tga files")
    if args.workers < 1:
        parser.error("--workers must be at least 1")
    if not os.path.isdir(args.in_dir):
        parser.error("%s is not a folder" % args.in_dir)
    return args


def result_of(future, src):
    """The task's (src, error), with WORKER_DIED as the error when its worker died."""
    from distributed import KilledWorker

    try:
        return future.result()
    except KilledWorker:
        return src, WORKER_DIED


def results_as_they_come(sources, as_completed):
    """Each task's (src, error) as it finishes, with a progress bar on a terminal.

    sources maps each future to its file; a future leaves it once read, so that
    Dask does not recompute a finished task whose worker dies later.
    """
    total = len(sources)
    results = (result_of(future, sources.pop(future)) for future in as_completed(sources))
    if not sys.stderr.isatty():
        return results
    from tqdm import tqdm
    return tqdm(results, total=total, unit="image")


def resize_all(client, jobs, task, task_arguments):
    """(src, error) of every file that failed; each task is task(src, dst, *task_arguments).

    Dask blames a worker's death on every task queued on that worker, not only on
    the one it was running, so a file whose worker died runs once more on its own
    before it counts as failed.
    """
    from distributed import as_completed

    def submit(src, dst):
        return client.submit(task, src, dst, *task_arguments, pure=False)

    failures, died = [], []
    sources = {submit(src, dst): src for src, dst in jobs}
    for src, error in results_as_they_come(sources, as_completed):
        if error == WORKER_DIED:
            died.append(src)
        elif error:
            failures.append((src, error))
    destinations = dict(jobs)
    for src in sorted(died):
        _, error = result_of(submit(src, destinations[src]), src)
        if error:
            failures.append((src, error))
    return failures


def start_local_cluster(n_workers):
    from distributed import LocalCluster

    # No retries by Dask: resize_all runs a file whose worker died again, alone.
    return LocalCluster(n_workers=n_workers, threads_per_worker=1, processes=True,
                        dashboard_address=None, silence_logs=logging.ERROR,
                        scheduler_kwargs={"allowed_failures": 0})


def let_workers_restart(client, n_workers):
    """Waits a little for workers restarting after a death: closing the cluster while
    one is still starting ends the run with Dask's traceback."""
    from distributed import TimeoutError as DaskTimeoutError

    try:
        client.wait_for_workers(n_workers, timeout=10)
    except DaskTimeoutError:
        pass


def summary(done, failed, skipped, elapsed):
    rate = done / elapsed if elapsed > 0 else 0.0
    counts = "%d done, %d failed, " % (done, failed)
    if skipped:
        counts += "%d skipped, " % skipped
    return counts + "%.2f s, %.1f images/s" % (elapsed, rate)


def run(args, task=None):
    """The whole batch; its exit status. task makes one file as resize_one or
    thumbnail_one does, with the same arguments (a test passes one that ends its
    worker); None picks the one the arguments ask for."""
    from distributed import Client

    default_task, task_arguments = task_and_arguments(args)
    task = task or default_task
    try:
        jobs, skipped = plan_jobs(args.in_dir, args.out_dir, args.output)
        for folder in sorted({os.path.dirname(dst) for _, dst in jobs} | {args.out_dir or "."}):
            os.makedirs(folder, exist_ok=True)
    except (ValueError, OSError) as e:
        print("thumbnail_cluster: %s" % e, file=sys.stderr)
        return 2
    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
    else:
        cluster = start_local_cluster(args.workers)
        client = Client(cluster)
    try:
        mismatches = version_mismatches(client, linscale.__version__)
        if mismatches:
            for line in mismatches:
                print("thumbnail_cluster: %s" % line, file=sys.stderr)
            return 2
        start = time.perf_counter()
        failures = resize_all(client, jobs, task, task_arguments)
        elapsed = time.perf_counter() - start
        if cluster is not None:
            let_workers_restart(client, args.workers)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    for src, error in sorted(failures):
        print("FAILED %s: %s" % (src, error))
    for path, reason in skipped:
        print("SKIPPED %s: %s" % (path, reason))
    print(summary(len(jobs) - len(failures), len(failures), len(skipped), elapsed))
    return 1 if failures else 0


if __name__ == "__main__":
    # Worker processes import this file anew; only the client runs the batch.
    sys.exit(run(parse_args(sys.argv[1:])))
