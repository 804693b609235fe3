import os
import resource
import select
import signal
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


@pytest.fixture
def pool_folders(monkeypatch):
    """The folders the local pool makes for its workers, to see that none stays behind."""
    made = []
    make = tempfile.mkdtemp

    def recording(*args, **kwargs):
        made.append(make(*args, **kwargs))
        return made[-1]
    monkeypatch.setattr(tarn._sweep.tempfile, "mkdtemp", recording)
    return made


def test_long_records_come_whole_as_plain_arrays(tmp_path, pool_folders):
    # Arrays this long travel through files in memory; nothing of them stays behind.
    model = tarn.load(LAG)
    model.settings.end = 100.0
    model.save(tmp_path / "long.msm")
    steps = model.run().steps
    records = list(tarn.sweep(tmp_path / "long.msm", {"Lag.tau": TAUS[:6]}, workers=3))
    assert any(folder.startswith("/dev/shm/") for folder in pool_folders)
    assert pool_folders and not any(os.path.exists(folder) for folder in pool_folders)
    for record in records:
        curves = record["monitors"]["Curves"]
        assert all(type(a) is np.ndarray and a.flags.writeable for a in curves.values())
        assert_lag(curves, record["params"]["Lag.tau"], steps)
        curves["Lag.y"][0] = 5.0  # the caller's own copy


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
        assert len(y) == 50
        np.testing.assert_array_equal(y, np.full(50, r["params"]["Const.value"]))
    assert os.listdir(tmp_path) == ["model.msm"]


def test_a_worker_that_dies_fails_only_its_variant(write_model, pool_folders):
    path = write_model(crash_model_text())
    records = list(tarn.sweep(path, {"Crash.crash": [0, 0, 1, 0, 0, 1, 0]}, workers=2))
    assert len(records) == 7
    # What the dead workers left in their folders went with them.
    assert len(pool_folders) == 8 and not any(os.path.exists(f) for f in pool_folders)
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
    (LAG, {"Lag.tauu": [1]}, {}, tarn.ParameterError, "没有这个输入或设定"),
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
