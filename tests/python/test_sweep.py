import mmap
import os
import re
import resource
import select
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np
import pytest

import tarn
from conftest import LAG, assert_lag, component, crash_model_text, model_text

TAUS = [0.05 * k for k in range(1, 21)]


def test_local_sweep_gives_the_closed_form_lag_and_a_bad_value_fails_alone():
    records = list(tarn.sweep(LAG, {"Lag.tau": TAUS + ["fast"]}, workers=4))
    assert sorted(r["index"] for r in records) == list(range(21))
    for record in records:
        tau = record["params"]["Lag.tau"]
        if tau == "fast":
            assert (record["ok"], record["monitors"]) == (False, {})
            assert record["messages"] == ["参数“Lag.tau”的值不是数值：fast"]
        else:
            assert record["ok"] and record["messages"] == []
            assert list(record["monitors"]) == ["Curves"]
            assert_lag(record["monitors"]["Curves"], tau)


def test_a_sweep_varies_the_run_settings_and_a_bad_one_fails_alone():
    steps_to = {}
    for end in (1.0, 3.0):
        model = tarn.load(LAG)
        model.settings.end = end
        steps_to[end] = model.run().steps
    records = list(tarn.sweep(LAG, {"settings.end": [1.0, 3.0],
                                    "settings.solver": ["list", "rk4"],
                                    "settings.rtol": [1e-3],
                                    "settings.max_step": [None, 0.0]}, workers=4))
    assert sorted(r["index"] for r in records) == list(range(8))
    for record in records:
        params = record["params"]
        if params["settings.max_step"] == 0.0:
            assert (record["ok"], record["monitors"]) == (False, {})
            assert record["messages"] == ["最大步长必须是正的有限数，0不可用"]
            continue
        assert record["ok"], record["messages"]
        steps = steps_to[params["settings.end"]]
        assert len(record["monitors"]["Curves"]["time"]) == steps
        if params["settings.solver"] == "list":
            assert_lag(record["monitors"]["Curves"], 0.5, steps)
    unknown = list(tarn.sweep(LAG, {"settings.solver": ["ode45"]}, workers=1))
    assert unknown[0]["messages"] == ["不是已知的求解器（list、euler、rk4、dopri45、bdf）：'ode45'"]


@pytest.fixture
def temporary(tmp_path, monkeypatch):
    """A temporary folder of the test's own for the pool, to see that nothing stays behind."""
    folder = tmp_path / "temporary"
    folder.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(folder))
    return folder


def mapped(array):
    """Whether the array lies in a mapped file."""
    while isinstance(array, np.ndarray):
        array = array.base
    return isinstance(array.obj if isinstance(array, memoryview) else array, mmap.mmap)


def long_lag(folder):
    """The lag model run long enough that its arrays travel through files in memory: its path
    and its number of steps."""
    model = tarn.load(LAG)
    model.settings.end = 100.0
    model.save(folder / "long.msm")
    return str(folder / "long.msm"), model.run().steps


def tarn_entries(folder):
    return {name for name in os.listdir(folder) if name.startswith("tarn-")}


def test_long_records_come_whole_as_plain_arrays(tmp_path, temporary):
    path, steps = long_lag(tmp_path)
    shared = tarn_entries("/dev/shm")
    records = list(tarn.sweep(path, {"Lag.tau": TAUS[:6]}, workers=3))
    # Nothing of them stays behind, in memory or in the temporary folder (other programs may
    # come and go in /dev/shm meanwhile).
    assert tarn_entries("/dev/shm") <= shared and os.listdir(temporary) == []
    for record in records:
        curves = record["monitors"]["Curves"]
        assert all(type(a) is np.ndarray and a.flags.writeable for a in curves.values())
        assert all(mapped(a) for a in curves.values())
        assert_lag(curves, record["params"]["Lag.tau"], steps)
        curves["Lag.y"][0] = 5.0  # the caller's own copy
        assert curves["Step.y"][0] == 1.0


@pytest.mark.parametrize("grid, expected", [
    (True, {(0.1, 0.0), (0.1, 1.0), (0.1, 2.0), (0.2, 0.0), (0.2, 1.0), (0.2, 2.0)}),
    (False, {(0.1, 0.0), (0.2, 1.0)}),
])
def test_grid_or_zipped(grid, expected):
    params = {"Lag.tau": [0.1, 0.2], "Step.T": [0.0, 1.0, 2.0] if grid else [0.0, 1.0]}
    records = list(tarn.sweep(LAG, params, grid=grid, outputs=[], workers=2))
    assert {(r["params"]["Lag.tau"], r["params"]["Step.T"]) for r in records} == expected
    assert all(r["ok"] and r["monitors"] == {} for r in records)


