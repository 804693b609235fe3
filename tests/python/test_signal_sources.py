"""The random source's numbers: those of an independent generator, the same in a local sweep
and on Dask workers, other ones for another seed."""
import itertools
import math

import numpy as np
from distributed import Client, LocalCluster

import tarn
from conftest import component, model_text

RANDOM_NUMBER = 10011
MASK = (1 << 64) - 1
SEEDS = [0, 1, 12345, 4294967295]


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


def xoshiro(seed):
    """xoshiro256** whose state is the first four outputs of SplitMix64 from the seed."""
    s = []
    for _ in range(4):
        seed = (seed + 0x9E3779B97F4A7C15) & MASK
        z = ((seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        s.append(z ^ (z >> 31))
    while True:
        result = (rotl((s[1] * 5) & MASK, 7) * 9) & MASK
        t = (s[1] << 17) & MASK
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        yield result


def normals(seed):
    """Marsaglia's polar method on the top 53 bits of each number."""
    uniforms = ((r >> 11) * 2.0 ** -53 for r in xoshiro(seed))
    while True:
        a, b = 2 * next(uniforms) - 1, 2 * next(uniforms) - 1
        s = a * a + b * b
        if 0 < s < 1:
            f = math.sqrt(-2 * math.log(s) / s)
            yield a * f
            yield b * f


def expected(seed, steps):
    return np.array([2 + 0.5 * z for z in itertools.islice(normals(seed), steps)])


STEPS = 101


def random_model(write_model):
    return write_model(model_text([
        component("Random", RANDOM_NUMBER, outputs=["y"],
                  special='distribution="normal" min="-1" max="1" mean="2" sigma="0.5" seed="0"'),
        component("Curves", 302, inputs=[("y", 0)]),
    ], [("Random.y", "Curves.y")], end=1, step=0.01))


def by_seed(records):
    records = list(records)
    assert all(r["ok"] for r in records), [r["messages"] for r in records]
    return {(r["params"]["Random.seed"], r["params"].get("settings.solver", "list")):
            r["monitors"]["Curves"]["Random.y"] for r in records}


def test_a_seed_gives_one_sequence_in_a_local_sweep_and_on_dask_workers(write_model, tmp_path):
    path = random_model(write_model)
    # One draw per output step, whatever the solver does between.
    local = by_seed(tarn.sweep(path, {"Random.seed": SEEDS, "settings.solver": ["list", "dopri45"]},
                               workers=2))
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, local_directory=str(tmp_path / "dask")) as cluster, \
            Client(cluster) as client:
        remote = by_seed(tarn.sweep(path, {"Random.seed": SEEDS}, client=client))
    for seed in SEEDS:
        for solver in ("list", "dopri45"):
            np.testing.assert_array_equal(local[seed, solver], expected(seed, STEPS))
        np.testing.assert_array_equal(remote[seed, "list"], local[seed, "list"])
    # Seeds next to each other give unrelated sequences.
    zero, one = local[0, "list"], local[1, "list"]
    assert not np.any(zero == one)
    assert abs(np.corrcoef(zero, one)[0, 1]) < 0.3


def test_a_seed_out_of_range_fails_its_variant_alone(write_model):
    path = random_model(write_model)
    records = sorted(tarn.sweep(path, {"Random.seed": [-1, 7, 4294967296, 2.5]}, workers=2),
                     key=lambda r: r["index"])
    assert [r["ok"] for r in records] == [False, True, False, False]
    for r in records:
        if not r["ok"]:
            assert len(r["messages"]) == 1 and "seed" in r["messages"][0], r["messages"]
    np.testing.assert_array_equal(records[1]["monitors"]["Curves"]["Random.y"],
                                  expected(7, STEPS))
