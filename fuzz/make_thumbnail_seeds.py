#!/usr/bin/env python3
"""Writes the seed corpus of the thumbnail target: small files of every format
the codecs read, with the metadata that steers the pipeline (EXIF orientation,
ICC profiles, Adobe CMYK, 16-bit, palettes with transparency, animation).
Each file gets one trailing byte, which the target reads as its options.

Made with Pillow (Debian: python3-pil) and Debian's ICC profiles
(icc-profiles-free, colord-data, libgs-common).

Usage: /usr/bin/python3 make_thumbnail_seeds.py [OUTPUT_DIR]
"""
import io
import os
import sys

from PIL import Image

ICC = "/usr/share/color/icc"


def picture(mode, w=13, h=9):
    im = Image.new("RGBA", (w, h))
    im.putdata([(x * 19 % 256, y * 29 % 256, (x + y) * 11 % 256, 255 if (x + y) % 3 else 40)
                for y in range(h) for x in range(w)])
    return im.convert(mode)


def profile(name):
    with open(os.path.join(ICC, name), "rb") as f:
        return f.read()


def saved(im, fmt, **kw):
    out = io.BytesIO()
    im.save(out, fmt, **kw)
    return out.getvalue()


def exif(orientation):
    e = Image.Exif()
    e[0x0112] = orientation
    return e.tobytes()


def seeds():
    rgb = picture("RGB")
    yield "jpeg_orientation6_adobe_rgb", saved(rgb, "JPEG", exif=exif(6),
                                               icc_profile=profile("ghostscript/a98.icc"))
    yield "jpeg_grey_orientation8", saved(picture("L"), "JPEG", exif=exif(8), progressive=True)
    yield "jpeg_cmyk_profile", saved(picture("CMYK"), "JPEG",
                                     icc_profile=profile("ghostscript/ps_cmyk.icc"))
    yield "jpeg_cmyk_plain", saved(picture("CMYK"), "JPEG")
    yield "png_rgba_orientation3", saved(picture("RGBA"), "PNG", exif=exif(3))
    yield "png_rgb_prophoto", saved(rgb, "PNG", icc_profile=profile("ghostscript/rommrgb.icc"))
    yield "png_grey16", saved(picture("L").point(lambda v: v * 257).convert("I"), "PNG")
    yield "png_palette_trns", saved(picture("RGBA").convert("P"), "PNG", transparency=0)
    yield "png_interlaced", saved(rgb, "PNG", optimize=False, interlace=1)
    yield "png_grey_profile", saved(picture("L"), "PNG",
                                    icc_profile=profile("ghostscript/sgray.icc"))
    yield "webp_lossy_alpha", saved(picture("RGBA"), "WEBP", quality=50,
                                    icc_profile=profile("ghostscript/a98.icc"))
    yield "webp_lossless_exif", saved(rgb, "WEBP", lossless=True, exif=exif(6))
    frames = [picture("RGB"), picture("RGB").transpose(Image.FLIP_LEFT_RIGHT)]
    yield "webp_animated", saved(frames[0], "WEBP", save_all=True, append_images=frames[1:])
    yield "gif", saved(picture("P"), "GIF")
    yield "bmp", saved(rgb, "BMP")


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "corpus", "thumbnail")
    os.makedirs(out_dir, exist_ok=True)
    for i, (name, data) in enumerate(seeds()):
        # The option byte: formats, crop, rotation and metadata vary over the seeds.
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data + bytes([(i * 37 + 5) & 0xFF]))


if __name__ == "__main__":
    main()