def test_variants_writing_one_result_file_do_not_meet(write_model, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    path = write_model(model_text([
        component("Const", 103, outputs=["y"], special='value="1"'),
        component("File", 301, inputs=[("u", 0)],
                  special='file_name="result.txt" with_title="true" with_time="true"'),
        component("Curves", 302, inputs=[("u", 0)]),
    ], [("Const.y", "File.u"), ("Const.y", "Curves.u")], end=0.5))
    records = list(tarn.sweep(path, {"Const.value": list(range(12))}, workers=6))
    assert all(r["ok"] for r in records), [r["messages"] for r in records]
    for r in records:
        y = r["monitors"]["Curves"]["Const.y"]
        assert len(y) == 51
        np.testing.assert_array_equal(y, np.full(51, r["params"]["Const.value"]))
    assert os.listdir(tmp_path) == ["model.msm"]


def test_a_worker_that_dies_fails_only_its_variant(write_model, temporary):
    path = write_model(crash_model_text())
    records, folders = [], set()
    for record in tarn.sweep(path, {"Crash.crash": [0, 0, 1, 0, 0, 1, 0]}, workers=2):
        records.append(record)
        folders.update(os.listdir(temporary))
    assert len(records) == 7
    # Each worker had a folder named with its pid; those of the dead went with them.
    assert folders and all(re.fullmatch(r"tarn-worker-\d+-.+", f) for f in folders)
    assert os.listdir(temporary) == []
    for r in records:
        if r["params"]["Crash.crash"]:
            assert not r["ok"] and r["messages"] == ["运行此变体的工作进程意外终止（SIGABRT）"]
        else:
            assert r["ok"], r["messages"]
            assert len(r["monitors"]["Curves"]["Crash.y"]) == 11


class _KillsIdleWorker:
    """A parameter value that, when the pool sends it, first waits until the worker has sent
    back the variant before it (so that it is idle) and kills it from outside."""

    workers = []
    armed = True

    def __init__(self, value):
        self.value = value

    def __reduce__(self):
        if _KillsIdleWorker.armed:  # once: the variant is sent again to the next worker
            _KillsIdleWorker.armed = False
            worker = _KillsIdleWorker.workers[-1]
            select.select([worker.connection.fileno()], [], [], 60)
            os.kill(worker.process.pid, signal.SIGKILL)
            while True:  # not reaped here: the pool asks how it ended
                with open(f"/proc/{worker.process.pid}/stat") as stat:
                    if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                        break
                time.sleep(0.01)
        return float, (self.value,)


def test_a_worker_killed_between_variants_fails_none_of_them(monkeypatch):
    class Recorded(tarn._sweep._Worker):
        def __init__(self, *args):
            super().__init__(*args)
            _KillsIdleWorker.workers.append(self)
    monkeypatch.setattr(tarn._sweep, "_Worker", Recorded)
    taus = [0.1, 0.2, _KillsIdleWorker(0.3), 0.4]
    records = list(tarn.sweep(LAG, {"Lag.tau": taus}, workers=1))
    assert sorted(r["index"] for r in records) == [0, 1, 2, 3]
    for record in records:
        assert record["ok"], record["messages"]
        assert_lag(record["monitors"]["Curves"], record["params"]["Lag.tau"])


def test_many_variants_stream_in_bounded_memory(write_model):
    path = write_model(model_text([component("Const", 103, outputs=["y"], special='value="1"')],
                                  end=0))
    count = 100_000
    start = time.monotonic()
    stream = tarn.sweep(path, {"Const.value": range(count)}, grid=False, outputs=[])
    first = next(stream)
    first_after = time.monotonic() - start
    peak_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    seen = np.zeros(count, dtype=bool)
    seen[first["index"]] = True
    failed = 0
    for record in stream:
        seen[record["index"]] = True
        failed += not record["ok"]
    peak_growth_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - peak_before
    assert seen.all() and failed == 0
    # Records come as runs finish, not after the whole sweep; holding them all would take more.
    assert first_after < 10
    assert peak_growth_kb < 50_000


def test_leaving_a_sweep_early_ends_its_workers():
    stream = tarn.sweep(LAG, {"Lag.tau": TAUS * 20}, outputs=[], workers=3)
    next(stream)
    start = time.monotonic()
    stream.close()
    assert time.monotonic() - start < 5


@pytest.mark.parametrize("path, params, kwargs, error, text", [
    ("/no/such/model.msm", {"Lag.tau": [1]}, {}, tarn.ModelError, "加载模型文件失败"),
    ("malformed", {"Lag.tau": [1]}, {}, tarn.ModelError, "加载模型文件失败"),
    (LAG, {"Step.TT": [1]}, {}, tarn.ParameterError, "没有这个输入或设定"),
    (LAG, {}, {}, ValueError, "参数扫描为空"),
    (LAG, {"Lag.tau": []}, {}, ValueError, "参数扫描为空"),
    (LAG, {"Lag.tau": "0.5"}, {}, ValueError, "一列值"),
    (LAG, {"Lag.tau": [1, 2], "Step.T": [0]}, {"grid": False}, ValueError, "个数应相同"),
    (LAG, {"Lag.tau": [1]}, {"outputs": ["Nope"]}, ValueError, "“Nope”"),
], ids=["missing", "malformed", "unknown-name", "no-params", "empty-list", "text", "unequal",
        "output"])
def test_bad_sweep(path, params, kwargs, error, text, write_model):
    if path == "malformed":
        path = write_model("<root><components>")
    with pytest.raises(error) as raised:
        tarn.sweep(path, params, **kwargs)
    assert text in str(raised.value)


def test_one_output_may_be_named_by_its_text():
    records = list(tarn.sweep(LAG, {"Lag.tau": [0.5]}, outputs="Curves", workers=1))
    assert list(records[0]["monitors"]) == ["Curves"]


def children(pid):
    """The pids of the processes whose parent is `pid`."""
    found = []
    for name in os.listdir("/proc"):
        try:
            with open(f"/proc/{name}/stat") as stat:
                if int(stat.read().rsplit(")", 1)[1].split()[1]) == pid:
                    found.append(int(name))
        except (OSError, ValueError):
            continue
    return found


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_until(condition, what):
    deadline = time.monotonic() + 120
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.05)


