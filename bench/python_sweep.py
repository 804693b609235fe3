"""A sweep of 200 runs of at least 50 ms each on a local pool of N workers (N = the cores this
process may use, at most 8) against the same sweep on one worker. Prints the speed-up, which
should be at least 0.7 N.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_sweep.py
"""

import os
import tempfile
import time

import tarn

MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "lag.msm")
RUNS = 200


def sweep_seconds(path, workers, outputs):
    taus = [0.1 + 0.01 * k for k in range(RUNS)]
    start = time.perf_counter()
    records = list(tarn.sweep(path, {"Lag.tau": taus}, workers=workers, outputs=outputs))
    seconds = time.perf_counter() - start
    assert len(records) == RUNS and all(r["ok"] for r in records)
    return seconds


def main():
    n = min(8, len(os.sched_getaffinity(0)))
    with tempfile.TemporaryDirectory() as folder:
        # A variant of the lag model whose run takes about 60 ms here.
        # Timed after a first run has loaded what runs need.
        model = tarn.load(MODEL)
        model.settings.end = 1000.0
        model.run(check=True)
        start = time.perf_counter()
        model.run(check=True)
        model.settings.end = 1000.0 * 0.06 / (time.perf_counter() - start)
        path = os.path.join(folder, "lag.msm")
        model.save(path)
        start = time.perf_counter()
        model.run(check=True)
        one_run = time.perf_counter() - start

        print(f"{RUNS} runs of {one_run * 1000:.0f} ms ({model.settings.end / 0.01:.0f} steps)")
        # Without monitors the pool's own cost shows; with them, also that of carrying every
        # sample of every run back to the caller.
        for outputs in ([], ["Curves"]):
            one = sweep_seconds(path, 1, outputs)
            many = sweep_seconds(path, n, outputs)
            speedup = one / many
            print(f"outputs={outputs}: one worker {one:.2f} s, N={n} workers {many:.2f} s, "
                  f"speed-up {speedup:.2f} = {speedup / n:.2f} N (wanted at least 0.7 N)")


if __name__ == "__main__":
    main()
