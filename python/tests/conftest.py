"""Fixtures shared by the package's tests: PNG and TGA files made and read
with the standard library and numpy, and the command-line tool to compare with.

ctest sets LINSCALE_BINARY, LINSCALE_RAW_DRIVER and LINSCALE_SOURCE_DIR and
puts the build's package first on PYTHONPATH.
"""

import ast
import glob
import os
import re
import struct
import subprocess
import zlib

import numpy as np
import pytest

SOURCE_DIR = os.environ.get(
    "LINSCALE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CHART = os.path.join(SOURCE_DIR, "samples", "chart.png")



def _tool_messages():
    """The tool's message formats by name (MSG_...), read from its messages.h."""
    headers = [path for pattern in ("*/messages.h", "*/*/messages.h")
               for path in glob.glob(os.path.join(SOURCE_DIR, pattern))
               if not os.path.relpath(path, SOURCE_DIR).startswith("build")]
    assert len(headers) == 1, headers
    with open(headers[0]) as f:
        text = f.read()
    messages = {}
    for name, literals in re.findall(
            r'constexpr const char (MSG_\w+)\[\]\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);', text):
        pieces = re.findall(r'"(?:[^"\\]|\\.)*"', literals)
        messages[name] = "".join(ast.literal_eval(piece) for piece in pieces)
    assert "MSG_LOAD_FAILED" in messages, headers[0]
    return messages


MESSAGES = _tool_messages()


def message(name, *args):
    """A line of the tool filled in as its printf fills it, without the newline;
    the module raises its errors with these texts."""
    return (MESSAGES[name] % args).rstrip("\n")


def unknown_filter_message(name, filters):
    """The tool's line for an unknown filter name, listing filters."""
    return (message("MSG_UNKNOWN_FILTER", name) + MESSAGES["MSG_FILTER_FIRST"] % filters[0]
            + "".join(MESSAGES["MSG_FILTER_NEXT"] % f for f in filters[1:]))


# PNG colour type for each channel count: grey, grey+alpha, RGB, RGBA.
PNG_COLOUR_TYPE = {1: 0, 2: 4, 3: 2, 4: 6}


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_bytes(pixels):
    """An 8-bit PNG of a (H, W) or (H, W, C) uint8 array, rows unfiltered."""
    pixels = np.asarray(pixels, dtype=np.uint8)
    if pixels.ndim == 2:
        pixels = pixels[:, :, None]
    height, width, channels = pixels.shape
    header = struct.pack(">IIBBBBB", width, height, 8, PNG_COLOUR_TYPE[channels], 0, 0, 0)
    rows = np.zeros((height, 1 + width * channels), np.uint8)  # filter byte 0: none
    rows[:, 1:] = pixels.reshape(height, width * channels)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(rows.tobytes(), 6)) + _chunk(b"IEND", b""))


def write_png(path, pixels):
    with open(path, "wb") as f:
        f.write(png_bytes(pixels))
    return str(path)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """Pixels of an 8-bit, non-interlaced PNG (as samples/chart.png is), (H, W, C) uint8."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and interlace == 0, "only 8-bit non-interlaced PNGs"
    channels = {v: k for k, v in PNG_COLOUR_TYPE.items()}[colour]
    stride = width * channels
    raw = zlib.decompress(idat)
    out = np.zeros((height, stride), np.uint8)
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 0xFF
        elif kind == 2:
            row = bytearray((np.frombuffer(row, np.uint8) + np.frombuffer(prev, np.uint8)).tobytes())
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                up_left = prev[i - channels] if i >= channels else 0
                row[i] = (row[i] + _paeth(left, prev[i], up_left)) & 0xFF
        out[y] = np.frombuffer(bytes(row), np.uint8)
        prev = row
    return out.reshape(height, width, channels)


def tga_pixels(data):
    """The pixels of the tool's TGA file as (H, W, C) in the source's channel order.

    The tool stores grey as three equal bytes, colour as B, G, R, alpha last,
    bottom row first; channels says which of those the source had.
    """
    width, height = struct.unpack("<HH", data[12:16])
    depth = data[16]
    pixels = np.frombuffer(data[18:], np.uint8).reshape(height, width, depth // 8)[::-1]
    return pixels


def tga_to_channels(data, channels):
    pixels = tga_pixels(data)
    if channels == 1:
        return pixels[:, :, :1]
    if channels == 2:
        return pixels[:, :, [0, 3]]
    if channels == 3:
        return pixels[:, :, [2, 1, 0]]
    return pixels[:, :, [2, 1, 0, 3]]


def channel_variants(rgba):
    """Grey, grey+alpha, RGB and RGBA images made from one RGBA image, by channel count."""
    grey = ((rgba[:, :, 0].astype(np.uint32) * 3 + rgba[:, :, 1].astype(np.uint32) * 5
             + rgba[:, :, 2].astype(np.uint32) * 2) // 10).astype(np.uint8)
    return {
        1: grey[:, :, None].copy(),
        2: np.dstack([grey, rgba[:, :, 3]]),
        3: rgba[:, :, :3].copy(),
        4: rgba.copy(),
    }


def run_tool(*args):
    """Runs the command-line tool; returns (exit status, standard output)."""
    done = subprocess.run([os.environ["LINSCALE_BINARY"]] + [str(a) for a in args],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    return done.returncode, done.stdout.decode()


def tool_tga(src, dst, width, height, filter_name="blackman"):
    status, output = run_tool(src, dst, width, height, filter_name)
    assert status == 0, output
    with open(dst, "rb") as f:
        return f.read()


@pytest.fixture(scope="session")
def chart_rgba():
    pixels = read_png(CHART)
    assert pixels.shape == (384, 512, 4)
    return pixels


@pytest.fixture(scope="session")
def chart_files(chart_rgba, tmp_path_factory):
    """PNG files of the chart with 1 to 4 channels, and their pixels, by channel count."""
    folder = tmp_path_factory.mktemp("charts")
    return {n: (write_png(folder / ("chart%d.png" % n), pixels), pixels)
            for n, pixels in channel_variants(chart_rgba).items()}
