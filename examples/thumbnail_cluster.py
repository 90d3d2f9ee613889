#!/usr/bin/env python3
"""Resizes every image of a folder into TGA files on a Dask cluster.

    python3 examples/thumbnail_cluster.py IN_DIR OUT_DIR --width W --height H
        [--filter NAME] [--workers N | --scheduler ADDRESS]

Each file of IN_DIR (hidden entries skipped) becomes OUT_DIR/NAME.tga,
where NAME is its name without its extension, resized by linscale.resize_file
(the command-line tool's run, in-process) as one task per image. By default
the tasks run on a local cluster of N worker processes with one thread each;
--scheduler tcp://host:8786 (or tls://..., with TLS set up in Dask's
configuration) uses an existing cluster instead. Every worker must have the
same linscale version, which is checked before any work starts, and
IN_DIR and OUT_DIR must be on a filesystem that every worker sees under the
same paths.

A file that cannot be resized is reported with the tool's message and does
not stop the others. Entries of IN_DIR that are no regular file (folders,
broken links, FIFOs) are named as skipped. The run ends with a summary line and
exit status 0 when every image was resized, 1 when any failed, 2 when it could
not start: a bad argument, two files with the same NAME, an output that would
be written over an input (same path once links are resolved, or the same
file), or workers with another linscale.
"""

import argparse
import logging
import os
import stat
import sys
import time

import linscale


def resize_one(src, dst, width, height, filter_name):
    """One task: (src, None) when done, (src, "Kind: message") when not."""
    import linscale as worker_linscale  # on the worker, not the client

    try:
        worker_linscale.resize_file(src, dst, width, height, filter_name)
        return src, None
    except (ValueError, OSError, MemoryError, RuntimeError) as e:
        return src, "%s: %s" % (type(e).__name__, e)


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


def plan_jobs(in_dir, out_dir):
    """(source, destination) paths, absolute so that every worker reads the same ones,
    and (path, reason) for each entry that is not a file to resize."""
    jobs, skipped, seen = [], [], {}
    for name in sorted(os.listdir(in_dir)):
        src = os.path.abspath(os.path.join(in_dir, name))
        if name.startswith("."):
            continue
        reason = skip_reason(src)
        if reason:
            skipped.append((src, reason))
            continue
        out_name = os.path.splitext(name)[0] + ".tga"
        if out_name in seen:
            raise ValueError("%s and %s would both be written to %s"
                             % (seen[out_name], name, out_name))
        seen[out_name] = name
        jobs.append((src, os.path.abspath(os.path.join(out_dir, out_name))))
    check_no_input_overwritten(jobs)
    return jobs, skipped


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Resize every image of IN_DIR into OUT_DIR (same names, .tga) with linscale "
        "on a Dask cluster. IN_DIR and OUT_DIR must be on a filesystem that every worker "
        "shares, under the same paths.")
    parser.add_argument("in_dir", metavar="IN_DIR")
    parser.add_argument("out_dir", metavar="OUT_DIR")
    parser.add_argument("--width", type=int, required=True, help="output width, 1..16384")
    parser.add_argument("--height", type=int, required=True, help="output height, 1..16384")
    parser.add_argument("--filter", default="blackman", choices=linscale.FILTERS,
                        metavar="NAME", help="one of: %s (default: blackman)"
                        % ", ".join(linscale.FILTERS))
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                       help="worker processes of a local cluster, one thread each "
                       "(default: one per core)")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="an existing cluster's scheduler, e.g. tcp://host:8786; its "
                       "workers need the same linscale version and the same paths")
    args = parser.parse_args(argv)
    if not (1 <= args.width <= 16384 and 1 <= args.height <= 16384):
        parser.error("--width and --height must be 1..16384")
    if args.workers < 1:
        parser.error("--workers must be at least 1")
    if not os.path.isdir(args.in_dir):
        parser.error("%s is not a folder" % args.in_dir)
    return args


def results_as_they_come(futures, as_completed):
    """Each task's result as it finishes, with a progress bar on a terminal."""
    done = as_completed(futures)
    if not sys.stderr.isatty():
        return (future.result() for future in done)
    from tqdm import tqdm
    return tqdm((future.result() for future in done), total=len(futures), unit="image")


def summary(done, failed, skipped, elapsed):
    rate = done / elapsed if elapsed > 0 else 0.0
    counts = "%d done, %d failed, " % (done, failed)
    if skipped:
        counts += "%d skipped, " % skipped
    return counts + "%.2f s, %.1f images/s" % (elapsed, rate)


def run(args):
    from distributed import Client, LocalCluster, as_completed

    try:
        jobs, skipped = plan_jobs(args.in_dir, args.out_dir)
        os.makedirs(args.out_dir, exist_ok=True)
    except (ValueError, OSError) as e:
        print("thumbnail_cluster: %s" % e, file=sys.stderr)
        return 2
    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=logging.ERROR)
        client = Client(cluster)
    try:
        mismatches = version_mismatches(client, linscale.__version__)
        if mismatches:
            for line in mismatches:
                print("thumbnail_cluster: %s" % line, file=sys.stderr)
            return 2
        start = time.perf_counter()
        futures = [client.submit(resize_one, src, dst, args.width, args.height, args.filter,
                                 pure=False) for src, dst in jobs]
        failures = []
        for src, error in results_as_they_come(futures, as_completed):
            if error:
                failures.append((src, error))
        elapsed = time.perf_counter() - start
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
