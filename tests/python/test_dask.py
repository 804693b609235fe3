import dask
import pytest
from distributed import Client, LocalCluster

import tarn
from conftest import LAG, assert_lag, crash_model_text

TAUS = [0.05 * k for k in range(1, 21)]


@pytest.fixture(scope="module")
def client():
    # A task whose worker dies is tried on one more before Dask gives it up. A worker holds one
    # task at a time, so that no other dies with it and counts against its tries.
    with dask.config.set({"distributed.scheduler.allowed-failures": 1,
                          "distributed.scheduler.worker-saturation": 1.0}):
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address=None) as cluster, Client(cluster) as client:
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


def test_a_variant_that_keeps_killing_workers_fails_with_dasks_reason(client, write_model):
    path = write_model(crash_model_text())
    records = list(tarn.sweep(path, {"Crash.crash": [0, 1, 0, 0]}, client=client))
    assert len(records) == 4
    for r in records:
        if r["params"]["Crash.crash"]:
            assert not r["ok"] and r["messages"][0].startswith("KilledWorker:")
        else:
            assert r["ok"], r["messages"]
            assert len(r["monitors"]["Curves"]["Crash.y"]) == 11
