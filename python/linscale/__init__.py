"""Linear-light image resizing: numpy arrays in memory, image files to TGA,
and thumbnails of real image files (JPEG, PNG, WebP, TGA out).

    >>> import numpy as np, linscale
    >>> thumb = linscale.resize(np.zeros((480, 640, 3), np.uint8), 160, 120)
    >>> thumb.shape
    (120, 160, 3)
    >>> linscale.resize_file("photo.jpg", "thumb.tga", 256, 192)   # doctest: +SKIP
    >>> linscale.thumbnail("photo.jpg", 256, "photo_thumb.webp")   # doctest: +SKIP
    >>> linscale.thumbnail("photo.jpg", "x128").shape              # doctest: +SKIP
    (128, 171, 3)

thumbnail, read and info need the codec libraries; HAS_THUMBNAIL says whether
this build has them (without them they raise RuntimeError).

Failures raise exceptions whose text is the command-line tool's line for the
same failure (the thumbnail library's line for thumbnail, read and info),
without its newline (an OSError's strerror, which str() shows after the errno
and before the path):

=====================================  ==================================
failure                                exception
=====================================  ==================================
width or height outside 1..16384       ValueError
unknown filter, transfer or alpha      ValueError
reduction too large for the filter     ValueError
wrong dtype, shape or thread count     ValueError
a bad size, option or output format    ValueError
out of memory                          MemoryError
failed loading, image too large,       linscale.ImageError (a ValueError),
image has no pixels; for thumbnails:   filename: the input file or None
unsupported format, truncated or
damaged data, above max_pixels, an
unusable colour profile
failed reading the input file          OSError with errno and filename
(thumbnail, read, info)                (the input file) set
failed writing the output file         OSError with errno and filename
                                       (the output file) set
=====================================  ==================================

ImageError is a ValueError because the fault is in the data handed over, not
in the system: a program that catches ValueError for bad input catches it too,
and OSError stays the system's refusals (a missing file, a full disk).

Every function releases the GIL while it works, so Python threads resize in
parallel; all of them are safe to call from several threads at once.
"""

import operator
import os

from ._linscale import FILTERS, HAS_THUMBNAIL, ImageError, __version__
from . import _linscale

__all__ = ["resize", "resize_file", "thumbnail", "read", "info", "FILTERS", "HAS_THUMBNAIL",
           "ImageError", "__version__"]

# Values outside this range reach the library saturated, as the command line's
# numbers do, so they are refused with the same message instead of overflowing.
_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1


def _int32(value, name):
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" % (name, type(value).__name__)) from None
    return max(_INT32_MIN, min(_INT32_MAX, number))


def _path_bytes(path, name):
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError("%s must be a str, bytes or os.PathLike path, not %s"
                        % (name, type(path).__name__))
    return os.fsencode(path)


def resize(array, width, height, filter="blackman", *, transfer="power", alpha="separate",
           threads=1):
    """Resizes an image held in a numpy array and returns the result as a new array.

    array: uint8 or float32, shape (H, W) or (H, W, C) with C in 1..4 (grey,
        grey+alpha, RGB, RGBA), any strides (views the library cannot read in
        place are copied first). The result has the same dtype and number of
        dimensions, shape (height, width) or (height, width, C).
    width, height: the output size, each 1..16384.
    filter: one of linscale.FILTERS; "blackman" as in the command-line tool.
    transfer: how colour bytes relate to linear light (uint8 only; float32
        samples are linear already): "power" (the tool's power-1.75 curve),
        "srgb" (the piecewise sRGB curve), or "linear" / "none" (bytes are linear).
    alpha: for C of 2 or 4, the last channel is alpha: "separate" (scaled on its
        own, as in the tool), "premultiplied" (colour weighted by alpha while
        resampling), or "none" (every channel is colour).
    threads: threads to use, each on its own band of output rows; the result
        is the same for every count.

    Results are clamped to 0..1 (float32) and bit-identical to the C++
    linscale::resize_image and, with the defaults, to the command-line tool.
    Raises ValueError, MemoryError or linscale.ImageError (see the module's
    table).
    """
    return _linscale.resize(array, _int32(width, "width"), _int32(height, "height"), filter,
                            dict(transfer=transfer, alpha=alpha, threads=_int32(threads, "threads")))


