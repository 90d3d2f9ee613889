#!/usr/bin/env python3
"""Writes the fuzz seed corpora: small valid images of each format the tool
reads (JPEG, PNG, BMP, PSD, TGA, HDR) in each channel count and the common
variants (palettes, RLE, 16-bit, progressive...), and engine API seeds.

Everything but JPEG is written here with the standard library; JPEG files are
made with cjpeg (Debian: libjpeg-turbo-progs), installed when missing.

Each image file gets three trailing bytes, which the decoders ignore and the
file target reads as output width, height and filter.

Usage: make_seeds.py [OUTPUT_ROOT]   (default: the corpus folder next to this file)
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

W, H = 7, 5


def pattern(channels, w=W, h=H):
    """Rows top to bottom of interleaved bytes with detail, gradients and alpha."""
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            px = [(x * 37 + y * 91) % 256, (x * 255 // max(w - 1, 1)), (y * 255 // max(h - 1, 1)),
                  255 - (x + y) * 20 % 256]
            if channels == 1:
                row += [px[0]]
            elif channels == 2:
                row += [px[0], px[3]]
            else:
                row += px[:channels]
        rows.append(bytes(row))
    return rows


# ---- PNG ----
def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_stream(color_type, stream_parts, bit_depth=8, palette=None, extra=(), w=W, h=H,
               interlace=0):
    """A PNG with the zlib stream split over one IDAT per part, and extra
    chunks (kind, data) after PLTE."""
    ihdr = struct.pack(">IIBBBBB", w, h, bit_depth, color_type, 0, 0, interlace)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
    if palette:
        out += png_chunk(b"PLTE", palette)
    out += b"".join(png_chunk(k, d) for k, d in extra)
    out += b"".join(png_chunk(b"IDAT", part) for part in stream_parts)
    return out + png_chunk(b"IEND", b"")


def png(color_type, rows, bit_depth=8, palette=None, w=W, h=H, interlace=0):
    raw = b"".join(b"\x00" + r for r in rows)
    return png_stream(color_type, [zlib.compress(raw, 9)], bit_depth, palette, w=w, h=h,
                      interlace=interlace)


def pngs():
    yield "grey.png", png(0, pattern(1))
    yield "grey_alpha.png", png(4, pattern(2))
    yield "rgb.png", png(2, pattern(3))
    yield "rgba.png", png(6, pattern(4))
    yield "rgb16.png", png(2, [bytes(b for v in r for b in (v, v ^ 0x5A)) for r in pattern(3)], 16)
    palette = bytes(v for i in range(16) for v in (i * 16, 255 - i * 16, i * 8))
    yield "palette.png", png(3, [bytes((x + y) % 16 for x in range(W)) for y in range(H)],
                             palette=palette)
    # 1-bit grey: 7 pixels fit in one byte per row.
    yield "grey1bit.png", png(0, [bytes([0b10110010 ^ (y * 0x11 & 0xFF)]) for y in range(H)], 1)


def png_with(color_type, rows, extra, bit_depth=8, palette=None):
    """A PNG with extra chunks (kind, data) between PLTE and IDAT."""
    plain = png(color_type, rows, bit_depth, palette)
    at = plain.index(b"IDAT") - 4
    return plain[:at] + b"".join(png_chunk(k, d) for k, d in extra) + plain[at:]


def png_keys():
    # Transparency keys and palettes as stb_image reads them, and a chunk
    # it skips: the PNG row path must give the same bytes.
    yield "grey_trns.png", png_with(0, pattern(1), [(b"tRNS", b"\x00\x40")])
    yield "rgb_trns.png", png_with(2, pattern(3), [(b"tRNS", b"\x00\x40\x00\x80\x00\xc0")])
    grey16 = [bytes(b for v in r for b in (v, v ^ 0x33)) for r in pattern(1)]
    yield "grey16_trns.png", png_with(0, grey16, [(b"tRNS", bytes(grey16[0][:2]))], 16)
    palette = bytes(v for i in range(3) for v in (i * 80, 255 - i * 80, 40))
    yield "palette2_short_trns.png", png_with(
        3, [bytes([0b00011011 ^ y, 0b11100100]) for y in range(H)],
        [(b"tRNS", b"\x80\x00"), (b"gAMA", b"\x00\x00\xb1\x8f")], 2, palette)
    yield "grey4_trns.png", png_with(0, [bytes([0x12 * (y + 1) & 0xFF] * 4) for y in range(H)],
                                     [(b"tRNS", b"\x00\x03")], 4)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]  # first x, first y, x step, y step of each pass


def adam7_raw(rows, bytes_per_pixel, w=W, h=H):
    """Filter-0 rows of the seven interlace passes; empty passes have none."""
    raw = b""
    for x0, y0, dx, dy in ADAM7:
        xs = range(x0, w, dx)
        for y in range(y0, h, dy) if xs else ():
            raw += b"\x00" + b"".join(rows[y][x * bytes_per_pixel:(x + 1) * bytes_per_pixel]
                                      for x in xs)
    return raw


def stream_ending_stored(raw, compressed_bytes):
    """A zlib stream: the first bytes compressed (closed by an empty stored
    block, as a sync flush does), the rest in one final stored block."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = c.compress(raw[:compressed_bytes]) + c.flush(zlib.Z_SYNC_FLUSH)
    rest = raw[compressed_bytes:]
    stored = b"\x01" + struct.pack("<HH", len(rest), len(rest) ^ 0xFFFF) + rest
    stream = b"\x78\xda" + head + stored + struct.pack(">I", zlib.adler32(raw))
    assert zlib.decompress(stream) == raw
    return stream, len(stream) - len(rest) - 4  # and where the stored data starts


