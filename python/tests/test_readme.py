"""The README's Python examples run as written, on copies of the chart."""

import os
import re
import shutil

import numpy as np

import linscale

from conftest import CHART, SOURCE_DIR


def python_blocks():
    with open(os.path.join(SOURCE_DIR, "README.md")) as f:
        return re.findall(r"```python\n(.*?)```", f.read(), re.S)


def test_the_examples_run(tmp_path, monkeypatch):
    blocks = python_blocks()
    assert len(blocks) == 3
    monkeypatch.chdir(tmp_path)
    # The decoder goes by content, so the chart serves as every photo.
    shutil.copy(CHART, "photo.jpg")
    os.mkdir("photos")
    os.mkdir("thumbs")
    for name in ("a.jpg", "b.jpg", "c.jpg"):
        shutil.copy(CHART, os.path.join("photos", name))

    api = {}
    exec(compile(blocks[0], "README.md", "exec"), api)
    assert api["thumb"].shape == (600, 800, 4) and api["thumb"].dtype == np.uint8
    assert api["hdr"].shape == (240, 320, 3) and api["hdr"].dtype == np.float32
    assert os.path.getsize("thumb.tga") == 18 + 256 * 192 * 4

    if linscale.HAS_THUMBNAIL:  # built with the codecs
        thumbs = {}
        exec(compile(blocks[1], "README.md", "exec"), thumbs)
        assert sorted(os.listdir("thumbs")) == ["a.webp", "b.webp", "c.webp"]
        assert thumbs["square"].shape == (128, 128, 4)
        assert thumbs["pixels"].shape == (384, 512, 4)
        assert thumbs["facts"]["width"] == 512 and thumbs["facts"]["format"] == "png"

    exec(compile(blocks[2], "README.md", "exec"), {})
    assert {"a.tga", "b.tga", "c.tga"} <= set(os.listdir("thumbs"))