def resize_file(src, dst, width, height, filter="blackman"):
    """Resizes the image file src into the TGA file dst, as the command-line tool does.

    The same decoder (JPEG, PNG, BMP, PSD, TGA, Radiance HDR), checks, engine
    and output bytes as `linscale src dst width height filter`. dst is written
    whole or not at all: through a temporary file beside it, renamed over it
    (in place only where the folder takes no new file; see the README).
    Prints nothing and installs no signal handlers; safe to call from several
    threads at once. src and dst are str, bytes or os.PathLike paths.

    Returns None. Raises ValueError (bad size or filter), linscale.ImageError
    (failed loading, image too large, image has no pixels; filename is src as
    a str), MemoryError, or OSError (failed writing; errno says why, e.g.
    ENOENT, hence FileNotFoundError, for a missing folder or ENOSPC for a full
    disk, and filename is dst as a str), with the tool's message as the text
    (an OSError's strerror).
    """
    _linscale.resize_file(_path_bytes(src, "src"), _path_bytes(dst, "dst"),
                          _int32(width, "width"), _int32(height, "height"), filter)


def _require_thumbnail():
    if not HAS_THUMBNAIL:
        raise RuntimeError("this linscale was built without the codec libraries: "
                           "thumbnail, read and info are not available")


def _source(src):
    """(path, None) for a file's path, (None, data) for bytes in memory or what a
    binary file object's read() gives."""
    if isinstance(src, (str, os.PathLike)):
        return os.fsencode(src), None
    if hasattr(src, "read") and callable(src.read):
        data = src.read()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("src.read() must return bytes, not %s (open the file in binary mode)"
                            % type(data).__name__)
        return None, data
    try:
        memoryview(src)
    except TypeError:
        raise TypeError("src must be a str or os.PathLike path, bytes-like data or a binary "
                        "file object, not %s" % type(src).__name__) from None
    return None, src


# dtype for read(): the library's sample type code.
_SAMPLE_TYPES = {"uint8": 1, "uint16": 2, "float32": 3}


