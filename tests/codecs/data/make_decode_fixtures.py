#!/usr/bin/python3
"""Writes the decoder tests' fixtures (decode_*) into this folder.

Run with Debian's /usr/bin/python3 (Pillow 9.4 with WebP), from anywhere:
    /usr/bin/python3 tests/codecs/data/make_decode_fixtures.py

PNG files are written by the small writer below, since Pillow writes
neither 16-bit colour nor interlaced PNG; every one Pillow can read is read
back by it and checked against the pattern. JPEG and lossy WebP come with
Pillow's own decode of them (*.raw, samples interleaved, rows top to
bottom), which the tests compare against.
"""

import io
import os
import struct
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
# Ghostscript's Adobe RGB (1998) profile (Debian: libgs-common), 564 bytes.
ICC_PROFILE = "/usr/share/color/icc/ghostscript/a98.icc"

W, H = 13, 11  # odd sizes, so that no row or pass lines up with anything


# The same patterns as decode_test_support.h.
def v8(x, y, c):
    return (x * 37 + y * 59 + c * 85 + x * y * 3) & 255


def v16(x, y, c):
    return (x * 9173 + y * 4513 + c * 21845 + x * y * 257) & 65535


def palette_entry(i):
    return ((i * 3) & 255, (255 - i * 5) & 255, (i * 7) & 255)


def palette_alpha(i):
    return (i * 16 + 8) & 255


def palette_index(x, y, n):
    return (x + y * 3) % n


def grey1(x, y):
    return (x * y + x) & 1


def out(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# ---- PNG -----------------------------------------------------------------


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    per_byte = 8 // depth
    row = bytearray()
    for i in range(0, len(samples), per_byte):
        byte = 0
        for j in range(per_byte):
            s = samples[i + j] if i + j < len(samples) else 0
            byte |= s << (8 - depth * (j + 1))
        row.append(byte)
    return bytes(row)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def png(width, height, colour_type, depth, pixel, interlace=False, before_idat=b"",
        after_idat=b"", idat=None):
    """pixel(x, y) gives the stored samples of one pixel as a tuple."""
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        xs = range(x0, width, dx)
        if not xs:
            continue
        for y in range(y0, height, dy):
            samples = [s for x in xs for s in pixel(x, y)]
            raw += b"\0" + pack_row(samples, depth)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlace else 0)
    data = zlib.compress(bytes(raw), 9) if idat is None else idat
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + before_idat + chunk(b"IDAT", data) +
            after_idat + chunk(b"IEND", b""))


def check_with_pillow(name, data, expect):
    im = Image.open(io.BytesIO(data))
    im.load()
    for y in range(im.height):
        for x in range(im.width):
            got = im.getpixel((x, y))
            got = got if isinstance(got, tuple) else (got,)
            assert got == expect(x, y), (name, x, y, got, expect(x, y))


