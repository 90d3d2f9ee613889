"""linscale.resize_file: the tool's run in-process, byte for byte, silent, with
its failures as exceptions and safe on several threads at once."""

import errno
import os
import pathlib
import struct
import subprocess
import sys
import threading
import zlib

import numpy as np
import pytest

import linscale
from conftest import CHART, message, png_bytes, run_tool, tool_tga, write_png


def read(path):
    with open(path, "rb") as f:
        return f.read()


@pytest.mark.parametrize("channels", [1, 2, 3, 4])
def test_same_file_as_the_tool(chart_files, channels, tmp_path, capfd):
    src = chart_files[channels][0]
    for width, height, filter_name in [(256, 192, "blackman"), (513, 97, "lanczos6")]:
        expected = tool_tga(src, tmp_path / "tool.tga", width, height, filter_name)
        assert linscale.resize_file(src, tmp_path / "py.tga", width, height, filter_name) is None
        assert read(tmp_path / "py.tga") == expected
    # Nothing printed, and no temporary file left beside the output.
    assert capfd.readouterr() == ("", "")
    assert sorted(os.listdir(tmp_path)) == ["py.tga", "tool.tga"]


def test_paths_of_every_kind_and_the_default_filter(tmp_path):
    expected = tool_tga(CHART, tmp_path / "tool.tga", 64, 48)
    targets = [str(tmp_path / "a.tga"), tmp_path / "b.tga", os.fsencode(tmp_path / "c.tga"),
               tmp_path / "no extension"]
    for target in targets:
        linscale.resize_file(pathlib.Path(CHART), target, 64, 48)
        assert read(target) == expected
    # An existing file is replaced whole.
    linscale.resize_file(CHART, targets[0], 64, 48)
    assert read(targets[0]) == expected


def damaged_png():
    whole = png_bytes(np.full((20, 20, 3), 99, np.uint8))
    return whole[:len(whole) // 2]


def wide_png(width, height=1, interlace=0):
    """A grey PNG of any size, zlib-compressed without holding the pixels twice.
    An interlaced one (whose data here is too short for its passes) is decoded whole."""
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, interlace)
    row = bytes(1 + width)
    compressor = zlib.compressobj(6)
    idat = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", idat)
            + chunk(b"IEND", b""))


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("inputs")
    files = {"chart": CHART}
    for name, data in [("damaged", damaged_png()), ("empty", b""), ("text", b"not an image\n"),
                       ("too wide", wide_png(16385)), ("widest", wide_png(16384))]:
        files[name] = str(folder / name)
        with open(files[name], "wb") as f:
            f.write(data)
    return files


# (input, width, height, filter, exception type)
FAILURES = [
    ("chart", 0, 48, "blackman", ValueError),
    ("chart", 64, 16385, "blackman", ValueError),
    ("chart", 2**40, 48, "blackman", ValueError),
    ("chart", 64, 48, "Lanczos3", ValueError),
    ("widest", 1, 1, "blackman", ValueError),
    ("missing", 64, 48, "blackman", linscale.ImageError),
    ("damaged", 64, 48, "blackman", linscale.ImageError),
    ("empty", 64, 48, "blackman", linscale.ImageError),
    ("text", 64, 48, "blackman", linscale.ImageError),
    ("too wide", 64, 48, "blackman", linscale.ImageError),
]


@pytest.mark.parametrize("name,width,height,filter_name,error", FAILURES)
def test_failures_carry_the_tools_message(inputs, tmp_path, capfd, name, width, height,
                                          filter_name, error):
    src = inputs.get(name, str(tmp_path / "missing.png"))
    dst = tmp_path / "out.tga"
    status, output = run_tool(src, dst, min(width, 2**31 - 1), height, filter_name)
    assert status == 1
    with pytest.raises(error) as raised:
        linscale.resize_file(src, dst, width, height, filter_name)
    assert str(raised.value) == output.splitlines()[-1]
    if error is linscale.ImageError:
        assert raised.value.filename == src
    assert not dst.exists() and os.listdir(tmp_path) == []
    assert capfd.readouterr() == ("", "")


