#!/usr/bin/env python3
"""Makes the pictures of doc/ (run through scripts/make-docs.sh).

Usage: make_pictures.py LINSCALE LINSCALE_THUMB CHART WORK_DIR OUT_DIR

LINSCALE       the built linscale command
LINSCALE_THUMB the built linscale-thumb command
CHART          the bundled test chart (samples/chart.png)
WORK_DIR       scratch directory; must hold kernels.txt from dump_kernels
OUT_DIR        where gallery-reduce.png, gallery-enlarge.png, gallery-thumbnail.png
               and kernels.png go
"""

import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib import font_manager  # noqa: E402
from PIL import Image, ImageCms, ImageDraw, ImageFont, ImageOps  # noqa: E402

REDUCE_FILTERS = ["box", "tent", "gaussian", "mitchell", "lanczos3", "blackman"]
REDUCE_SIZE = (128, 96)  # a quarter of the 512x384 chart
REDUCE_SHOW = 2  # panels are shown enlarged 2x with nearest neighbour

ENLARGE_FILTERS = ["box", "tent", "mitchell", "catmullrom", "lanczos3", "blackman"]
ENLARGE_CROP = (421, 320, 469, 356)  # 48x36 pixels around the Siemens star's centre
ENLARGE_FACTOR = 6

KERNEL_COLUMNS = 4

LABEL_HEIGHT = 24
GAP = 8


def run_linscale(linscale, src, dst, width, height, filt):
    result = subprocess.run(
        [linscale, src, dst, str(width), str(height), filt],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"linscale failed for {filt}:\n{result.stdout}")
    return Image.open(dst).convert("RGBA")