def png_chunk_seeds():
    # Chunk structure for the chunk-level mutator to take apart: streams over
    # several IDATs, one cut inside a stored block, interlacing, a full tRNS.
    rgb = zlib.compress(b"".join(b"\x00" + r for r in pattern(3)), 9)
    yield "rgb_three_idats.png", png_stream(2, [rgb[:7], rgb[7:-6], rgb[-6:]])
    stream, stored_at = stream_ending_stored(b"".join(b"\x00" + r for r in pattern(4)), 2 * 29)
    yield "rgba_idat_cut_in_stored_block.png", png_stream(
        6, [stream[:stored_at + 8], stream[stored_at + 8:]])
    yield "rgb_interlaced.png", png_stream(2, [zlib.compress(adam7_raw(pattern(3), 3), 9)],
                                           interlace=1)
    palette = bytes(v for i in range(16) for v in (255 - i * 16, i * 16, 128))
    indices = zlib.compress(b"".join(b"\x00" + bytes((x * 3 + y) % 16 for x in range(W))
                                     for y in range(H)), 9)
    yield "palette_trns_two_idats.png", png_stream(
        3, [indices[:len(indices) // 2], indices[len(indices) // 2:]], palette=palette,
        extra=[(b"tRNS", bytes(i * 17 for i in range(16)))])


# ---- BMP ----
def bmp(bits, rows_bottom_up, palette=b"", compression=0, masks=b"", header_size=40, w=W, h=H):
    data = b"".join(rows_bottom_up)
    offset = 14 + header_size + len(palette)
    info = struct.pack("<IiiHHIIiiII", header_size, w, h, 1, bits, compression, len(data), 2835,
                       2835, len(palette) // 4, 0)
    if header_size > 40:
        info += masks.ljust(header_size - 40, b"\x00")
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def pad4(b):
    return b + b"\x00" * (-len(b) % 4)


def bmps():
    rgb = pattern(3)
    rows24 = [pad4(bytes(v for i in range(W) for v in reversed(r[3 * i:3 * i + 3]))) for r in rgb]
    yield "rgb24.bmp", bmp(24, rows24[::-1])
    rgba = pattern(4)
    rows32 = [bytes(v for i in range(W) for v in (r[4 * i + 2], r[4 * i + 1], r[4 * i], r[4 * i + 3]))
              for r in rgba]
    masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    yield "rgba32.bmp", bmp(32, rows32[::-1], compression=3, masks=masks, header_size=108)
    palette = bytes(v for i in range(256) for v in (i, 255 - i, (i * 7) % 256, 0))
    rows8 = [pad4(r) for r in pattern(1)]
    yield "palette8.bmp", bmp(8, rows8[::-1], palette=palette)
    # RLE8 (which the decoder refuses): each row as one literal run, end of line; end of bitmap.
    rle = b""
    for r in pattern(1)[::-1]:
        rle += bytes([0, len(r)]) + r + (b"\x00" if len(r) % 2 else b"") + b"\x00\x00"
    yield "rle8_unsupported.bmp", bmp(8, [rle + b"\x00\x01"], palette=palette, compression=1)
    rows16 = [pad4(b"".join(struct.pack("<H", ((v >> 3) << 10) | ((v >> 3) << 5) | (v >> 3))
                            for v in r)) for r in pattern(1)]
    yield "rgb16.bmp", bmp(16, rows16[::-1])


# ---- TGA ----
def tga(image_type, bits, data, descriptor=0x20, cmap=b"", cmap_bits=0, w=W, h=H):
    cmap_type = 1 if cmap else 0
    cmap_len = len(cmap) // (cmap_bits // 8) if cmap else 0
    header = struct.pack("<BBBHHBHHHHBB", 0, cmap_type, image_type, 0, cmap_len, cmap_bits, 0, 0,
                         w, h, bits, descriptor)
    return header + cmap + data


def tga_rle(pixels, bpp):
    """Alternating raw and repeat packets, to cover both."""
    out, i, n = b"", 0, len(pixels) // bpp
    while i < n:
        run = min(3, n - i)
        px = pixels[i * bpp:(i + run) * bpp]
        if (i // 3) % 2 == 0:
            out += bytes([run - 1]) + px
        else:
            out += bytes([0x80 | (run - 1)]) + px[:bpp]
        i += run
    return out


def tgas():
    grey = b"".join(pattern(1))
    ga = b"".join(pattern(2))
    bgr = b"".join(bytes(v for i in range(W) for v in reversed(r[3 * i:3 * i + 3])) for r in pattern(3))
    bgra = b"".join(bytes(v for i in range(W) for v in (r[4 * i + 2], r[4 * i + 1], r[4 * i], r[4 * i + 3]))
                    for r in pattern(4))
    yield "grey.tga", tga(3, 8, grey)
    yield "grey_alpha.tga", tga(3, 16, ga, 0x28)
    yield "rgb.tga", tga(2, 24, bgr)
    yield "rgba_bottom_up.tga", tga(2, 32, bgra, 0x08)
    yield "rgb_rle.tga", tga(10, 24, tga_rle(bgr, 3))
    yield "grey_rle.tga", tga(11, 8, tga_rle(grey, 1))
    cmap = bytes(v for i in range(16) for v in (i * 16, 128, 255 - i * 16))
    yield "colormap.tga", tga(1, 8, bytes(v % 16 for v in grey), cmap=cmap, cmap_bits=24)
    yield "rgb15.tga", tga(2, 16, b"".join(struct.pack("<H", (v >> 3) * 0x421) for v in grey))


# ---- PSD ----
def psd(channels, planes, compression=0, depth=8, w=W, h=H):
    header = b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, h, w, depth, 3)  # RGB colour mode
    body = struct.pack(">I", 0) + struct.pack(">I", 0) + struct.pack(">I", 0)  # no sections
    if compression == 0:
        data = struct.pack(">H", 0) + b"".join(planes)
    else:
        counts, rows = b"", b""
        for plane in planes:
            for y in range(h):
                row = plane[y * w:(y + 1) * w]
                packed = bytes([len(row) - 1]) + row  # one literal run per row
                counts += struct.pack(">H", len(packed))
                rows += packed
        data = struct.pack(">H", 1) + counts + rows
    return header + body + data


def psds():
    rgba = pattern(4)
    planes = [bytes(r[4 * i + c] for r in rgba for i in range(W)) for c in range(4)]
    yield "rgb.psd", psd(3, planes[:3])
    yield "rgba.psd", psd(4, planes)
    yield "rgba_rle.psd", psd(4, planes, compression=1)
    yield "rgb16.psd", psd(3, [bytes(b for v in p for b in (v, 0x33)) for p in planes[:3]], depth=16)


# ---- HDR ----
def rgbe(r, g, b):
    import math
    m = max(r, g, b)
    if m < 1e-32:
        return b"\x00\x00\x00\x00"
    mant, exp = math.frexp(m)
    scale = mant * 256.0 / m
    return bytes([int(r * scale), int(g * scale), int(b * scale), exp + 128])


def hdr(w, h, rle):
    head = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n" % (h, w)
    out = b""
    for y in range(h):
        px = [rgbe((x + 1) / w * 4.0, (y + 1) / h, 0.05 * x) for x in range(w)]
        if not rle:
            out += b"".join(px)
            continue
        out += bytes([2, 2, w >> 8, w & 0xFF])
        for c in range(4):
            comp = bytes(p[c] for p in px)
            half = w // 2
            out += bytes([half]) + comp[:half]              # literal run
            out += bytes([128 + (w - half), comp[half]])    # repeated run
    return head + out


def hdrs():
    yield "flat.hdr", hdr(W, H, rle=False)
    yield "rle.hdr", hdr(16, 3, rle=True)


# ---- JPEG (cjpeg) ----
def pnm(channels, rows, w=W, h=H):
    magic = b"P5" if channels == 1 else b"P6"
    return magic + b"\n%d %d\n255\n" % (w, h) + b"".join(rows)


def ensure_cjpeg():
    if shutil.which("cjpeg"):
        return
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    subprocess.check_call(["bash", os.path.join(root, "scripts", "install-deps.sh"),
                           "libjpeg-turbo-progs"])


def jpegs():
    ensure_cjpeg()
    big = (17, 13)  # more than one MCU in each direction, partial MCUs at the edges
    sources = {
        "grey": pnm(1, pattern(1, *big), *big),
        "rgb": pnm(3, pattern(3, *big), *big),
    }
    variants = [
        ("grey_baseline.jpg", "grey", ["-quality", "90"]),
        ("rgb_420.jpg", "rgb", ["-quality", "85", "-sample", "2x2"]),
        ("rgb_444.jpg", "rgb", ["-quality", "95", "-sample", "1x1"]),
        ("rgb_422_progressive.jpg", "rgb", ["-progressive", "-sample", "2x1"]),
        ("grey_restart.jpg", "grey", ["-restart", "1B", "-optimize"]),
    ]
    for name, src, args in variants:
        out = subprocess.run(["cjpeg"] + args, input=sources[src], stdout=subprocess.PIPE,
                             check=True).stdout
        yield name, out


# ---- engine API ----
def engine_seeds():
    rng = random.Random(20240601)
    # Header: four u16 sizes, edge mode, filter, kx, ky (mode byte + byte),
    # ox, oy (mode byte + byte), clamp, engine count; then operations and samples.
    shapes = [
        ((640 % 300, 480 % 300, 320, 240), 6, 2),   # the typical reduction, blackman, clamp
        ((3, 3, 6, 6), 7, 0),                       # enlargement, lanczos4, wrap
        ((1, 2, 1, 4), 1, 2),                       # duplicate rows, tent
        ((13, 11, 5, 4), 5, 1),                     # lanczos3, reflect
        ((1, 1, 1, 1), 16, 9),                      # null filter, edge mode 9
        ((8, 8, 8, 8), 17, 255),                    # unknown filter, edge mode -1
        ((10, 1, 1, 1), 0, 2),                      # box 10 -> 1
        ((299, 7, 3, 299), 9, 2),                   # lanczos12
    ]
    for n, ((sx, sy, dx, dy), filt, edge) in enumerate(shapes):
        head = struct.pack("<HHHH", sx, sy, dx, dy) + bytes([edge, filt])
        head += bytes([8, 0, 8 + (n % 3), 64]) + bytes([0, n * 8, 0, (256 - n * 8) % 256])
        head += bytes([n % 8, n % 3])
        ops = bytes(rng.choice([0, 1, 1, 4, 5, 8, 9]) if i % 9 else rng.randrange(256)
                    for i in range(400))
        yield "shape%d.bin" % n, head + ops


def image_api_seeds():
    """Inputs for the image-level API: 8-bit and float, 1..4 channels, each
    curve and alpha mode, one and several threads, a few refusals."""
    rng = random.Random(7)
    # kind (0 bytes, 1 floats), src w, h, dst w, h, channels, filter index,
    # options bits (1-0 curve, 3-2 alpha mode, 4 has alpha, 5 clamp), threads,
    # stride flag
    shapes = [
        (0, 31, 23, 9, 7, 3, 6, 0b110000, 1, 0),    # bytes RGB reduced, defaults
        (0, 12, 9, 40, 30, 4, 5, 0b110100, 3, 0),   # RGBA enlarged, premultiplied, 3 threads
        (0, 20, 20, 20, 20, 1, 0, 0b110010, 2, 0),  # grey, no curve, same size
        (0, 17, 5, 6, 13, 2, 12, 0b110101, 8, 0),   # grey+alpha, sRGB, premultiplied
        (1, 25, 19, 8, 6, 4, 9, 0b010100, 2, 0),    # floats, premultiplied, no clamp
        (1, 7, 40, 30, 3, 3, 16, 0b110000, 1, 0),   # floats, default filter name
        (0, 10, 10, 5, 5, 5, 6, 0b110000, 1, 0),    # five channels: refused
        (0, 10, 10, 5, 5, 3, 6, 0b110000, 0, 0xFF),  # no threads, short stride: refused
    ]
    for n, (kind, sw, sh, dw, dh, ch, flt, bits, threads, stride) in enumerate(shapes):
        head = bytes([kind, sw - 1, sh - 1, dw - 1, dh - 1, ch, flt, bits, threads, stride])
        pixels = bytes(rng.randrange(256) for _ in range(sw * sh * max(ch, 1) * (2 if kind else 1)))
        yield "image%d.bin" % n, head + pixels


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    files = os.path.join(root, "file_to_tga")
    engine = os.path.join(root, "engine_api")
    image = os.path.join(root, "image_api")
    for d in (files, engine, image):
        os.makedirs(d, exist_ok=True)
    filters = 17
    n = 0
    for group in (pngs, bmps, tgas, psds, hdrs, jpegs, png_keys, png_chunk_seeds):
        for name, data in group():
            tail = bytes([4 + n % 9, 3 + n % 7, n % filters])
            with open(os.path.join(files, name), "wb") as f:
                f.write(data + tail)
            n += 1
    for name, data in engine_seeds():
        with open(os.path.join(engine, name), "wb") as f:
            f.write(data)
    for name, data in image_api_seeds():
        with open(os.path.join(image, name), "wb") as f:
            f.write(data)
    print("wrote %d image seeds to %s, engine seeds to %s and image API seeds to %s"
          % (n, files, engine, image))


if __name__ == "__main__":
    main()
