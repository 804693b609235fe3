"""Sweeps the time constant of the first-order lag in examples/lag.msm, plots the family of step
responses to lag_sweep.png and prints the final values.

    PYTHONPATH=build/python /usr/bin/python3 examples/sweep_lag.py            # local pool
    PYTHONPATH=build/python /usr/bin/python3 examples/sweep_lag.py tcp://127.0.0.1:8786
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")  # a file, no window
import matplotlib.pyplot as plt  # noqa: E402

import tarn  # noqa: E402

MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lag.msm")
TAUS = [0.1, 0.2, 0.3, 0.5, 0.8, 1.2]


def main():
    client = None
    if len(sys.argv) > 1:
        from distributed import Client
        client = Client(sys.argv[1])
    records = sorted(tarn.sweep(MODEL, {"Lag.tau": TAUS}, client=client),
                     key=lambda r: r["params"]["Lag.tau"])
    figure, axes = plt.subplots(figsize=(7, 4.5))
    print(f"{'tau':>6}  {'y(end)':>10}")
    for record in records:
        tau = record["params"]["Lag.tau"]
        if not record["ok"]:
            print(f"{tau:>6}  failed: {' / '.join(record['messages'])}")
            continue
        curves = record["monitors"]["Curves"]
        axes.plot(curves["time"], curves["Lag.y"], label=f"τ = {tau} s")
        print(f"{tau:>6}  {curves['Lag.y'][-1]:>10.6f}")
    axes.set_xlabel("time (s)")
    axes.set_ylabel("Lag.y")
    axes.set_title("First-order lag: step responses")
    axes.grid(True, alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig("lag_sweep.png", dpi=100)
    print("wrote lag_sweep.png")
    if client is not None:
        client.close()


if __name__ == "__main__":
    main()