def checkerboard(size, square=8):
    board = Image.new("RGBA", size, (255, 255, 255, 255))
    draw = ImageDraw.Draw(board)
    for y in range(0, size[1], square):
        for x in range(0, size[0], square):
            if (x // square + y // square) % 2:
                draw.rectangle([x, y, x + square - 1, y + square - 1], fill=(204, 204, 204, 255))
    return board


def label_font():
    path = font_manager.findfont(font_manager.FontProperties(family="DejaVu Sans"))
    return ImageFont.truetype(path, 15)


def compose(panels, columns, out_path):
    """panels: list of (label, RGBA image of equal size), laid out in a grid,
    each over a checkerboard so transparency shows."""
    pw, ph = panels[0][1].size
    rows = (len(panels) + columns - 1) // columns
    sheet = Image.new("RGB", (columns * pw + (columns + 1) * GAP,
                              rows * (ph + LABEL_HEIGHT) + (rows + 1) * GAP), (255, 255, 255))
    draw = ImageDraw.Draw(sheet)
    font = label_font()
    for i, (label, image) in enumerate(panels):
        x = GAP + (i % columns) * (pw + GAP)
        y = GAP + (i // columns) * (ph + LABEL_HEIGHT + GAP)
        sheet.paste(Image.alpha_composite(checkerboard(image.size), image).convert("RGB"), (x, y))
        draw.text((x + pw // 2, y + ph + 4), label, fill=(0, 0, 0), font=font, anchor="ma")
    sheet.save(out_path, optimize=True)


def gallery_reduce(linscale, chart, work, out_dir):
    panels = []
    for filt in REDUCE_FILTERS:
        image = run_linscale(linscale, chart, os.path.join(work, f"reduce-{filt}.tga"),
                             REDUCE_SIZE[0], REDUCE_SIZE[1], filt)
        shown = image.resize((REDUCE_SIZE[0] * REDUCE_SHOW, REDUCE_SIZE[1] * REDUCE_SHOW),
                             Image.NEAREST)
        panels.append((filt, shown))
    compose(panels, 3, os.path.join(out_dir, "gallery-reduce.png"))


def gallery_enlarge(linscale, chart, work, out_dir):
    crop_path = os.path.join(work, "detail.png")
    Image.open(chart).crop(ENLARGE_CROP).save(crop_path)
    w = (ENLARGE_CROP[2] - ENLARGE_CROP[0]) * ENLARGE_FACTOR
    h = (ENLARGE_CROP[3] - ENLARGE_CROP[1]) * ENLARGE_FACTOR
    panels = [(filt, run_linscale(linscale, crop_path, os.path.join(work, f"enlarge-{filt}.tga"),
                                  w, h, filt))
              for filt in ENLARGE_FILTERS]
    compose(panels, 3, os.path.join(out_dir, "gallery-enlarge.png"))


ADOBE_RGB = "/usr/share/color/icc/colord/AdobeRGB1998.icc"
THUMB_BOX = 128


def phone_photo(chart, path):
    """The chart as a phone would store it: turned on its side with EXIF
    orientation 6 (turn 90 degrees clockwise to view), in Adobe RGB with the
    profile embedded, as a JPEG."""
    upright = Image.open(chart).convert("RGB")
    to_adobe = ImageCms.buildTransform(ImageCms.createProfile("sRGB"),
                                       ImageCms.getOpenProfile(ADOBE_RGB), "RGB", "RGB")
    stored = ImageCms.applyTransform(upright, to_adobe).transpose(Image.ROTATE_90)
    exif = Image.Exif()
    exif[0x0112] = 6
    with open(ADOBE_RGB, "rb") as f:
        stored.save(path, quality=92, exif=exif.tobytes(), icc_profile=f.read())


def gallery_thumbnail(linscale, linscale_thumb, chart, work, out_dir):
    """A phone photo's thumbnail: what Pillow shows (orientation and profile
    applied), what linscale-thumb makes, and what the linscale command makes
    of the same file (it reads neither the orientation nor the profile)."""
    photo = os.path.join(work, "phone.jpg")
    phone_photo(chart, photo)
    source = ImageOps.exif_transpose(Image.open(photo))
    reference = ImageCms.profileToProfile(source, ADOBE_RGB, ImageCms.createProfile("sRGB"))
    reference.thumbnail((THUMB_BOX, THUMB_BOX), Image.LANCZOS)
    thumb = os.path.join(work, "phone_thumb.png")
    result = subprocess.run([linscale_thumb, "-s", str(THUMB_BOX), "-o", thumb, photo],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit(f"linscale-thumb failed:\n{result.stdout}")
    stored_w, stored_h = Image.open(photo).size
    scale = THUMB_BOX / max(stored_w, stored_h)
    plain = run_linscale(linscale, photo, os.path.join(work, "phone.tga"),
                         round(stored_w * scale), round(stored_h * scale), "lanczos3")
    panels = []
    for label, image in (("Pillow (averages in gamma space)", reference),
                         ("linscale-thumb", Image.open(thumb)), ("linscale", plain)):
        canvas = Image.new("RGBA", (THUMB_BOX, THUMB_BOX), (255, 255, 255, 255))
        image = image.convert("RGBA")
        canvas.paste(image, ((THUMB_BOX - image.width) // 2, (THUMB_BOX - image.height) // 2))
        panels.append((label, canvas.resize((2 * THUMB_BOX, 2 * THUMB_BOX), Image.NEAREST)))
    compose(panels, 3, os.path.join(out_dir, "gallery-thumbnail.png"))


def kernel_plots(work, out_dir):
    kernels = {}  # name -> (support, [t], [value]), in table order
    with open(os.path.join(work, "kernels.txt")) as f:
        for line in f:
            name, support, t, value = line.split()
            entry = kernels.setdefault(name, (float(support), [], []))
            entry[1].append(float(t))
            entry[2].append(float(value))
    if not kernels:
        sys.exit("dump_kernels gave no kernels")

    # Four plots a row, as many rows as the filter table needs.
    rows = (len(kernels) + KERNEL_COLUMNS - 1) // KERNEL_COLUMNS
    fig, axes = plt.subplots(rows, KERNEL_COLUMNS, figsize=(12, 2.25 * rows), dpi=80,
                             squeeze=False)
    for ax in axes.flat[len(kernels):]:
        ax.set_visible(False)
    for ax, (name, (support, ts, values)) in zip(axes.flat, kernels.items()):
        ax.axhline(0, color="0.6", linewidth=0.8)
        for edge in (-support, support):
            ax.axvline(edge, color="0.75", linewidth=0.8, linestyle="--")
        ax.plot(ts, values, color="tab:blue", linewidth=1.6)
        ax.set_title(f"{name}  (support {support:g})", fontsize=11)
        ax.set_xlim(ts[0], ts[-1])
        ax.set_ylim(-0.25, 1.1)
        ax.tick_params(labelsize=8)
    fig.suptitle("linscale filter kernels: weight against distance t (dashed: support)",
                 fontsize=13)
    fig.tight_layout()
    fig.savefig(os.path.join(out_dir, "kernels.png"), metadata={"Software": None})
    plt.close(fig)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    linscale, linscale_thumb, chart, work, out_dir = sys.argv[1:]
    gallery_reduce(linscale, chart, work, out_dir)
    gallery_enlarge(linscale, chart, work, out_dir)
    gallery_thumbnail(linscale, linscale_thumb, chart, work, out_dir)
    kernel_plots(work, out_dir)


if __name__ == "__main__":
    main()
