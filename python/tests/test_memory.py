"""Repeated calls must not grow the process: nothing leaks per call, on success or failure."""

import os
import resource

import numpy as np
import pytest

import linscale
from conftest import png_bytes

PAGE = resource.getpagesize()


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


def growth(call, rounds, warm_up=200):
    for _ in range(warm_up):  # allocator pools and caches settle first
        call()
    before = resident_bytes()
    for _ in range(rounds):
        call()
    return resident_bytes() - before


def test_resize_does_not_grow():
    rng = np.random.default_rng(7)
    image = rng.integers(0, 256, (40, 50, 4), np.uint8)
    floats = image.astype(np.float32)[::-1] / 255

    def call():
        linscale.resize(image, 33, 21, "lanczos3", alpha="premultiplied", threads=2)
        linscale.resize(floats, 70, 90)
        with pytest.raises(ValueError):
            linscale.resize(image, 10, 10, "nonesuch")

    # Each round handles ~25 KB; a leak of any of it shows as megabytes.
    assert growth(call, 3000) < 4 << 20


def test_resize_file_does_not_grow(tmp_path):
    src = tmp_path / "in.png"
    src.write_bytes(png_bytes(np.arange(150 * 200 * 3, dtype=np.uint32).astype(np.uint8)
                              .reshape(150, 200, 3)))
    dst = tmp_path / "out.tga"

    def fail():
        with pytest.raises(linscale.ImageError):
            linscale.resize_file(tmp_path / "missing.png", dst, 20, 15)

    # A failed run's only heap blocks are its ~100 bytes of collected lines.
    assert growth(fail, 20000) < 1 << 20
    # A written file's run holds ~100 KB of pixels; writing syncs, so fewer rounds.
    assert growth(lambda: linscale.resize_file(src, dst, 190, 140), 300, 50) < 4 << 20
    assert sorted(os.listdir(tmp_path)) == ["in.png", "out.tga"]
