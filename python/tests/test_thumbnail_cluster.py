"""examples/thumbnail_cluster.py on a local cluster of two worker processes."""

import os
import runpy
import subprocess
import sys
import textwrap
import types

import numpy as np
import pytest

from conftest import SOURCE_DIR, run_tool, write_png
from conftest import message as tool_message

EXAMPLE = os.path.join(SOURCE_DIR, "examples", "thumbnail_cluster.py")


def test_a_folder_on_two_workers(tmp_path):
    in_dir, out_dir, tool_dir = tmp_path / "in", tmp_path / "out", tmp_path / "tool"
    in_dir.mkdir()
    tool_dir.mkdir()
    rng = np.random.default_rng(11)
    for i in range(30):
        channels = 1 + i % 4
        shape = (20 + 3 * i, 90 - 2 * i, channels)
        write_png(in_dir / ("image%02d.png" % i), rng.integers(0, 256, shape, np.uint8))
    (in_dir / "damaged.png").write_bytes((in_dir / "image07.png").read_bytes()[:60])
    (in_dir / ".hidden.png").write_bytes(b"skipped")
    (in_dir / "sub").mkdir()
    (in_dir / "gone.png").symlink_to(in_dir / "missing.png")
    os.mkfifo(in_dir / "pipe.png")

    done = subprocess.run([sys.executable, EXAMPLE, str(in_dir), str(out_dir), "--width", "32",
                           "--height", "24", "--filter", "lanczos3", "--workers", "2"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False,
                          timeout=120)
    output = done.stdout.decode()
    assert done.returncode == 1, output + done.stderr.decode()
    lines = output.splitlines()
    assert lines[0] == "FAILED %s: ImageError: %s" % (in_dir / "damaged.png",
                                                      tool_message("MSG_LOAD_FAILED"))
    assert lines[1:4] == ["SKIPPED %s: broken link" % (in_dir / "gone.png"),
                          "SKIPPED %s: FIFO" % (in_dir / "pipe.png"),
                          "SKIPPED %s: folder" % (in_dir / "sub")]
    assert lines[-1].startswith("30 done, 1 failed, 3 skipped, ")
    assert lines[-1].endswith(" images/s")
    assert sorted(os.listdir(out_dir)) == ["image%02d.tga" % i for i in range(30)]
    for i in range(30):
        name = "image%02d" % i
        status, message = run_tool(in_dir / (name + ".png"), tool_dir / (name + ".tga"), 32, 24,
                                   "lanczos3")
        assert status == 0, message
        assert (out_dir / (name + ".tga")).read_bytes() == \
            (tool_dir / (name + ".tga")).read_bytes(), name


def load_example():
    """The example's functions, without running its command line."""
    return types.SimpleNamespace(**runpy.run_path(EXAMPLE, run_name="thumbnail_cluster"))


class FakeClient:
    def __init__(self, versions):
        self.versions = versions

    def run(self, function):
        return self.versions


def test_workers_with_another_version_are_named():
    example = load_example()
    assert example.version_mismatches(FakeClient({"tcp://a:1": "0.1.0"}), "0.1.0") == []
    assert example.version_mismatches(
        FakeClient({"tcp://a:1": "0.1.0", "tcp://b:2": "no linscale (No module named x)"}),
        "0.1.0") == ["worker tcp://b:2 has linscale no linscale (No module named x), "
                     "this client 0.1.0"]
    assert example.version_mismatches(FakeClient({}), "0.1.0") == ["the cluster has no workers"]
    # The function the client sends reports this worker's own version.
    assert example.worker_version() == example.linscale.__version__


def test_clashing_output_names_stop_it_before_any_work(tmp_path):
    (tmp_path / "a.png").write_bytes(b"")
    (tmp_path / "a.jpg").write_bytes(b"")
    done = subprocess.run([sys.executable, EXAMPLE, str(tmp_path), str(tmp_path / "out"),
                           "--width", "8", "--height", "8"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False, timeout=60)
    assert done.returncode == 2
    assert done.stderr.decode() == \
        "thumbnail_cluster: a.jpg and a.png would both be written to a.tga\n"
    assert not (tmp_path / "out").exists()


def same_folder(in_dir, tmp_path):
    (in_dir / "a.tga").write_bytes(b"input")
    return in_dir, in_dir / "a.tga", in_dir / "a.tga"


def output_folder_linked_to_input_folder(in_dir, tmp_path):
    (in_dir / "a.tga").write_bytes(b"input")
    (tmp_path / "out").symlink_to(in_dir)
    return tmp_path / "out", tmp_path / "out" / "a.tga", in_dir / "a.tga"


def output_linked_to_another_input(in_dir, tmp_path):
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "b.tga").symlink_to(in_dir / "c.png")
    return tmp_path / "out", tmp_path / "out" / "b.tga", in_dir / "c.png"


def output_hard_linked_to_another_input(in_dir, tmp_path):
    (tmp_path / "out").mkdir()
    os.link(in_dir / "c.png", tmp_path / "out" / "b.tga")
    return tmp_path / "out", tmp_path / "out" / "b.tga", in_dir / "c.png"


@pytest.mark.parametrize("layout", [same_folder, output_folder_linked_to_input_folder,
                                    output_linked_to_another_input,
                                    output_hard_linked_to_another_input])
def test_an_output_that_is_an_input_stops_it_before_any_work(tmp_path, capsys, layout):
    in_dir = tmp_path / "in"
    in_dir.mkdir()
    write_png(in_dir / "b.png", np.zeros((4, 4), np.uint8))
    write_png(in_dir / "c.png", np.ones((4, 4), np.uint8))
    before = {name: (in_dir / name).read_bytes() for name in ("b.png", "c.png")}
    out_dir, output, clobbered = layout(in_dir, tmp_path)

    example = load_example()
    status = example.run(example.parse_args([str(in_dir), str(out_dir), "--width", "2",
                                             "--height", "2", "--workers", "1"]))
    assert status == 2
    assert capsys.readouterr().err == \
        "thumbnail_cluster: the output %s would be written over the input %s\n" \
        % (output, clobbered)
    assert {name: (in_dir / name).read_bytes() for name in before} == before
    assert not (out_dir / "c.tga").exists()


def test_the_same_folder_is_fine_when_no_input_is_an_output(tmp_path):
    (tmp_path / "a.png").write_bytes(b"")
    assert load_example().plan_jobs(str(tmp_path), str(tmp_path))[0] == \
        [(str(tmp_path / "a.png"), str(tmp_path / "a.tga"))]


# Runs the example with a task that ends its worker process on poison.png, as a
# crash or an out-of-memory kill would; everything else goes through resize_one.
# Given with -c, as each worker process Dask spawns would run a script file again.
DYING_WORKER_RUN = textwrap.dedent("""
    import os, runpy, sys

    example = runpy.run_path(sys.argv[1], run_name="thumbnail_cluster")
    resize_one = example["resize_one"]

    def resize_or_die(src, dst, width, height, filter_name):
        if os.path.basename(src) == "poison.png":
            os._exit(1)
        return resize_one(src, dst, width, height, filter_name)

    sys.exit(example["run"](example["parse_args"](sys.argv[2:]), task=resize_or_die))
""")


def test_a_file_that_kills_its_worker_fails_alone(tmp_path):
    in_dir, out_dir = tmp_path / "in", tmp_path / "out"
    in_dir.mkdir()
    # Enough files that the poison shares each worker with others, as Dask queues two
    # tasks on a one-thread worker.
    names = ["image%02d" % i for i in range(12)]
    for i, name in enumerate(names):
        write_png(in_dir / (name + ".png"), np.full((16 + i, 20, 3), 10 * i, np.uint8))
    write_png(in_dir / "poison.png", np.zeros((8, 8), np.uint8))

    done = subprocess.run([sys.executable, "-c", DYING_WORKER_RUN, EXAMPLE, str(in_dir),
                           str(out_dir), "--width", "8", "--height", "8", "--workers", "2"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False,
                          timeout=180)
    output, errors = done.stdout.decode(), done.stderr.decode()
    assert done.returncode == 1, output + errors
    lines = output.splitlines()
    assert lines[0] == "FAILED %s: worker died" % (in_dir / "poison.png"), output
    assert lines[-1].startswith("12 done, 1 failed, "), output
    assert len(lines) == 2, output
    assert sorted(os.listdir(out_dir)) == [name + ".tga" for name in names]
    assert "Traceback" not in errors, errors


needs_codecs = pytest.mark.skipif(not getattr(load_example().linscale, "HAS_THUMBNAIL", False),
                                  reason="linscale built without the codec libraries")


@needs_codecs
def test_a_folder_into_png_thumbnails_by_size_and_pattern(tmp_path):
    from PIL import Image

    linscale = load_example().linscale
    in_dir, out_dir = tmp_path / "in", tmp_path / "out"
    in_dir.mkdir()
    rng = np.random.default_rng(5)
    for i in range(6):
        channels = 1 + i % 4
        write_png(in_dir / ("image%d.png" % i), rng.integers(0, 256, (30 + 4 * i, 50, channels),
                                                              np.uint8))
    Image.fromarray(rng.integers(0, 256, (40, 60, 3), np.uint8)).save(in_dir / "photo.jpg")
    (in_dir / "damaged.jpg").write_bytes((in_dir / "photo.jpg").read_bytes()[:200])
    with pytest.raises(linscale.ImageError) as damaged:
        linscale.thumbnail(in_dir / "damaged.jpg", "x20")

    done = subprocess.run([sys.executable, EXAMPLE, str(in_dir), str(out_dir), "-s", "x20", "-o",
                           "small/%s_t.png", "--workers", "2"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False, timeout=120)
    output = done.stdout.decode()
    assert done.returncode == 1, output + done.stderr.decode()
    lines = output.splitlines()
    assert lines[0] == "FAILED %s: ImageError: %s" % (in_dir / "damaged.jpg", damaged.value)
    assert lines[-1].startswith("7 done, 1 failed, ")
    names = ["image%d" % i for i in range(6)] + ["photo"]
    assert sorted(os.listdir(out_dir / "small")) == sorted(name + "_t.png" for name in names)
    for name in names:
        src = in_dir / (name + (".jpg" if name == "photo" else ".png"))
        expected = linscale.thumbnail(src, "x20")
        written = np.asarray(Image.open(out_dir / "small" / (name + "_t.png")))
        assert expected.shape[0] == 20
        assert np.array_equal(written.reshape(expected.shape), expected), name


@pytest.mark.parametrize("argv, complaint", [
    (["-s", "abc"], "-s takes"),
    (["-s", "0"], "-s takes"),
    (["-s", "256x!"], "-s takes"),
    (["-s", "16385"], "-s takes"),
    (["-s", "32", "--width", "3", "--height", "3"], "not both"),
    (["--width", "3"], "go together"),
    ([], "output size is needed"),
    (["-s", "32", "-o", "%s.bmp"], "names no output format"),
    (["-s", "32", "-o", "%s"], "names no output format"),
    (["-s", "32", "-o", "%d.png"], "a % starts %s"),
    (["-s", "32", "-o", "%s.png%"], "a % starts %s"),
])
def test_bad_sizes_and_patterns_stop_it_before_any_work(tmp_path, capsys, argv, complaint):
    with pytest.raises(SystemExit) as stopped:
        load_example().parse_args([str(tmp_path), str(tmp_path / "out")] + argv)
    assert stopped.value.code == 2
    assert complaint in capsys.readouterr().err
    assert not (tmp_path / "out").exists()


def test_without_out_dir_a_pattern_is_needed(tmp_path, capsys):
    with pytest.raises(SystemExit) as stopped:
        load_example().parse_args([str(tmp_path), "-s", "32"])
    assert stopped.value.code == 2
    assert "OUT_DIR or -o PATTERN is needed" in capsys.readouterr().err


@pytest.mark.parametrize("argv, task, arguments, output", [
    # The command's run: --width and --height into TGA, byte for byte the tool's.
    (["OUT", "--width", "8", "--height", "6"], "resize_one", (8, 6, "blackman"), "OUT/a.tga"),
    (["OUT", "--width", "8", "--height", "6", "--filter", "box"], "resize_one", (8, 6, "box"),
     "OUT/a.tga"),
    # Everything else through linscale.thumbnail.
    (["OUT", "--width", "8", "--height", "6", "-o", "%s.PNG"], "thumbnail_one", ("8x6!", None),
     "OUT/a.PNG"),
    (["OUT", "-s", "x20"], "thumbnail_one", ("x20", None), "OUT/a.tga"),
    (["OUT", "-s", "20x10!", "-o", "t/%s_%s.jpeg", "--filter", "box"], "thumbnail_one",
     ("20x10!", "box"), "OUT/t/a_a.jpeg"),
    (["-s", "20", "-o", "t/%s.webp"], "thumbnail_one", ("20", None), "CWD/t/a.webp"),
    (["OUT", "-s", "20", "-o", "ABS/%s.jpg"], "thumbnail_one", ("20", None), "ABS/a.jpg"),
    (["OUT", "-s", "20", "-o", "100%%/%s.png"], "thumbnail_one", ("20", None),
     "OUT/100%/a.png"),
])
def test_sizes_and_patterns_pick_the_task_and_the_outputs(tmp_path, monkeypatch, argv, task,
                                                          arguments, output):
    in_dir = tmp_path / "in"
    in_dir.mkdir()
    (in_dir / "a.png").write_bytes(b"")
    monkeypatch.chdir(tmp_path)
    places = {"OUT": str(tmp_path / "out"), "ABS": str(tmp_path / "abs"), "CWD": str(tmp_path)}

    def placed(text):
        for key, place in places.items():
            text = text.replace(key, place)
        return text

    example = load_example()
    if task == "thumbnail_one" and not example.linscale.HAS_THUMBNAIL:
        pytest.skip("linscale built without the codec libraries")
    args = example.parse_args([str(in_dir)] + [placed(a) for a in argv])
    chosen, chosen_arguments = example.task_and_arguments(args)
    assert (chosen.__name__, chosen_arguments) == (task, arguments)
    jobs, _ = example.plan_jobs(args.in_dir, args.out_dir, args.output)
    assert jobs == [(str(in_dir / "a.png"), placed(output))]


@pytest.mark.skipif(getattr(load_example().linscale, "HAS_THUMBNAIL", False),
                    reason="linscale has the codec libraries")
def test_without_codecs_only_the_commands_tga_run_is_offered(tmp_path, capsys):
    example = load_example()
    with pytest.raises(SystemExit) as stopped:
        example.parse_args([str(tmp_path), str(tmp_path / "out"), "-s", "32"])
    assert stopped.value.code == 2
    assert "no codecs" in capsys.readouterr().err
    args = example.parse_args([str(tmp_path), str(tmp_path / "out"), "--width", "3",
                               "--height", "2"])
    assert example.task_and_arguments(args)[0].__name__ == "resize_one"


def test_a_pattern_without_the_name_clashes_for_two_inputs(tmp_path):
    (tmp_path / "a.png").write_bytes(b"")
    (tmp_path / "b.png").write_bytes(b"")
    with pytest.raises(ValueError) as clash:
        load_example().plan_jobs(str(tmp_path), str(tmp_path / "out"), "same.png")
    assert str(clash.value) == "a.png and b.png would both be written to same.png"
