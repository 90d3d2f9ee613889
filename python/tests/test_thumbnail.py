"""linscale.thumbnail, read and info, checked against Pillow as the independent
decoder and Little CMS (through Pillow's ImageCms) as the colour reference.

Images are made here, small and photo-like (smooth ramps, so that lossy
formats stay close), with every orientation, profile and layout a test needs.
"""

import errno
import io
import os
import pathlib
import struct
import zlib

import numpy as np
import pytest
from PIL import Image, ImageCms, ImageOps

import linscale
from conftest import unknown_filter_message

pytestmark = pytest.mark.skipif(not linscale.HAS_THUMBNAIL,
                                reason="linscale built without the codec libraries")

ICC_DIR = "/usr/share/color/icc"
SRGB = ImageCms.createProfile("sRGB")
WIDTH, HEIGHT = 64, 48


def photo(channels=3, width=WIDTH, height=HEIGHT):
    """Smooth and asymmetric: red rises to the right, green downwards, blue
    waves, alpha (when asked) runs from transparent to opaque along the diagonal,
    so that any flip, turn or channel swap shows."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    red = 30 + 200 * x / (width - 1)
    green = 20 + 210 * y / (height - 1)
    blue = 128 + 90 * np.sin(x / 9.0) * np.cos(y / 7.0)
    if channels in (1, 2):
        layers = [(3 * red + 5 * green + 2 * blue) / 10]
    else:
        layers = [red, green, blue]
    if channels in (2, 4):
        layers.append(np.clip(320 * (x / width + y / height) - 100, 0, 255))
    return np.dstack(layers).round().astype(np.uint8)


def pil_image(pixels):
    """A Pillow image of an (H, W, C) array."""
    return Image.fromarray(pixels[:, :, 0] if pixels.shape[2] == 1 else pixels)


def encoded(pixels, pil_format, **params):
    out = io.BytesIO()
    pil_image(pixels).save(out, pil_format, **params)
    return out.getvalue()


def decoded(data):
    """Pillow's decoding of a file's bytes as (H, W, C)."""
    pixels = np.asarray(Image.open(io.BytesIO(data)))
    return pixels[:, :, None] if pixels.ndim == 2 else pixels


def png16_bytes(pixels):
    """A 16-bit PNG of an (H, W, C) uint16 array (Pillow writes 16 bits for grey only)."""
    height, width, channels = pixels.shape
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[channels]
    rows = np.zeros((height, 1 + 2 * width * channels), np.uint8)
    rows[:, 1:] = pixels.astype(">u2").view(np.uint8).reshape(height, -1)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))

    header = struct.pack(">IIBBBBB", width, height, 16, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(
        rows.tobytes())) + chunk(b"IEND", b""))


def differences(a, b):
    """(mean, max) absolute difference of two arrays of the same shape."""
    assert a.shape == b.shape, (a.shape, b.shape)
    diff = np.abs(a.astype(np.int64) - b.astype(np.int64))
    return diff.mean(), diff.max()


def jpeg_with_orientation(pixels, orientation):
    exif = Image.Exif()
    exif[0x0112] = orientation
    return encoded(pixels, "JPEG", quality=95, exif=exif.tobytes())


# Each format's file, decoded by Pillow, against the array the same call
# returns: lossless formats to the bit, lossy ones within (mean, max).
FORMAT_CASES = [
    # format, extension, channels, keywords, (mean, max) or None for exact
    ("png", ".png", 1, {}, None),
    ("png", ".png", 3, {"png_level": 9}, None),
    ("png", ".png", 4, {}, None),
    ("webp", ".webp", 3, {"lossless": True}, None),
    ("webp", ".webp", 4, {"lossless": True}, None),
    ("tga", ".tga", 3, {}, None),
    ("tga", ".tga", 4, {}, None),
    ("jpeg", ".jpg", 1, {"quality": 95}, (1.0, 6)),
    ("jpeg", ".jpeg", 3, {"quality": 95, "subsample": False}, (1.0, 8)),
    ("jpeg", ".jpg", 3, {"progressive": True}, (2.0, 16)),
    ("webp", ".webp", 3, {"quality": 90}, (3.0, 24)),
]


@pytest.mark.parametrize("pil_format, extension, channels, keywords, tolerance", FORMAT_CASES,
                         ids=["%s-%d-%s" % (c[0], c[2], ",".join(c[3]) or "default")
                              for c in FORMAT_CASES])
def test_each_format_decoded_by_pillow_is_the_array(tmp_path, pil_format, extension, channels,
                                                    keywords, tolerance):
    src = tmp_path / "photo.png"
    src.write_bytes(encoded(photo(channels), "PNG"))
    pixels = linscale.thumbnail(src, 40, **keywords)
    assert pixels.shape == (30, 40, channels) and pixels.dtype == np.uint8

    dst = tmp_path / ("thumb" + extension)
    assert linscale.thumbnail(str(src), 40, dst, **keywords) is None
    in_memory = io.BytesIO()
    linscale.thumbnail(src.read_bytes(), 40, in_memory, format=pil_format, **keywords)
    # A file to a file and a buffer to a buffer are the same encoding.
    assert in_memory.getvalue() == dst.read_bytes()

    image = Image.open(dst)
    assert image.format == {"jpeg": "JPEG", "png": "PNG", "webp": "WEBP", "tga": "TGA"}[pil_format]
    assert len(image.getbands()) == channels
    mean, worst = differences(decoded(dst.read_bytes()), pixels)
    if tolerance is None:
        assert worst == 0
    else:
        assert mean <= tolerance[0] and worst <= tolerance[1], (mean, worst)


@pytest.mark.parametrize("orientation", range(1, 9))
def test_every_exif_orientation_matches_pillows_exif_transpose(orientation):
    stored = photo(3)
    data = jpeg_with_orientation(stored, orientation)
    expected = np.asarray(ImageOps.exif_transpose(Image.open(io.BytesIO(data))).convert("RGB"))
    upright = linscale.read(data)
    # Both decoders are libjpeg-turbo; a different IDCT or upsampling would
    # still be within a couple of steps.
    assert differences(upright, expected)[1] <= 2

    turned = orientation >= 5
    assert linscale.read(data, rotate=False).shape == (HEIGHT, WIDTH, 3)
    assert linscale.thumbnail(data, 32).shape == ((32, 24, 3) if turned else (24, 32, 3))
    found = linscale.info(data)
    assert found["orientation"] == orientation
    assert (found["width"], found["height"]) == ((HEIGHT, WIDTH) if turned else (WIDTH, HEIGHT))
    assert (found["stored_width"], found["stored_height"]) == (WIDTH, HEIGHT)


@pytest.mark.parametrize("profile", ["colord/AdobeRGB1998.icc", "colord/ProPhotoRGB.icc",
                                     "colord/WideGamutRGB.icc"])
def test_matrix_profiles_convert_as_little_cms_does(profile):
    with open(os.path.join(ICC_DIR, profile), "rb") as f:
        icc = f.read()
    image = pil_image(photo(3))
    data = encoded(photo(3), "PNG", icc_profile=icc)
    expected = ImageCms.profileToProfile(image, ImageCms.ImageCmsProfile(io.BytesIO(icc)), SRGB,
                                         outputMode="RGB")
    assert differences(linscale.read(data), np.asarray(expected))[1] <= 1
    assert linscale.info(data)["profile"] == ImageCms.getProfileDescription(
        ImageCms.ImageCmsProfile(io.BytesIO(icc))).strip()


def test_a_grey_profile_converts_to_srgb_grey():
    with open(os.path.join(ICC_DIR, "ghostscript/default_gray.icc"), "rb") as f:
        icc = f.read()
    grey = photo(1)
    data = encoded(grey, "PNG", icc_profile=icc)
    expected = np.asarray(ImageCms.profileToProfile(
        pil_image(grey), ImageCms.ImageCmsProfile(io.BytesIO(icc)), SRGB, outputMode="RGB"))
    got = linscale.read(data)
    assert got.shape == (HEIGHT, WIDTH, 1)
    for channel in range(3):
        assert differences(got[:, :, 0], expected[:, :, channel])[1] <= 1


def cmyk_jpeg(icc=None):
    """A CMYK JPEG (Adobe's inverted storage, as Pillow writes it) of the photo."""
    rgb = photo(3).astype(np.int32)
    black = 255 - rgb.max(axis=2)
    cmyk = np.dstack([255 - rgb[:, :, i] - black for i in range(3)] + [black // 2])
    params = {"quality": 95}
    if icc:
        params["icc_profile"] = icc
    out = io.BytesIO()
    Image.fromarray(cmyk.astype(np.uint8), "CMYK").save(out, "JPEG", **params)
    return out.getvalue()


def test_tagged_cmyk_converts_through_its_profile():
    with open(os.path.join(ICC_DIR, "ghostscript/default_cmyk.icc"), "rb") as f:
        icc = f.read()
    data = cmyk_jpeg(icc)
    expected = np.asarray(ImageCms.profileToProfile(
        Image.open(io.BytesIO(data)), ImageCms.ImageCmsProfile(io.BytesIO(icc)), SRGB,
        outputMode="RGB"))
    got = linscale.read(data)
    # A lookup-table profile: interpolation and the intent's tables may differ a little.
    mean, worst = differences(got, expected)
    assert mean <= 1.0 and worst <= 4, (mean, worst)
    assert linscale.info(data)["channels"] == 3


def test_untagged_cmyk_is_inverted_plainly():
    data = cmyk_jpeg()
    cmyk = np.asarray(Image.open(io.BytesIO(data))).astype(np.float64)
    # R = (255 - C)(255 - K) / 255 and so on, from the samples Pillow decodes.
    # (Pillow 9.4's own convert("RGB") subtracts C + K instead.)
    expected = np.dstack([(255 - cmyk[:, :, i]) * (255 - cmyk[:, :, 3]) / 255
                          for i in range(3)])
    got = linscale.read(data)
    assert got.shape == (HEIGHT, WIDTH, 3)
    assert np.abs(got - expected).max() <= 1


@pytest.mark.parametrize("channels", [1, 3, 4])
def test_16_bit_png_gives_16_bits(tmp_path, channels):
    rng = np.random.default_rng(channels)
    # Low bytes that matter: no 8-bit path could give these back.
    stored = (photo(channels).astype(np.uint16) * 256
              + rng.integers(0, 256, (HEIGHT, WIDTH, channels))).astype(np.uint16)
    data = png16_bytes(stored)
    assert np.array_equal(linscale.read(data), stored)
    assert linscale.read(data).dtype == np.uint16
    # Conversions the caller asks for.
    assert differences(linscale.read(data, np.uint8), stored / 257.0)[1] <= 1
    linear = linscale.read(data, dtype=np.float32)
    assert linear.dtype == np.float32
    v = stored[:, :, :3 if channels >= 3 else 1] / 65535.0
    srgb_decoded = np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)
    assert np.abs(linear[:, :, :v.shape[2]] - srgb_decoded).max() < 1e-4

    pixels = linscale.thumbnail(data, 40)
    assert pixels.dtype == np.uint16 and pixels.shape == (30, 40, channels)
    dst = tmp_path / "thumb.png"
    linscale.thumbnail(data, 40, dst)
    assert dst.read_bytes()[24] == 16  # IHDR's bit depth
    image = Image.open(dst)
    if channels == 1:
        assert image.mode in ("I;16", "I")  # grey stays grey, with its 16 bits
        assert np.array_equal(np.asarray(image), pixels[:, :, 0])
    else:
        # Pillow keeps the high byte of 16-bit colour.
        assert np.array_equal(decoded(dst.read_bytes()), (pixels >> 8).astype(np.uint8))
    # Formats without 16 bits get 8.
    jpeg = tmp_path / "thumb.jpg"
    linscale.thumbnail(data, 40, jpeg, quality=95)
    assert Image.open(jpeg).mode == ("L" if channels == 1 else "RGB")


def animated_webp():
    frames = [pil_image(photo(3)), pil_image(255 - photo(3))]
    out = io.BytesIO()
    frames[0].save(out, "WEBP", save_all=True, append_images=frames[1:], lossless=True)
    return out.getvalue()


INFO_CASES = [
    # name, the file's bytes, fields expected
    ("rgba png", lambda: encoded(photo(4), "PNG"),
     dict(format="png", width=WIDTH, height=HEIGHT, channels=4, bits=8, orientation=1,
          has_alpha=True, has_profile=False, profile=None, animated=False)),
    ("16-bit grey png", lambda: png16_bytes(photo(1).astype(np.uint16) * 257),
     dict(format="png", channels=1, bits=16, has_alpha=False)),
    ("jpeg turned", lambda: jpeg_with_orientation(photo(3), 6),
     dict(format="jpeg", width=HEIGHT, height=WIDTH, stored_width=WIDTH, stored_height=HEIGHT,
          orientation=6, channels=3, bits=8)),
    ("cmyk jpeg", cmyk_jpeg, dict(format="jpeg", channels=3, has_profile=False)),
    ("animated webp", animated_webp, dict(format="webp", animated=True, channels=3)),
]


@pytest.mark.parametrize("make, expected", [c[1:] for c in INFO_CASES],
                         ids=[c[0] for c in INFO_CASES])
def test_info_reads_the_header(make, expected):
    data = make()
    found = linscale.info(data)
    assert set(found) == {"format", "width", "height", "stored_width", "stored_height",
                          "channels", "bits", "orientation", "has_alpha", "has_profile",
                          "profile", "animated"}
    assert {key: found[key] for key in expected} == expected
    # What info promises is what read gives.
    pixels = linscale.read(data)
    assert pixels.shape == (found["height"], found["width"], found["channels"])
    assert pixels.dtype == (np.uint16 if found["bits"] == 16 else np.uint8)


@pytest.mark.parametrize("size, keywords, shape", [
    (32, {}, (24, 32)),
    ("40x20", {}, (20, 27)),
    ("x12", {}, (12, 16)),
    ("16x", {}, (12, 16)),
    ("20x20!", {}, (20, 20)),
    ((16, None), {}, (12, 16)),
    ((0, 30), {}, (30, 40)),
    (32, {"crop": True}, (32, 32)),
    ("40x10", {"crop": True}, (10, 40)),
    (100, {"no_enlarge": True}, (48, 64)),
    ("x100", {}, (100, 133)),
])
def test_sizes_reach_the_library(size, keywords, shape):
    assert linscale.thumbnail(encoded(photo(3), "PNG"), size, **keywords).shape == shape + (3,)


def test_every_kind_of_source_gives_the_same_image(tmp_path):
    data = jpeg_with_orientation(photo(3), 8)
    path = tmp_path / "photo.jpg"
    path.write_bytes(data)
    sources = [str(path), path, data, bytearray(data), memoryview(data),
               np.frombuffer(data, np.uint8)]
    expected = linscale.thumbnail(data, 30)
    for src in sources:
        assert np.array_equal(linscale.thumbnail(src, 30), expected), type(src)
        assert np.array_equal(linscale.read(src), linscale.read(data)), type(src)
        assert linscale.info(src) == linscale.info(data), type(src)
    with open(path, "rb") as f:
        assert np.array_equal(linscale.thumbnail(f, 30), expected)


def truncated_jpeg(tmp_path):
    data = encoded(photo(3), "JPEG", quality=95)
    return data[:len(data) // 2], None


def refusal_path(name, content=None):
    def make(tmp_path):
        path = tmp_path / name
        if content is not None:
            path.write_bytes(content)
        return path, None
    return make


def to(dst_name, make_src=lambda tmp_path: (encoded(photo(3), "PNG"), None)):
    def make(tmp_path):
        return make_src(tmp_path)[0], tmp_path / dst_name
    return make


def output_under_a_file(tmp_path):
    (tmp_path / "notes.txt").write_bytes(b"x")
    return encoded(photo(3), "PNG"), tmp_path / "notes.txt" / "out.png"


def bytes_of(data):
    return lambda tmp_path: (data, None)


# What each refusal raises: name, make(tmp_path) -> (src, dst), call keywords
# (size included), exception type, a piece of its text, and for OSError the
# errno and the file it names ("src" or "dst").
REFUSALS = [
    ("not an image", bytes_of(b"hello, this is text, not pixels" * 4), {}, linscale.ImageError,
     "", None),
    ("text file", refusal_path("notes.png", b"plain text\n" * 10), {}, linscale.ImageError, "",
     None),
    ("truncated jpeg", truncated_jpeg, {}, linscale.ImageError, "truncated", None),
    ("truncated jpeg to a file", to("out.png", truncated_jpeg), {}, linscale.ImageError,
     "truncated", None),
    ("above max_pixels", bytes_of(encoded(photo(3), "PNG")), {"max_pixels": 3000},
     linscale.ImageError, "", None),
    ("missing input", refusal_path("missing.png"), {}, FileNotFoundError, "cannot read",
     (errno.ENOENT, "src")),
    ("missing output folder", to("no/such/folder/out.png"), {}, FileNotFoundError,
     "cannot write", (errno.ENOENT, "dst")),
    ("output under a file", output_under_a_file, {}, NotADirectoryError, "cannot write",
     (errno.ENOTDIR, "dst")),
    ("unknown extension", to("out.bmp"), {}, ValueError, "out.bmp", None),
    ("unknown format", to("out.png"), {"format": "gif"}, ValueError, "gif", None),
    ("size text", bytes_of(b""), {"size": "big"}, ValueError, "big", None),
    ("size zero", bytes_of(b""), {"size": 0}, ValueError, "1..16384", None),
    ("size too large", bytes_of(b""), {"size": (16385, None)}, ValueError, "16385", None),
    ("no side", bytes_of(b""), {"size": (None, None)}, ValueError, "both sides", None),
    ("quality", bytes_of(b""), {"quality": 0}, ValueError, "quality", None),
    ("png level", bytes_of(b""), {"png_level": 10}, ValueError, "png_level", None),
    ("background", bytes_of(b""), {"background": (0, 0, 256)}, ValueError, "background", None),
    ("alpha", bytes_of(b""), {"alpha": "none"}, ValueError, "alpha", None),
    ("size type", bytes_of(b""), {"size": 2.5}, TypeError, "float", None),
    ("source type", lambda tmp_path: (42, None), {}, TypeError, "int", None),
]


@pytest.mark.parametrize("make, keywords, kind, text, os_error", [r[1:] for r in REFUSALS],
                         ids=[r[0] for r in REFUSALS])
def test_refusals_name_the_cause(tmp_path, make, keywords, kind, text, os_error):
    src, dst = make(tmp_path)
    keywords = dict(keywords)
    size = keywords.pop("size", 32)
    with pytest.raises(kind) as caught:
        linscale.thumbnail(src, size, dst, **keywords)
    message = str(caught.value.strerror if isinstance(caught.value, OSError) else caught.value)
    assert message and "\n" not in message
    assert text in message
    if os_error:
        assert caught.value.errno == os_error[0]
        assert caught.value.filename == str(src if os_error[1] == "src" else dst)
    if isinstance(caught.value, linscale.ImageError):
        assert caught.value.filename == (str(src) if isinstance(src, pathlib.Path) else None)
    if dst is not None:
        assert not os.path.exists(dst)


def test_an_unknown_filter_is_named_with_the_valid_ones():
    with pytest.raises(ValueError) as caught:
        linscale.thumbnail(encoded(photo(3), "PNG"), 16, filter="sinc")
    assert str(caught.value) == unknown_filter_message("sinc", linscale.FILTERS)


def checkerboard_grey():
    """Grey 0 and 255 in 1-pixel squares: a 2:1 box reduction averages pairs."""
    y, x = np.mgrid[0:16, 0:16]
    return (((x + y) % 2) * 255).astype(np.uint8)[:, :, None]


def red_under_clear_beside_blue():
    """Columns alternating clear red and opaque blue."""
    pixels = np.zeros((16, 16, 4), np.uint8)
    pixels[:, 0::2] = (255, 0, 0, 0)
    pixels[:, 1::2] = (0, 0, 255, 255)
    return pixels


# Resampling keywords, each seen in the pixels: (source, keywords, the
# pixel every output sample should be, within 1).
RESAMPLING_CASES = [
    ("linear light by default", checkerboard_grey, {"filter": "box"}, [188]),
    ("bytes averaged as they are", checkerboard_grey, {"filter": "box", "transfer": "linear"},
     [128]),
    ("clear colour has no weight", red_under_clear_beside_blue, {"filter": "box"},
     [0, 0, 255, 128]),
    ("separate alpha mixes it in", red_under_clear_beside_blue,
     {"filter": "box", "alpha": "separate"}, [188, 0, 188, 128]),
]


@pytest.mark.parametrize("make, keywords, pixel", [c[1:] for c in RESAMPLING_CASES],
                         ids=[c[0] for c in RESAMPLING_CASES])
def test_resampling_keywords_reach_the_library(make, keywords, pixel):
    got = linscale.thumbnail(encoded(make(), "PNG"), 8, **keywords)
    assert got.shape == (8, 8, len(pixel))
    assert np.abs(got.astype(np.int64) - np.array(pixel)).max() <= 1


def exif_with_make(orientation=1):
    exif = Image.Exif()
    exif[0x010F] = "linscale test camera"
    exif[0x0112] = orientation
    return exif.tobytes()


def small_profile():
    with open(os.path.join(ICC_DIR, "ghostscript/a98.icc"), "rb") as f:
        return f.read()


# Encoder keywords, each seen in the file Pillow opens: (format, keywords,
# the same call's file without them or None, check(image, data, plain_data)).
ENCODING_CASES = [
    ("jpeg quality", "jpeg", {"quality": 30},
     lambda image, data, plain: len(data) < len(plain)),
    ("png level", "png", {"png_level": 0}, lambda image, data, plain: len(data) > len(plain)),
    ("webp quality", "webp", {"quality": 20}, lambda image, data, plain: len(data) < len(plain)),
    ("progressive", "jpeg", {"progressive": True},
     lambda image, data, plain: image.info.get("progressive") == 1
     and "progressive" not in Image.open(io.BytesIO(plain)).info),
    ("4:4:4", "jpeg", {"subsample": False},
     lambda image, data, plain: image.layer[0][1:3] == image.layer[1][1:3]),
    ("4:2:0 by default", "jpeg", {},
     lambda image, data, plain: image.layer[0][1:3] == (2, 2) and image.layer[1][1:3] == (1, 1)),
    ("metadata stripped by default", "jpeg", {},
     lambda image, data, plain: 0x010F not in image.getexif()),
    # The pixels are turned upright, so the kept EXIF says they are.
    ("metadata kept", "jpeg", {"keep_metadata": True},
     lambda image, data, plain: image.getexif().get(0x010F) == "linscale test camera"
     and image.getexif().get(0x0112, 1) == 1),
    ("profile kept", "png", {"keep_profile": True},
     lambda image, data, plain: image.info.get("icc_profile") == small_profile()),
    ("converted to sRGB by default", "png", {},
     lambda image, data, plain: image.info.get("icc_profile") != small_profile()),
]


@pytest.mark.parametrize("pil_format, keywords, check", [c[1:] for c in ENCODING_CASES],
                         ids=[c[0] for c in ENCODING_CASES])
def test_encoding_keywords_reach_the_file(pil_format, keywords, check):
    src = encoded(photo(3, 128, 96), "JPEG", quality=95, exif=exif_with_make(orientation=6),
                  icc_profile=small_profile())
    made, plain = io.BytesIO(), io.BytesIO()
    linscale.thumbnail(src, 64, made, format=pil_format, **keywords)
    linscale.thumbnail(src, 64, plain, format=pil_format)
    image = Image.open(io.BytesIO(made.getvalue()))
    assert image.size == (48, 64)  # upright
    assert check(image, made.getvalue(), plain.getvalue())


def test_transparency_flattens_on_the_background_for_jpeg():
    clear = np.zeros((16, 16, 4), np.uint8)
    clear[:, :, 0] = 200  # colour under alpha 0 must not show
    out = io.BytesIO()
    linscale.thumbnail(encoded(clear, "PNG"), 8, out, format="jpeg", quality=95,
                       background=(0, 128, 255))
    image = Image.open(io.BytesIO(out.getvalue()))
    assert image.mode == "RGB"
    assert np.abs(np.asarray(image).astype(np.int64) - (0, 128, 255)).max() <= 3


def test_rotate_false_keeps_the_stored_orientation():
    data = jpeg_with_orientation(photo(3), 6)
    assert linscale.thumbnail(data, 32, rotate=False).shape == (24, 32, 3)
    assert np.array_equal(linscale.thumbnail(data, 32, rotate=False),
                          linscale.thumbnail(jpeg_with_orientation(photo(3), 1), 32))


# read and info take the library's own file calls for paths: their refusals.
READ_REFUSALS = [
    # name, call(tmp_path), exception type, errno or None, file named or None
    ("read a missing file", lambda tmp_path: linscale.read(tmp_path / "gone.png"),
     FileNotFoundError, errno.ENOENT, "gone.png"),
    ("info of a missing file", lambda tmp_path: linscale.info(str(tmp_path / "gone.png")),
     FileNotFoundError, errno.ENOENT, "gone.png"),
    ("read a folder", lambda tmp_path: linscale.read(tmp_path), IsADirectoryError, errno.EISDIR,
     ""),
    ("read text", lambda tmp_path: linscale.read(b"GIF89a but no more"), linscale.ImageError,
     None, None),
    ("info of text", lambda tmp_path: linscale.info(io.BytesIO(b"\x89PNG\r\n\x1a\n")),
     linscale.ImageError, None, None),
    ("read above max_pixels", lambda tmp_path: linscale.read(encoded(photo(1), "PNG"),
                                                             max_pixels=WIDTH * HEIGHT - 1),
     linscale.ImageError, None, None),
    ("read as float64", lambda tmp_path: linscale.read(encoded(photo(1), "PNG"), np.float64),
     ValueError, None, None),
    ("read from text mode", lambda tmp_path: linscale.read(io.StringIO("text")), TypeError, None,
     None),
]


@pytest.mark.parametrize("call, kind, error_number, named", [r[1:] for r in READ_REFUSALS],
                         ids=[r[0] for r in READ_REFUSALS])
def test_read_and_info_refusals(tmp_path, call, kind, error_number, named):
    with pytest.raises(kind) as caught:
        call(tmp_path)
    text = caught.value.strerror if isinstance(caught.value, OSError) else str(caught.value)
    assert text and "\n" not in text
    if error_number is not None:
        assert caught.value.errno == error_number
        assert caught.value.filename == str(tmp_path / named).rstrip("/")


def test_repeated_calls_do_not_grow_the_process(tmp_path):
    from test_memory import growth

    png = encoded(photo(4), "PNG")
    path = tmp_path / "photo.png"
    path.write_bytes(png)

    def call():
        linscale.thumbnail(png, 32)  # the array owns the library's buffer
        linscale.thumbnail(path, 32, io.BytesIO(), format="webp")
        linscale.read(memoryview(png), np.float32)
        linscale.info(path)
        with pytest.raises(linscale.ImageError):
            linscale.thumbnail(png[:100], 32)
        with pytest.raises(FileNotFoundError):
            linscale.read(tmp_path / "gone.png")

    # Each round handles ~60 KB of pixels and files; a leak of any shows as megabytes.
    assert growth(call, 1000, 100) < 4 << 20


def test_threads_at_once_get_what_one_gets():
    from concurrent.futures import ThreadPoolExecutor

    sources = [encoded(photo(c), "PNG") for c in (1, 2, 3, 4)]
    formats = ["png", "webp", "jpeg", "tga"]

    def both(i):
        out = io.BytesIO()
        linscale.thumbnail(sources[i % 4], 24, out, format=formats[i % 4])
        return linscale.thumbnail(sources[i % 4], 24), out.getvalue()

    alone = [both(i) for i in range(4)]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(both, range(32)))
    for i, (pixels, data) in enumerate(together):
        assert np.array_equal(pixels, alone[i % 4][0]) and data == alone[i % 4][1]
