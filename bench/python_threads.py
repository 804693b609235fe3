"""Runs of separate models in threads: T = min(8, cores) runs at once against the same T runs one
after the other in one thread. Prints the speed-up, which should be at least 0.6 T.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_threads.py
"""

import os
import threading
import time

import tarn

MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "lag.msm")


def models(count, end):
    result = []
    for k in range(count):
        model = tarn.load(MODEL)
        model.set("Lag.tau", 0.1 + 0.05 * k)
        model.settings.end = end
        result.append(model)
    return result


def main():
    threads = min(8, len(os.sched_getaffinity(0)))
    # About half a second per run, timed after a first run has loaded what runs need.
    probe = models(1, 1000.0)[0]
    probe.run(check=True)
    start = time.perf_counter()
    probe.run(check=True)
    end = 1000.0 * 0.5 / (time.perf_counter() - start)

    batch = models(threads, end)
    start = time.perf_counter()
    for model in batch:
        model.run(check=True)
    one_thread = time.perf_counter() - start

    batch = models(threads, end)
    workers = [threading.Thread(target=m.run, kwargs={"check": True}) for m in batch]
    start = time.perf_counter()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    parallel = time.perf_counter() - start

    speedup = one_thread / parallel
    print(f"threads T={threads}, {batch[0].settings.end / batch[0].settings.step:.0f} steps a run")
    print(f"one thread {one_thread:.2f} s, T threads {parallel:.2f} s")
    print(f"speed-up {speedup:.2f} = {speedup / threads:.2f} T (wanted at least 0.6 T)")


if __name__ == "__main__":
    main()