def thumbnail(src, size=256, dst=None, *, crop=False, no_enlarge=False, rotate=True,
              quality=None, lossless=False, png_level=None, progressive=False, subsample=True,
              background=(255, 255, 255), keep_metadata=False, keep_profile=False, filter=None,
              transfer="srgb", alpha="premultiplied", max_pixels=None, format=None):
    """Makes a thumbnail of an image file: upright, in sRGB, resampled in linear light.

    src: a path (str or os.PathLike), bytes-like data (bytes, bytearray,
        memoryview) or a binary file object (its read() is used). JPEG, PNG
        (8 and 16 bits), WebP (the first frame of an animation), HEIF/AVIF
        where the build decodes them, and BMP, PSD, TGA, HDR (not GIF).
    size: an int n (fit inside n x n, keeping the shape); a str "256x192"
        (inside the box), "256x" or "x192" (one side, the other from the
        shape, rounded to the nearest pixel), "256x192!" (exactly, distorting);
        or a (width, height) tuple, 0 or None for a free side.
    dst: None: the thumbnail is returned as a numpy array (H, W, C) of uint8,
        or uint16 for a 16-bit source, C 1..4 (grey, grey+alpha, RGB, RGBA).
        A path: the thumbnail is written there whole or not at all (missing
        folders are not created), in the format its extension names (.jpg,
        .jpeg, .png, .webp, .tga) or format=; None is returned. A binary file
        object (it has write()): the encoded file is written to it; format=
        is needed then.
    crop: fill the whole box, cutting off what sticks out around the centred
        part of the source (sizes n and "WxH" only).
    no_enlarge: never larger than the source.
    rotate: apply the EXIF orientation (the tag is not carried over).
    quality: JPEG (default 85) and WebP (default 80) quality, 1..100.
    lossless: lossless WebP.  png_level: PNG compression 0..9 (default 6).
    progressive, subsample: JPEG progressive; 4:2:0 chroma (False: 4:4:4).
    background: (R, G, B) under transparent pixels for formats without alpha.
    keep_metadata: keep EXIF (orientation reset), GPS and XMP; by default they
        are stripped.  keep_profile: embed the source's colour profile instead
        of converting to sRGB.
    filter: one of linscale.FILTERS; None for lanczos3.
    transfer: "srgb" (default), "power" or "linear"/"none", as for resize.
    alpha: "premultiplied" (default, no colour fringes) or "separate".
    max_pixels: refuse sources with more pixels, before decoding; None for
        100 million.
    format: "jpeg" (or "jpg"), "png", "webp" or "tga", whatever dst's name says.

    Raises ValueError for a bad argument, linscale.ImageError for data that
    cannot be made a thumbnail, OSError for a file that cannot be read or
    written, with the library's one-line message (see the module's table).
    """
    _require_thumbnail()
    src_path, src_data = _source(src)
    keywords = dict(crop=crop, no_enlarge=no_enlarge, rotate=rotate, quality=quality,
                    lossless=lossless, png_level=png_level, progressive=progressive,
                    subsample=subsample, background=background, keep_metadata=keep_metadata,
                    keep_profile=keep_profile, filter=filter, transfer=transfer, alpha=alpha,
                    max_pixels=max_pixels)
    if dst is not None and not isinstance(dst, (str, bytes, os.PathLike)):
        if not (hasattr(dst, "write") and callable(dst.write)):
            raise TypeError("dst must be None, a path or a binary file object, not %s"
                            % type(dst).__name__)
        if format is None:
            raise ValueError("format= is needed to write to a file object")
        dst.write(_linscale.thumbnail(src_path, src_data, size, None, format, keywords))
        return None
    dst_path = None if dst is None else os.fsencode(dst)
    if dst is None and format is not None:
        raise ValueError("format= needs dst: a path or a binary file object")
    return _linscale.thumbnail(src_path, src_data, size, dst_path, format, keywords)


def read(src, dtype=None, *, rotate=True, max_pixels=None):
    """The whole image of src, upright and in sRGB, as a numpy array (H, W, C).

    src: as for thumbnail (a path, bytes-like data or a binary file object).
    dtype: None for the samples as stored (uint8, or uint16 for 16-bit
        files); np.uint8 or np.uint16 to convert to that; np.float32 for
        linear light 0..1 (colour through the sRGB curve, alpha as is).
    rotate: apply the EXIF orientation (False: as stored).
    max_pixels: refuse larger sources before decoding; None for 100 million.
    C is 1..4: grey, grey+alpha, RGB, RGBA (CMYK files are converted to RGB).
    Raises as thumbnail does.
    """
    _require_thumbnail()
    if dtype is None:
        code = 0
    else:
        import numpy
        name = numpy.dtype(dtype).name
        if name not in _SAMPLE_TYPES:
            raise ValueError("dtype must be None, uint8, uint16 or float32, not %s" % name)
        code = _SAMPLE_TYPES[name]
    src_path, src_data = _source(src)
    return _linscale.read(src_path, src_data, code, bool(rotate), max_pixels)


def info(src):
    """What src holds, read from its header without decoding the pixels: a dict.

    format ("jpeg", "png", "webp", ...); width, height (upright, after the
    orientation); stored_width, stored_height; channels (after conversion to
    sRGB: 1..4); bits (8 or 16); orientation (EXIF, 1..8); has_alpha;
    has_profile; profile (the embedded profile's description, or None);
    animated (only the first frame is read). Raises as thumbnail does.
    """
    _require_thumbnail()
    src_path, src_data = _source(src)
    return _linscale.info(src_path, src_data)
