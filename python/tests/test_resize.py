"""linscale.resize on numpy arrays: the same bytes as the tool and the C++ call,
any memory layout, every refusal, and threads."""

import os
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import linscale
from conftest import MESSAGES, message, tga_to_channels, tool_tga, unknown_filter_message

TRANSFERS = {"power": 0, "srgb": 1, "linear": 2, "none": 2}
ALPHAS = {"separate": 0, "premultiplied": 1, "none": -1}


def cpp_resize(src, width, height, filter_name, transfer, alpha, threads, tmp_path):
    """The C++ linscale::resize_image on the same samples, through the test driver."""
    pixels = src if src.ndim == 3 else src[:, :, None]
    raw_in, raw_out = tmp_path / "in.raw", tmp_path / "out.raw"
    np.ascontiguousarray(pixels).tofile(raw_in)
    kind = "u8" if src.dtype == np.uint8 else "f32"
    args = [os.environ["LINSCALE_RAW_DRIVER"], kind, raw_in, pixels.shape[1], pixels.shape[0],
            pixels.shape[2], width, height, filter_name, TRANSFERS[transfer], ALPHAS[alpha],
            threads, raw_out]
    subprocess.run([str(a) for a in args], check=True)
    out = np.fromfile(raw_out, src.dtype).reshape(height, width, pixels.shape[2])
    return out if src.ndim == 3 else out[:, :, 0]


@pytest.mark.parametrize("channels", [1, 2, 3, 4])
def test_same_pixels_as_the_tool(chart_files, channels, tmp_path):
    path, pixels = chart_files[channels]
    for width, height, filter_name in [(256, 192, "blackman"), (93, 301, "lanczos3"),
                                       (700, 50, "catmullrom")]:
        tga = tool_tga(path, tmp_path / "out.tga", width, height, filter_name)
        expected = tga_to_channels(tga, channels)
        got = linscale.resize(pixels, width, height, filter_name)
        assert got.dtype == np.uint8 and got.shape == (height, width, channels)
        np.testing.assert_array_equal(got, expected)
    # A 2-D array is one grey channel and comes back 2-D.
    if channels == 1:
        got = linscale.resize(pixels[:, :, 0], 256, 192)
        assert got.shape == (192, 256)
        np.testing.assert_array_equal(got, linscale.resize(pixels, 256, 192)[:, :, 0])


# (channels, dtype, size, filter, transfer, alpha, threads)
CPP_CASES = [
    (4, np.uint8, (128, 96), "lanczos4", "srgb", "premultiplied", 1),
    (2, np.uint8, (300, 40), "mitchell", "linear", "separate", 2),
    (4, np.uint8, (61, 77), "box", "none", "none", 1),
    (3, np.uint8, (1024, 768), "tent", "power", "separate", 3),
    (1, np.uint8, (1, 1), "gaussian", "power", "separate", 1),
    (4, np.float32, (200, 150), "lanczos3", "power", "premultiplied", 2),
    (3, np.float32, (640, 20), "kaiser", "power", "separate", 1),
    (1, np.float32, (33, 333), "quadratic_mix", "power", "none", 1),
]


@pytest.mark.parametrize("channels,dtype,size,filter_name,transfer,alpha,threads", CPP_CASES)
def test_same_samples_as_the_cpp_call(chart_rgba, tmp_path, channels, dtype, size, filter_name,
                                      transfer, alpha, threads):
    src = chart_rgba[:, :, :channels]
    if dtype == np.float32:
        # Beyond 0..1 on purpose: the float path clamps its results, as the C++ default does.
        src = src.astype(np.float32) / np.float32(200.0) - np.float32(0.1)
    src = src if channels > 1 else src[:, :, 0]
    width, height = size
    got = linscale.resize(src, width, height, filter_name, transfer=transfer, alpha=alpha,
                          threads=threads)
    assert got.dtype == dtype and got.ndim == src.ndim
    expected = cpp_resize(src, width, height, filter_name, transfer, alpha, threads, tmp_path)
    assert got.tobytes() == expected.tobytes()
    if dtype == np.float32:
        assert got.min() >= 0.0 and got.max() <= 1.0