# A sweep far longer than the test, printing each record's index as it comes.
SWEEPING_CALLER = """
import sys
import tarn
for record in tarn.sweep(sys.argv[1], {"Lag.tau": [0.1 + 1e-6 * k for k in range(20000)]},
                         workers=3):
    print(record["index"], flush=True)
"""


@pytest.mark.parametrize("signum", [signal.SIGKILL, signal.SIGTERM], ids=["SIGKILL", "SIGTERM"])
def test_a_caller_killed_mid_sweep_leaves_nothing(signum, tmp_path):
    path, _ = long_lag(tmp_path)
    temporary = tmp_path / "temporary"
    temporary.mkdir()
    shared = tarn_entries("/dev/shm")
    caller = subprocess.Popen([sys.executable, "-c", SWEEPING_CALLER, path],
                              stdout=subprocess.PIPE, env={**os.environ, "TMPDIR": str(temporary)})
    try:
        assert caller.stdout.readline()  # the pool is running, records are coming
        workers = children(caller.pid)
        assert len(workers) == 3 and os.listdir(temporary)
    finally:
        caller.send_signal(signum)
        caller.wait()
        caller.stdout.close()
    assert caller.returncode == -signum
    # Each worker sees its caller gone, even during a run, and removes its folder.
    wait_until(lambda: not any(running(pid) for pid in workers), "the workers did not end")
    assert os.listdir(temporary) == []
    assert tarn_entries("/dev/shm") <= shared


def test_a_killed_worker_leaves_nothing(tmp_path, temporary):
    path, steps = long_lag(tmp_path)
    shared = tarn_entries("/dev/shm")
    taus = [0.1 + 0.01 * k for k in range(40)]
    records = []
    for record in tarn.sweep(path, {"Lag.tau": taus}, workers=2):
        if not records:
            os.kill(children(os.getpid())[0], signal.SIGKILL)
        records.append(record)
    assert sorted(r["index"] for r in records) == list(range(40))
    # Its variant failed, if it had begun one; the others came whole.
    assert sum(not r["ok"] for r in records) <= 1
    for r in records:
        if r["ok"]:
            assert_lag(r["monitors"]["Curves"], r["params"]["Lag.tau"], steps)
        else:
            assert r["messages"] == ["运行此变体的工作进程意外终止（SIGKILL）"]
    assert os.listdir(temporary) == []
    assert tarn_entries("/dev/shm") <= shared


def test_a_sweep_removes_what_workers_killed_with_their_caller_left(temporary):
    gone = subprocess.Popen([sys.executable, "-c", ""])
    gone.wait()
    leftovers = [temporary / f"tarn-worker-{gone.pid}-a", temporary / f"tarn-worker-{gone.pid}-b"]
    # A live process's folder, what is not named as a worker's folder, and another user's stay.
    kept = [temporary / f"tarn-worker-{os.getpid()}-c", temporary / "tarn-worker-x-d",
            temporary / f"tarn-worker-{gone.pid}"]
    others = [temporary / f"tarn-worker-{gone.pid}-e"] if os.geteuid() == 0 else []
    for folder in leftovers + kept + others:
        (folder / "tarn-variant-1").mkdir(parents=True)
        (folder / "tarn-variant-1" / "result.txt").write_text("1\n")
    for folder in others:
        os.chown(folder, 12345, 12345)
    records = list(tarn.sweep(LAG, {"Lag.tau": [0.5]}, outputs=[], workers=1))
    assert records[0]["ok"]
    assert sorted(os.listdir(temporary)) == sorted(folder.name for folder in kept + others)