def test_failed_writing_is_an_os_error_with_errno_and_leaves_nothing(tmp_path):
    # The errno tells the causes apart, and picks Python's subclass for it.
    cases = [
        (tmp_path / "no such folder" / "out.tga", errno.ENOENT, FileNotFoundError),
        (tmp_path, errno.EISDIR, IsADirectoryError),
        (tmp_path / "file" / "out.tga", errno.ENOTDIR, NotADirectoryError),
        ("/dev/full", errno.ENOSPC, OSError),
    ]
    (tmp_path / "file").write_bytes(b"keep")
    for dst, number, error in cases:
        with pytest.raises(error) as raised:
            linscale.resize_file(CHART, dst, 64, 48)
        assert raised.value.errno == number, dst
        assert raised.value.strerror == message("MSG_WRITE_FAILED")
        assert raised.value.filename == str(dst)
    assert sorted(os.listdir(tmp_path)) == ["file"]
    assert (tmp_path / "file").read_bytes() == b"keep"


def test_failed_writing_keeps_the_old_file(tmp_path):
    # A file size limit stops the write half-way; the old file must survive
    # whole and no temporary file remain. Run in a child process, since the
    # limit is process-wide.
    dst = tmp_path / "out.tga"
    dst.write_bytes(b"old content")
    code = (
        "import errno, resource, sys, linscale\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))\n"
        "try:\n"
        "    linscale.resize_file(sys.argv[1], sys.argv[2], 256, 192)\n"
        "except OSError as e:\n"
        "    print(type(e).__name__, errno.errorcode[e.errno], e.filename, e.strerror)\n")
    done = subprocess.run([sys.executable, "-c", code, CHART, str(dst)], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, check=False)
    assert done.stdout.decode().strip() == "OSError EFBIG %s %s" % (dst,
                                                                   message("MSG_WRITE_FAILED"))
    assert dst.read_bytes() == b"old content"
    assert os.listdir(tmp_path) == ["out.tga"]


def test_out_of_memory_is_a_memory_error(tmp_path):
    # 8192 x 8192 grey decodes to 64 MiB; the child's address space has far less to spare.
    # Interlaced, since a plain PNG streams through in a few rows.
    src = tmp_path / "big.png"
    src.write_bytes(wide_png(8192, 8192, interlace=1))
    code = (
        "import resource, sys, linscale\n"
        "used = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()\n"
        "limit = used + (16 << 20)\n"
        "resource.setrlimit(resource.RLIMIT_AS, (limit, limit))\n"
        "try:\n"
        "    linscale.resize_file(sys.argv[1], sys.argv[2], 64, 64)\n"
        "except MemoryError as e:\n"
        "    print('MemoryError:', e)\n")
    done = subprocess.run([sys.executable, "-c", code, str(src), str(tmp_path / "out.tga")],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    assert done.stdout.decode().strip() == "MemoryError: " + message("MSG_OUT_OF_MEMORY"), \
        done.stdout.decode()
    assert os.listdir(tmp_path) == ["big.png"]


def test_refusals_of_types(tmp_path):
    with pytest.raises(TypeError):
        linscale.resize_file(3, tmp_path / "out.tga", 64, 48)
    with pytest.raises(TypeError):
        linscale.resize_file(CHART, tmp_path / "out.tga", "64", 48)
    for args in [(CHART + "\0.png", tmp_path / "out.tga", 64, 48),
                 (CHART, tmp_path / "out.tga", 64, 48, "box\0")]:
        with pytest.raises(ValueError, match="embedded null byte"):
            linscale.resize_file(*args)
    assert os.listdir(tmp_path) == []


def test_several_threads_at_once(chart_files, tmp_path):
    # Every thread its own mix of channel counts, sizes and failures; each
    # result must be the tool's file or the tool's message.
    jobs = []
    for i in range(24):
        channels = 1 + i % 4
        src = chart_files[channels][0] if i % 6 else str(tmp_path / "missing.png")
        jobs.append((src, tmp_path / ("out%d.tga" % i), 40 + 7 * i, 30 + 5 * i))
    expected = {}
    for src, dst, width, height in jobs:
        status, output = run_tool(src, tmp_path / "tool.tga", width, height)
        expected[dst] = read(tmp_path / "tool.tga") if status == 0 else output.splitlines()[-1]
    results = {}
    barrier = threading.Barrier(6)

    def work(share):
        barrier.wait()
        for src, dst, width, height in share:
            try:
                linscale.resize_file(src, dst, width, height)
                results[dst] = read(dst)
            except linscale.ImageError as e:
                results[dst] = str(e)

    threads = [threading.Thread(target=work, args=(jobs[k::6],)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == expected
    assert not [n for n in os.listdir(tmp_path) if n.startswith(".")]