def test_any_layout_gives_the_same_bytes(chart_rgba):
    rgba = chart_rgba[:200, :300]
    expected = linscale.resize(np.ascontiguousarray(rgba), 97, 61)
    read_only = rgba.copy()
    read_only.flags.writeable = False
    wide = np.zeros((200, 300, 6), np.uint8)
    wide[:, :, 1:5] = rgba
    planar = np.ascontiguousarray(rgba.transpose(2, 0, 1)).transpose(1, 2, 0)
    unaligned = np.frombuffer(b"\0" + rgba.astype(np.float32).tobytes(), np.float32,
                              offset=1).reshape(rgba.shape)
    layouts = {
        "slice of a larger image": chart_rgba[:200, :300],
        "read-only": read_only,
        "every other row of a doubled image": np.repeat(rgba, 2, axis=0)[::2],
        "reversed twice": rgba[::-1][::-1],
        "channels inside wider pixels": wide[:, :, 1:5],
        "channel planes": planar,
        "fortran order": np.asfortranarray(rgba),
    }
    for name, view in layouts.items():
        assert np.array_equal(linscale.resize(view, 97, 61), expected), name
    floats = linscale.resize(rgba.astype(np.float32), 97, 61)
    assert not unaligned.flags.aligned
    assert np.array_equal(linscale.resize(unaligned, 97, 61), floats), "unaligned floats"
    assert np.array_equal(linscale.resize(rgba.astype(np.float32)[:, ::-1], 97, 61),
                          linscale.resize(np.ascontiguousarray(rgba.astype(np.float32)[:, ::-1]),
                                          97, 61)), "mirrored floats"
    # The input is never written to.
    assert np.array_equal(read_only, rgba)


IMAGE = np.zeros((40, 30, 3), np.uint8)

# (arguments, keyword arguments, exception type, its text)
ERRORS = [
    ((IMAGE, 0, 10), {}, ValueError, message("MSG_INVALID_SIZE")),
    ((IMAGE, 10, 16385), {}, ValueError, message("MSG_INVALID_SIZE")),
    ((IMAGE, -3, 10), {}, ValueError, message("MSG_INVALID_SIZE")),
    ((IMAGE, 2**40, 10), {}, ValueError, message("MSG_INVALID_SIZE")),
    ((IMAGE, 10, 10, "Lanczos3"), {}, ValueError,
     unknown_filter_message("Lanczos3", linscale.FILTERS)),
    ((np.zeros((1, 65536), np.uint8), 1, 1), {}, ValueError,
     message("MSG_LIST_TOO_LONG", "blackman")),
    ((IMAGE, 10, 10, "box\0tent"), {}, ValueError, "embedded null byte"),
    ((IMAGE, 10, 10), {"transfer": "gamma"}, ValueError,
     'Unknown transfer "gamma"! Valid transfers: power, srgb, linear, none'),
    ((IMAGE, 10, 10), {"alpha": "straight"}, ValueError,
     'Unknown alpha "straight"! Valid alphas: separate, premultiplied, none'),
    ((IMAGE, 10, 10), {"threads": 0}, ValueError, "threads must be at least 1, not 0!"),
    ((IMAGE.astype(np.float64), 10, 10), {}, ValueError,
     "Image dtype must be uint8 or float32, not float64!"),
    ((IMAGE.astype(">f4"), 10, 10), {}, ValueError,
     "Image dtype must be uint8 or float32, not >f4!"),
    ((IMAGE.astype(np.uint16), 10, 10), {}, ValueError,
     "Image dtype must be uint8 or float32, not uint16!"),
    ((np.zeros(30, np.uint8), 10, 10), {}, ValueError,
     "Image must have shape (height, width) or (height, width, channels), not 1 dimensions!"),
    ((np.zeros((4, 4, 3, 1), np.uint8), 10, 10), {}, ValueError,
     "Image must have shape (height, width) or (height, width, channels), not 4 dimensions!"),
    ((np.zeros((4, 4, 5), np.uint8), 10, 10), {}, ValueError,
     "Image must have 1 to 4 channels, not 5!"),
    ((np.zeros((4, 4, 0), np.uint8), 10, 10), {}, ValueError,
     "Image must have 1 to 4 channels, not 0!"),
    ((np.zeros((0, 4, 3), np.uint8), 10, 10), {}, linscale.ImageError, message("MSG_NO_PIXELS")),
    ((np.zeros((5, 0), np.float32), 10, 10), {}, linscale.ImageError, message("MSG_NO_PIXELS")),
    ((np.broadcast_to(np.uint8(0), (65537, 2)), 10, 10), {}, linscale.ImageError,
     message("MSG_TOO_LARGE")),
]


@pytest.mark.parametrize("args,kwargs,error,text", ERRORS)
def test_refusals(args, kwargs, error, text):
    with pytest.raises(error) as raised:
        linscale.resize(*args, **kwargs)
    assert str(raised.value) == text


