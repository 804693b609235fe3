import os
import sys

import cloudpickle
import dask
import pytest
from distributed import Client, LocalCluster, WorkerPlugin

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
# variants on the worker that a crashing one kills; with a single worker, every crash kills the
# innocent variants queued or waiting there, however often.
@pytest.fixture(params=[{"allowed": 0, "threads": 1, "workers": 4},
                        {"allowed": 3, "threads": 2, "workers": 4},
                        {"allowed": 0, "threads": 2, "workers": 1}],
                ids=["dask-gives-up-at-once", "dask-tries-again", "one-worker-for-all"])
def crashing_client(request, tmp_path):
    with dask.config.set({"distributed.scheduler.allowed-failures": request.param["allowed"]}):
        with LocalCluster(n_workers=request.param["workers"],
                          threads_per_worker=request.param["threads"],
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


class _DieOnEveryVariant(WorkerPlugin):
    """Ends its worker process as a variant is about to start there: workers that die with no
    variant running, which no variant is to blame for."""

    def transition(self, key, start, finish, **kwargs):
        if finish == "executing" and str(key).startswith("tarn-variant-"):
            os._exit(1)


def test_a_variant_fails_after_four_deaths_of_its_workers_that_none_ran_into(tmp_path,
                                                                             write_model):
    path = write_model(crash_model_text())
    # The workers cannot import this file: the plugin travels as it is.
    cloudpickle.register_pickle_by_value(sys.modules[__name__])
    folder = str(tmp_path / "dask")
    with dask.config.set({"distributed.scheduler.allowed-failures": 0}), \
            LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                         dashboard_address=None, local_directory=folder) as cluster, \
            Client(cluster) as client:
        client.register_worker_plugin(_DieOnEveryVariant(), name="die-on-every-variant")
        records = list(tarn.sweep(path, {"Crash.crash": [0, 0, 0]}, client=client))
    assert sorted(r["index"] for r in records) == [0, 1, 2]
    assert {(r["ok"], tuple(r["messages"])) for r in records} == {
        (False, ("分到此变体的工作进程每次都意外终止（4 次）",))}