def make_pngs(exif_tiff, xmp):
    n4 = 16  # 4-bit palette, no tRNS
    n8 = 200  # 8-bit palette, tRNS for its first half
    plte4 = chunk(b"PLTE", bytes(c for i in range(n4) for c in palette_entry(i)))
    plte8 = chunk(b"PLTE", bytes(c for i in range(n8) for c in palette_entry(i)))
    trns8 = chunk(b"tRNS", bytes(palette_alpha(i) for i in range(n8 // 2)))
    key = tuple(v8(3, 2, c) for c in range(3))
    trns_rgb = chunk(b"tRNS", struct.pack(">HHH", *key))
    cases = {
        "decode_grey8.png": (0, 8, lambda x, y: (v8(x, y, 0),), False, b""),
        "decode_grey16.png": (0, 16, lambda x, y: (v16(x, y, 0),), False, b""),
        "decode_ga8.png": (4, 8, lambda x, y: (v8(x, y, 0), v8(x, y, 1)), False, b""),
        "decode_ga16.png": (4, 16, lambda x, y: (v16(x, y, 0), v16(x, y, 1)), False, b""),
        "decode_rgb8.png": (2, 8, lambda x, y: tuple(v8(x, y, c) for c in range(3)), False, b""),
        "decode_rgb16.png": (2, 16, lambda x, y: tuple(v16(x, y, c) for c in range(3)), False,
                             b""),
        "decode_rgba8.png": (6, 8, lambda x, y: tuple(v8(x, y, c) for c in range(4)), False, b""),
        "decode_rgba16.png": (6, 16, lambda x, y: tuple(v16(x, y, c) for c in range(4)), False,
                              b""),
        "decode_palette4.png": (3, 4, lambda x, y: (palette_index(x, y, n4),), False, plte4),
        "decode_palette8_trns.png": (3, 8, lambda x, y: (palette_index(x, y, n8),), False,
                                     plte8 + trns8),
        "decode_grey1.png": (0, 1, lambda x, y: (grey1(x, y),), False, b""),
        "decode_rgb8_trns.png": (2, 8, lambda x, y: tuple(v8(x, y, c) for c in range(3)), False,
                                 trns_rgb),
        "decode_rgba8_interlaced.png": (6, 8, lambda x, y: tuple(v8(x, y, c) for c in range(4)),
                                        True, b""),
        "decode_grey16_interlaced.png": (0, 16, lambda x, y: (v16(x, y, 0),), True, b""),
    }
    for name, (colour_type, depth, pixel, interlace, extra) in cases.items():
        data = png(W, H, colour_type, depth, pixel, interlace, before_idat=extra)
        out(name, data)
        if name in ("decode_grey16.png", "decode_grey16_interlaced.png"):
            check_with_pillow(name, data, lambda x, y: (v16(x, y, 0),))
        elif depth == 8 and colour_type != 3 and "trns" not in name:
            check_with_pillow(name, data, pixel)
    check_with_pillow("decode_palette4.png", open(os.path.join(HERE, "decode_palette4.png"),
                                                  "rb").read(),
                      lambda x, y: (palette_index(x, y, n4),))

    # Metadata: iCCP, eXIf and the XMP packet in an iTXt chunk.
    profile = open(ICC_PROFILE, "rb").read()
    iccp = chunk(b"iCCP", b"Adobe RGB\0\0" + zlib.compress(profile))
    exif = chunk(b"eXIf", exif_tiff)
    itxt = chunk(b"iTXt", b"XML:com.adobe.xmp\0\0\0\0\0" + xmp)
    out("decode_meta.png", png(W, H, 2, 8, lambda x, y: tuple(v8(x, y, c) for c in range(3)),
                               before_idat=iccp + exif + itxt))

    # The same two after the image data, where some writers put them.
    out("decode_meta_after_image.png", png(W, H, 2, 8,
                                           lambda x, y: tuple(v8(x, y, c) for c in range(3)),
                                           after_idat=exif + itxt))

    # An inflate bomb: one grey pixel whose stream inflates to 4 MiB of zeros.
    out("decode_bomb.png", png(1, 1, 0, 8, lambda x, y: (0,), idat=zlib.compress(
        b"\0" * (4 << 20), 9)))
    # A header that claims 20000 x 20000 pixels over a few bytes of data.
    out("decode_huge_header.png", png(20000, 20000, 0, 8, lambda x, y: (0,),
                                      idat=zlib.compress(b"\0" * 64)))


# ---- JPEG ------------------------------------------------------------------

JW, JH = 29, 17  # neither a multiple of 8 nor of 16: partial blocks at both edges


def smooth(x, y, c):
    return (x * 8 + y * 5 + c * 60) & 255


def smooth_image(mode):
    im = Image.new("RGB", (JW, JH))
    im.putdata([tuple(smooth(x, y, c) for c in range(3)) for y in range(JH) for x in range(JW)])
    return im.convert(mode)


def save_jpeg(name, im, **options):
    buf = io.BytesIO()
    im.save(buf, "JPEG", **options)
    data = buf.getvalue()
    out(name, data)
    return data


def pillow_raw(data):
    im = Image.open(io.BytesIO(data))
    im.load()
    return im.tobytes()


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def strip_app14(data):
    """The same file without its Adobe (APP14) segment."""
    at = 2
    while data[at] == 0xFF and data[at + 1] != 0xDA:
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        if data[at + 1] == 0xEE:
            return data[:at] + data[at + 2 + length:]
        at += 2 + length
    raise ValueError("no APP14 segment")


def make_jpegs(exif_tiff, xmp):
    profile = open(ICC_PROFILE, "rb").read()
    data = save_jpeg("decode_rgb.jpg", smooth_image("RGB"), quality=90, icc_profile=profile,
                     exif=b"Exif\0\0" + exif_tiff)
    # XMP has no Pillow option here: its APP1 segment goes right after SOI.
    data = data[:2] + segment(0xE1, b"http://ns.adobe.com/xap/1.0/\0" + xmp) + data[2:]
    out("decode_rgb.jpg", data)
    out("decode_rgb.jpg.raw", pillow_raw(data))
    data = save_jpeg("decode_grey.jpg", smooth_image("L"), quality=90)
    out("decode_grey.jpg.raw", pillow_raw(data))
    data = save_jpeg("decode_progressive.jpg", smooth_image("RGB"), quality=85, progressive=True)
    out("decode_progressive.jpg.raw", pillow_raw(data))
    # Pillow writes CMYK the Adobe way, inverted, with an APP14 segment, and
    # inverts it back on reading: the stored samples are 255 minus its decode.
    data = save_jpeg("decode_cmyk_adobe.jpg", smooth_image("CMYK"), quality=90)
    out("decode_cmyk.jpg.raw", bytes(255 - b for b in pillow_raw(data)))
    out("decode_cmyk_plain.jpg", strip_app14(data))


# ---- WebP, BMP, TGA ----------------------------------------------------------


def pattern_image(mode, channels):
    im = Image.new(mode, (W, H))
    im.putdata([tuple(v8(x, y, c) for c in range(channels)) for y in range(H) for x in range(W)])
    return im


def make_webps(exif_tiff, xmp):
    profile = open(ICC_PROFILE, "rb").read()
    pattern_image("RGBA", 4).save(os.path.join(HERE, "decode_lossless_rgba.webp"), lossless=True,
                                  exact=True)
    # EXIF with the "Exif\0\0" some writers put before the TIFF structure.
    pattern_image("RGB", 3).save(os.path.join(HERE, "decode_meta.webp"), lossless=True,
                                 icc_profile=profile, exif=b"Exif\0\0" + exif_tiff, xmp=xmp)
    buf = io.BytesIO()
    smooth_image("RGB").save(buf, "WEBP", quality=80)
    out("decode_lossy.webp", buf.getvalue())
    out("decode_lossy.webp.raw", pillow_raw(buf.getvalue()))
    first = pattern_image("RGB", 3)
    second = Image.new("RGB", (W, H), (200, 10, 30))
    first.save(os.path.join(HERE, "decode_animated.webp"), save_all=True,
               append_images=[second], lossless=True, duration=100)
    # APNG: the first frame is the default image, in the IDAT chunks.
    first.save(os.path.join(HERE, "decode_animated.png"), save_all=True,
               append_images=[second], duration=100)
    pattern_image("RGB", 3).save(os.path.join(HERE, "decode_rgb.bmp"))
    pattern_image("RGBA", 4).save(os.path.join(HERE, "decode_rgba.tga"))


def main():
    exif = Image.Exif()
    exif[0x0112] = 6  # orientation: rotate 90 degrees clockwise to view
    exif[0x010F] = "linscale"  # make
    exif_tiff = exif.tobytes()[6:]  # without "Exif\0\0"
    assert exif_tiff[:4] in (b"MM\0*", b"II*\0")
    out("decode_exif.tiff", exif_tiff)
    xmp = (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
           b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
           b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description '
           b'rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" dc:format="linscale"/>'
           b'</rdf:RDF></x:xmpmeta><?xpacket end="r"?>')
    out("decode_xmp.xml", xmp)
    make_pngs(exif_tiff, xmp)
    make_jpegs(exif_tiff, xmp)
    make_webps(exif_tiff, xmp)


if __name__ == "__main__":
    main()
