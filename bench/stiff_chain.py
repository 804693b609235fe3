#!/usr/bin/env python3
"""A chain of N first-order lags (tau = 2/N) built from integrators, run to t = 2 under bdf by
tarn-run, beside SciPy's BDF with the sparse Jacobian pattern of the same system; both against
the closed form of the last lag, the regularised gamma P(N, t N / 2) (about 0.5 at t = 2).

    bench/stiff_chain.py BUILD/tarn-run [--lags 25600]

Prints wall time, steps and peak memory of each, measured in one run.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "python"))
from conftest import component, model_text  # noqa: E402


def chain_model(n):
    blocks = [component("Input", 103, outputs=["y"], special='value="1"'),
              component("Gain", 103, outputs=["y"], special=f'value="{n / 2!r}"')]
    lines, previous = [], "Input.y"
    for k in range(n):
        blocks.append(component(f"E{k}", 201, inputs=[("u", 0), ("-y", 0)], outputs=["y"]))
        blocks.append(component(f"R{k}", 202, inputs=[("e", 0), ("g", 0)], outputs=["y"]))
        blocks.append(component(f"L{k}", 10000, inputs=[("u", 0)], outputs=["y"],
                                special='x0="0" lower="-inf" upper="inf"'))
        lines += [(previous, f"E{k}.u"), (f"L{k}.y", f"E{k}.-y"), (f"E{k}.y", f"R{k}.e"),
                  ("Gain.y", f"R{k}.g"), (f"R{k}.y", f"L{k}.u")]
        previous = f"L{k}.y"
    blocks.append(component("File", 301, inputs=[("y", 0)],
                            special='file_name="last.txt" with_title="false" with_time="true"'))
    lines.append((previous, "File.y"))
    return model_text(blocks, lines, end=2, step=0.5, solver="bdf", rtol="1e-06", atol="1e-09")


SCIPY = r"""
import sys, time, resource
import numpy as np
from scipy.integrate import solve_ivp
from scipy.sparse import diags
n = int(sys.argv[1])
rate = n / 2
def f(t, x):
    dx = -x.copy()
    dx[0] += 1.0
    dx[1:] += x[:-1]
    return rate * dx
pattern = diags([np.ones(n), np.ones(n - 1)], [0, -1], format="csc")
start = time.perf_counter()
r = solve_ivp(f, (0, 2), np.zeros(n), method="BDF", rtol=1e-6, atol=1e-9, jac_sparsity=pattern)
wall = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(f"{wall:.2f} {len(r.t) - 1} {r.nfev} {r.njev} {peak:.0f} {r.y[-1, -1]!r}")
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tarn_run")
    parser.add_argument("--lags", type=int, default=25600)
    options = parser.parse_args()
    n = options.lags
    tarn_run = os.path.abspath(options.tarn_run)
    from scipy.special import gammainc
    exact = gammainc(n, n)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "chain.msm")
        with open(path, "w", encoding="utf-8") as out:
            out.write(chain_model(n))
        start = time.perf_counter()
        run = subprocess.run([tarn_run, "--stats", path], cwd=folder, capture_output=True,
                             text=True, check=True)
        wall = time.perf_counter() - start
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        with open(os.path.join(folder, "last.txt"), encoding="utf-8") as rows:
            last = float(rows.read().split()[-1])
    scipy_out = subprocess.run([sys.executable, "-c", SCIPY, str(n)], capture_output=True,
                               text=True, check=True).stdout.split()
    print(f"{n} lags ({3 * n + 3} blocks), t = 0..2, closed form {exact:.9f}")
    print(f"| | wall time | steps | peak memory | last state | error |")
    print(f"|---|---|---|---|---|---|")
    print(f"| tarn-run bdf | {wall:.2f} s (load, check, run) | {run.stderr.strip()} | "
          f"{peak:.0f} MB | {last:.6f} | {abs(last - exact):.1e} |")
    s_wall, s_steps, s_nfev, s_njev, s_peak, s_last = scipy_out
    print(f"| solve_ivp BDF, sparse pattern | {float(s_wall):.2f} s | {s_steps} steps, "
          f"{s_nfev} f, {s_njev} Jacobians | {s_peak} MB | {float(s_last):.6f} | "
          f"{abs(float(s_last) - exact):.1e} |")


if __name__ == "__main__":
    main()
