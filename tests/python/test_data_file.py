import os
import shutil

import numpy as np
import pytest
import scipy.signal
from distributed import Client, LocalCluster

import tarn
import tarn._sweep
from conftest import EXAMPLES, component, model_text

MEASURED = os.path.join(EXAMPLES, "measured_response.msm")


def measured_input():
    data = np.loadtxt(os.path.join(EXAMPLES, "measured_input.csv"), delimiter=",", skiprows=1)
    return data[:, 0], data[:, 1]


def lag_of_measured_input(t, tau=0.5):
    """The lag 1/(tau s + 1) on the file's input, linearly interpolated, by SciPy."""
    times, values = measured_input()
    _, y, _ = scipy.signal.lsim(([1.0], [tau, 1.0]), np.interp(t, times, values), t)
    return y


def test_the_measured_response_example_is_scipys_lag_of_the_interpolated_input():
    curves = tarn.load(MEASURED).run(check=True).monitors["Curves"]
    t = curves["time"]
    assert list(curves) == ["time", "Measured.u", "Lag.y"]
    assert len(t) == 501
    times, values = measured_input()
    np.testing.assert_allclose(curves["Measured.u"], np.interp(t, times, values), atol=1e-12)
    np.testing.assert_allclose(curves["Lag.y"], lag_of_measured_input(t), atol=1e-8)


def data_model(path, interpolation="linear"):
    """A data block of one column u into a monitor."""
    return model_text([
        component("D", 10012, outputs=["u"],
                  special=f'path="{path}" interpolation="{interpolation}"'),
        component("Curves", 302, inputs=[("u", 0)]),
    ], [("D.u", "Curves.u")], end=2, step=0.5)


def test_a_model_from_text_reads_its_data_in_the_runs_folder_and_set_follows_the_file(tmp_path):
    (tmp_path / "in.csv").write_text("time,u\n0,0\n1,2\n")
    (tmp_path / "two.csv").write_text("time,v,w\n0,5,6\n")
    (tmp_path / "bad.csv").write_text("time,v\n0,x\n")
    model = tarn.load_text(data_model("in.csv", "hold"))
    run = model.run(cwd=tmp_path, check=True)
    np.testing.assert_array_equal(run.monitors["Curves"]["D.u"], [0, 0, 2, 2, 2])

    before = model.text()
    with pytest.raises(tarn.ParameterError) as raised:
        model.set("D.path", str(tmp_path / "bad.csv"))
    assert str(raised.value) == (f"模块D的数据文件“{tmp_path / 'bad.csv'}”第2行第2列："
                                 f"“x”不是数值")
    assert model.text() == before
    model.set("D.path", str(tmp_path / "two.csv"))
    assert model.blocks["D"].outputs == ["v", "w"]
    assert model.blocks["Curves"].inputs[0].source == "D.v"


def measured_sweep(**kwargs):
    return tarn.sweep(MEASURED, {"Lag.tau": [0.2, 0.5]}, **kwargs)


@pytest.fixture
def moved_example(tmp_path):
    """The example in a folder of its own, whose data file a test may remove."""
    for name in ("measured_response.msm", "measured_input.csv"):
        shutil.copy(os.path.join(EXAMPLES, name), tmp_path)
    return tmp_path


def assert_measured(records):
    assert sorted(r["index"] for r in records) == [0, 1]
    for record in records:
        assert record["ok"], record["messages"]
        curves = record["monitors"]["Curves"]
        tau = record["params"]["Lag.tau"]
        np.testing.assert_allclose(curves["Lag.y"], lag_of_measured_input(curves["time"], tau),
                                   atol=1e-6)


# The data files travel with the tasks: the variants run on what the sweep read when it began,
# after the file itself is gone, and a varied path ships each file it names.
def test_a_local_sweep_ships_the_data_files_and_refuses_beyond_the_limit(moved_example,
                                                                         monkeypatch):
    path = moved_example / "measured_response.msm"
    records = tarn.sweep(path, {"Lag.tau": [0.2, 0.5]}, workers=2)
    (moved_example / "measured_input.csv").unlink()
    assert_measured(list(records))

    (moved_example / "other.csv").write_text("time,u\n0,3\n")
    shutil.copy(os.path.join(EXAMPLES, "measured_input.csv"), moved_example)
    records = list(tarn.sweep(path, {"Measured.path": ["measured_input.csv", "other.csv",
                                                       "missing.csv"]}, workers=2))
    by_path = {r["params"]["Measured.path"]: r for r in records}
    assert by_path["other.csv"]["monitors"]["Curves"]["Measured.u"][-1] == 3
    assert by_path["measured_input.csv"]["ok"]
    assert not by_path["missing.csv"]["ok"]
    assert "missing.csv" in by_path["missing.csv"]["messages"][0]

    monkeypatch.setattr(tarn._sweep, "DATA_LIMIT", 1 << 20)
    (moved_example / "measured_input.csv").write_bytes(b"0" * ((1 << 20) + 1))
    with pytest.raises(ValueError) as raised:
        tarn.sweep(path, {"Lag.tau": [0.2]})
    assert str(raised.value) == ("参数扫描随任务发送的数据文件超过了 1 MiB 的上限"
                                 "（读到模块Measured的数据文件“measured_input.csv”时）")
    (moved_example / "measured_input.csv").unlink()
    with pytest.raises(tarn.ModelError, match="无法读取模块Measured的数据文件“measured_input.csv”"):
        tarn.sweep(path, {"Lag.tau": [0.2]})


def test_dask_workers_read_the_data_files_shipped_with_their_tasks(moved_example, tmp_path):
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, local_directory=str(tmp_path / "dask")) as cluster, \
            Client(cluster) as client:
        records = tarn.sweep(moved_example / "measured_response.msm", {"Lag.tau": [0.2, 0.5]},
                             client=client)
        (moved_example / "measured_input.csv").unlink()
        assert_measured(list(records))