def test_refusals_of_types():
    with pytest.raises(TypeError):
        linscale.resize(IMAGE, 10.5, 10)
    with pytest.raises(TypeError):
        linscale.resize(IMAGE, 10, 10, None)
    with pytest.raises(TypeError):
        linscale.resize([[1, 2], [3, 4]], 10, 10)
    with pytest.raises(TypeError):
        linscale.resize(IMAGE, 10, 10, "box", "srgb")  # options are keywords only
    with pytest.raises(TypeError, match="^transfer must be a str, not int$"):
        linscale.resize(IMAGE, 10, 10, transfer=5)
    with pytest.raises(TypeError, match="^alpha must be a str, not NoneType$"):
        linscale.resize(IMAGE, 10, 10, alpha=None)
    # The module refuses keywords it does not know, whoever calls it.
    with pytest.raises(TypeError, match="unexpected keyword argument 'gamma'"):
        linscale._linscale.resize(IMAGE, 10, 10, "box", {"gamma": 2.2})


def test_out_of_memory_is_a_memory_error():
    # In a child process whose address space has room for the output array
    # and hardly more, so the engine's own allocations fail.
    code = (
        "import resource, numpy as np, linscale\n"
        "src = np.zeros((2, 2), np.uint8)\n"
        "linscale.resize(src, 10, 10)\n"
        "used = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()\n"
        "limit = used + 8192 * 8192 + 64 * 1024\n"
        "resource.setrlimit(resource.RLIMIT_AS, (limit, limit))\n"
        "try:\n"
        "    linscale.resize(src, 8192, 8192)\n"
        "except MemoryError as e:\n"
        "    print('MemoryError:', e)\n")
    done = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, check=False)
    assert done.stdout.decode().strip() == "MemoryError: " + message("MSG_OUT_OF_MEMORY"), \
        done.stdout.decode()


def test_python_threads_give_the_same_bytes_as_one(chart_rgba):
    jobs = [(chart_rgba, 160, 120, "lanczos3"), (chart_rgba[:, :, :3], 333, 250, "mitchell"),
            (chart_rgba[:, :, 3], 64, 700, "blackman"),
            (chart_rgba.astype(np.float32) / 255, 100, 100, "catmullrom")] * 3
    expected = [linscale.resize(*job) for job in jobs]
    results = [None] * len(jobs)
    barrier = threading.Barrier(len(jobs))

    def work(i):
        barrier.wait()
        for _ in range(3):
            results[i] = linscale.resize(*jobs[i], threads=1 + i % 2)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for want, got in zip(expected, results):
        assert got.tobytes() == want.tobytes()


def test_the_gil_is_released_while_it_works(chart_rgba):
    # While one thread resizes a large image, another must get to run Python.
    big = np.tile(chart_rgba, (4, 4, 1))
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(time.perf_counter())

    counter = threading.Thread(target=count)
    counter.start()
    try:
        start = time.perf_counter()
        linscale.resize(big, 1000, 1000, "lanczos12")
        end = time.perf_counter()
    finally:
        done.set()
        counter.join()
    # With the GIL held the counter could run only before and after the call,
    # never in the middle half of it.
    middle = [t for t in ticks if start + (end - start) / 4 < t < end - (end - start) / 4]
    assert len(middle) > 100, (len(middle), end - start)


def test_module_attributes():
    assert linscale.FILTERS[0] == "box" and linscale.FILTERS[6] == "blackman"
    assert isinstance(linscale.FILTERS, tuple)
    # The same names in the same order as the tool lists in its help.
    help_text = subprocess.run([os.environ["LINSCALE_BINARY"], "--help"],
                               stdout=subprocess.PIPE, check=True).stdout.decode()
    head = MESSAGES["MSG_HELP_FILTERS"].split("%s")[0]
    tail = MESSAGES["MSG_LINE_END"] + MESSAGES["MSG_HELP_DEFAULT"].split("%s")[0]
    listed = help_text[help_text.index(head) + len(head):help_text.index(tail)]
    separator = MESSAGES["MSG_HELP_FILTER_NEXT"] % ""
    listed = listed.replace(MESSAGES["MSG_HELP_FILTER_WRAP"] % "", separator)
    assert linscale.FILTERS == tuple(listed.split(separator))
    version = subprocess.run([os.environ["LINSCALE_BINARY"], "--version"],
                             stdout=subprocess.PIPE, check=True).stdout.decode().split()[1]
    assert linscale.__version__ == version
    assert issubclass(linscale.ImageError, ValueError)
    assert linscale.ImageError.__module__ == "linscale"
