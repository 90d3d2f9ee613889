"""Linear-light image resizing: numpy arrays in memory, or image files to TGA.

    >>> import numpy as np, linscale
    >>> thumb = linscale.resize(np.zeros((480, 640, 3), np.uint8), 160, 120)
    >>> thumb.shape
    (120, 160, 3)
    >>> linscale.resize_file("photo.jpg", "thumb.tga", 256, 192)   # doctest: +SKIP

Failures raise exceptions whose text is the command-line tool's line for the
same failure, without its newline (an OSError's strerror, which str() shows
after the errno and before the path):

=====================================  ==================================
failure                                exception
=====================================  ==================================
width or height outside 1..16384       ValueError
unknown filter, transfer or alpha      ValueError
reduction too large for the filter     ValueError
wrong dtype, shape or thread count     ValueError
out of memory                          MemoryError
failed loading, image too large,       linscale.ImageError (a ValueError),
image has no pixels                    filename: the input file or None
failed writing the output file         OSError with errno and filename
                                       (the output file) set
=====================================  ==================================

Both functions release the GIL while they work, so Python threads resize in
parallel; resize_file is safe to call from several threads at once.
"""

import operator
import os

from ._linscale import FILTERS, ImageError, __version__
from . import _linscale

__all__ = ["resize", "resize_file", "FILTERS", "ImageError", "__version__"]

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
