"""The README's Python examples run as written, on copies of the chart."""

import os
import re
import shutil

import numpy as np

from conftest import CHART, SOURCE_DIR


def python_blocks():
    with open(os.path.join(SOURCE_DIR, "README.md")) as f:
        return re.findall(r"```python\n(.*?)```", f.read(), re.S)


def test_the_examples_run(tmp_path, monkeypatch):
    blocks = python_blocks()
    assert len(blocks) == 2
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

    exec(compile(blocks[1], "README.md", "exec"), {})
    assert sorted(os.listdir("thumbs")) == ["a.tga", "b.tga", "c.tga"]
