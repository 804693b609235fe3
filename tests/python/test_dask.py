import dask
import pytest
from distributed import Client, LocalCluster

import tarn
from conftest import LAG, assert_lag, crash_model_text

TAUS = [0.05 * k for k in range(1, 21)]


# The workers' folders (dask-worker-space) in the test's temporary folder, not the system's.
@pytest.fixture(scope="module")
def client(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("dask"))
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, local_directory=folder) as cluster, \
            Client(cluster) as client:
        yield client


def test_cluster_sweep_gives_the_closed_form_lag_and_a_bad_value_fails_alone(client):
    records = list(tarn.sweep(LAG, {"Lag.tau": TAUS[:10] + ["fast"] + TAUS[10:]},
                              client=client))
    assert sorted(r["index"] for r in records) == list(range(21))
    for record in records:
        tau = record["params"]["Lag.tau"]
        if tau == "fast":
            assert not record["ok"]
            assert record["messages"] == ["参数“Lag.tau”的值不是数值：fast"]
        else:
            assert record["ok"], record["messages"]
            assert_lag(record["monitors"]["Curves"], tau)
    # Plain values came back, nothing of the extension.
    assert {type(v).__module__ for v in records[0]["monitors"]["Curves"].values()} == {"numpy"}


# Dask gives a task up after as many deaths of its workers as its configuration allows, or runs
# it again on its own: either way the sweep decides. Several threads per worker put innocent
# variants on the worker that a crashing one kills.
@pytest.fixture(params=[{"allowed": 0, "threads": 1}, {"allowed": 3, "threads": 2}],
                ids=["dask-gives-up-at-once", "dask-tries-again"])
def crashing_client(request, tmp_path):
    with dask.config.set({"distributed.scheduler.allowed-failures": request.param["allowed"]}):
        with LocalCluster(n_workers=4, threads_per_worker=request.param["threads"],
                          processes=True, host="127.0.0.1", dashboard_address=None,
                          local_directory=str(tmp_path / "dask")) as cluster, \
                Client(cluster) as client:
            yield client


def test_only_a_variant_that_killed_its_worker_twice_fails(crashing_client, write_model):
    path = write_model(crash_model_text())
    crashing = [1 if k % 6 == 0 else 0 for k in range(24)]
    records = list(tarn.sweep(path, {"Crash.crash": crashing}, client=crashing_client))
    assert sorted(r["index"] for r in records) == list(range(24))
    for r in records:
        if r["params"]["Crash.crash"]:
            assert (r["ok"], r["messages"]) == (False, ["运行此变体的工作进程两次意外终止"])
        else:
            assert r["ok"], r["messages"]
            assert len(r["monitors"]["Curves"]["Crash.y"]) == 11
