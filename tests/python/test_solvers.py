"""The solvers against SciPy's integrators and closed forms: models built from integrators,
sums, products and constants only, as a user would draw them."""
import numpy as np
import pytest
from scipy.integrate import solve_ivp
from scipy.special import gammainc

import tarn
import os

from conftest import EXAMPLES, component, model_text

INTEGRATOR = 10000


class Diagram:
    """Blocks and lines of a model being written: every input named by its source."""

    def __init__(self):
        self.blocks, self.lines = [], []

    def const(self, name, value):
        self.blocks.append(component(name, 103, outputs=["y"], special=f'value="{value!r}"'))
        return f"{name}.y"

    def integrator(self, name, x0=0.0, source=None):
        self.blocks.append(component(name, INTEGRATOR, inputs=[("u", 0)], outputs=["y"],
                                     special=f'x0="{x0!r}" lower="-inf" upper="inf"'))
        if source:
            self.feed(source, f"{name}.u")
        return f"{name}.y"

    def connect_integrator(self, name, source):
        self.feed(source, f"{name}.u")

    def _block(self, name, kind, sources, signs=None):
        inputs = []
        for k, source in enumerate(sources):
            minus = signs is not None and signs[k] == "-"
            inputs.append((f"{'-' if minus else ''}u{k + 1}", 0))
            self.feed(source, f"{name}.{inputs[-1][0]}")
        self.blocks.append(component(name, kind, inputs=inputs, outputs=["y"]))
        return f"{name}.y"

    def sum(self, name, sources, signs):
        return self._block(name, 201, sources, signs)

    def product(self, name, sources):
        return self._block(name, 202, sources)

    def monitor(self, sources):
        self.blocks.append(component("M", 302, inputs=[(f"in{k}", 0) for k in range(len(sources))]))
        for k, source in enumerate(sources):
            self.feed(source, f"M.in{k}")

    def feed(self, source, to):
        self.lines.append((source, to))

    def text(self, **settings):
        return model_text(self.blocks, self.lines, **settings)


def run(text, *sources):
    result = tarn.load_text(text).run(check=True)
    monitor = result.monitors["M"]
    return result, monitor["time"], [monitor[s] for s in sources]


def van_der_pol(mu, x0):
    """x'' = mu (1 - x^2) x' - x as x1' = x2, x2' = mu (1 - x1^2) x2 - x1."""
    d = Diagram()
    x1 = d.integrator("X1", x0[0])
    x2 = d.integrator("X2", x0[1])
    square = d.product("Square", [x1, x1])
    one_minus = d.sum("OneMinus", [d.const("One", 1.0), square], "+-")
    damping = d.product("Damping", [d.const("Mu", mu), one_minus, x2])
    d.connect_integrator("X1", x2)
    d.connect_integrator("X2", d.sum("Accel", [damping, x1], "+-"))
    d.monitor([x1, x2])
    return d, lambda t, x: [x[1], mu * (1 - x[0] ** 2) * x[1] - x[0]]


def test_van_der_pol_at_mu_1_under_dopri45_matches_dop853():
    d, f = van_der_pol(1.0, (2.0, 0.0))
    result, t, (x1, x2) = run(d.text(end=10, step=0.05, solver="dopri45", rtol="1e-08",
                                     atol="1e-10"), "X1.y", "X2.y")
    assert len(t) == 201 and t[-1] == 10.0
    ref = solve_ivp(f, (0, 10), [2.0, 0.0], method="DOP853", t_eval=t, rtol=1e-12, atol=1e-12)
    np.testing.assert_allclose(x1, ref.y[0], rtol=0, atol=1e-6)
    np.testing.assert_allclose(x2, ref.y[1], rtol=0, atol=1e-6)
    assert result.stats["solver"] == "dopri45" and result.stats["accepted"] > 0


def test_the_van_der_pol_example_plots_scipys_phase_portrait_and_limit_cycle():
    run = tarn.load(os.path.join(EXAMPLES, "van_der_pol_xy.msm")).run(check=True)
    phase = run.monitors["Phase"]
    t, x, v = phase["time"], phase["X.y"], phase["V.y"]
    assert list(phase) == ["time", "X.y", "V.y"] and len(t) == 2001
    ref = solve_ivp(lambda _, s: [s[1], (1 - s[0] ** 2) * s[1] - s[0]], (0, t[-1]), [0.5, 0.0],
                    method="DOP853", t_eval=t, rtol=1e-12, atol=1e-12)
    # The example keeps the default tolerances (1e-6 relative, 1e-9 absolute).
    np.testing.assert_allclose(x, ref.y[0], rtol=0, atol=5e-5)
    np.testing.assert_allclose(v, ref.y[1], rtol=0, atol=5e-5)
    # From x = 0.5 the orbit spirals out onto the limit cycle of amplitude 2.0086.
    late = t >= 10
    assert abs(x[late].max() - 2.0086) < 2e-3 and abs(x[late].min() + 2.0086) < 2e-3


def test_van_der_pol_at_mu_1000_under_bdf_matches_radau():
    mu = 1000.0
    d, f = van_der_pol(mu, (2.0, 0.0))
    result, t, (x1,) = run(d.text(end=3000, step=1, solver="bdf", rtol="1e-09", atol="1e-09"),
                           "X1.y")
    assert len(t) == 3001
    ref = solve_ivp(f, (0, 3000), [2.0, 0.0], method="Radau", t_eval=t, rtol=1e-10, atol=1e-10)
    np.testing.assert_allclose(x1, ref.y[0], rtol=1e-4, atol=0)
    # Stiff: far fewer steps than an explicit method would need at mu = 1000.
    assert 0 < result.stats["accepted"] < 20000


def test_robertson_kinetics_under_bdf_matches_radau():
    d = Diagram()
    y1, y2, y3 = (d.integrator(n, x0) for n, x0 in (("Y1", 1.0), ("Y2", 0.0), ("Y3", 0.0)))
    a = d.product("A", [d.const("K1", 0.04), y1])
    b = d.product("B", [d.const("K2", 1e4), y2, y3])
    c = d.product("C", [d.const("K3", 3e7), y2, y2])
    d.connect_integrator("Y1", d.sum("D1", [a, b], "-+"))
    d.connect_integrator("Y2", d.sum("D2", [a, b, c], "+--"))
    d.connect_integrator("Y3", c)
    d.monitor([y1, y2, y3])
    _, t, values = run(d.text(end=1e5, step=1, solver="bdf", rtol="1e-08", atol="1e-14"),
                       "Y1.y", "Y2.y", "Y3.y")

    def f(_, y):
        return [-0.04 * y[0] + 1e4 * y[1] * y[2],
                0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] ** 2, 3e7 * y[1] ** 2]

    at = [1, 10, 100, 1e3, 1e4, 1e5]
    ref = solve_ivp(f, (0, 1e5), [1, 0, 0], method="Radau", t_eval=at, rtol=1e-10,
                    atol=[1e-14, 1e-16, 1e-14])
    rows = [int(x) for x in at]
    assert list(t[rows]) == at
    for species in range(3):
        np.testing.assert_allclose(values[species][rows], ref.y[species], rtol=1e-4, atol=0)


def lag_chain(n):
    """n lags of tau = 2/n from a unit step, each a sum, a product and an integrator."""
    d = Diagram()
    gain = d.const("Gain", n / 2)
    previous = d.const("Input", 1.0)
    for k in range(n):
        d.feed(previous, f"E{k}.u1")
        d.feed(f"L{k}.y", f"E{k}.-u2")
        d.blocks.append(component(f"E{k}", 201, inputs=[("u1", 0), ("-u2", 0)], outputs=["y"]))
        rate = d.product(f"R{k}", [f"E{k}.y", gain])
        previous = d.integrator(f"L{k}", 0.0, rate)
    d.monitor([previous])
    return d, previous


@pytest.mark.parametrize("solver", ["list", "euler", "rk4", "dopri45", "bdf"])
def test_a_chain_of_lags_built_from_integrators_matches_the_closed_form(solver):
    # The last of n lags is the regularised gamma P(n, t n / 2).
    n = 64
    d, last = lag_chain(n)

    def error(step):
        _, t, (y,) = run(d.text(end=2, step=step, solver=solver), last)
        return np.max(np.abs(y - gammainc(n, t * n / 2)))

    if solver in ("list", "euler"):
        # First order: a tenth of the step, a tenth of the error.
        coarse, fine = error(1e-3), error(1e-4)
        assert fine < 2e-2 and 8 < coarse / fine < 12
    elif solver == "rk4":
        assert error(1e-3) < 1e-9
    else:
        assert error(0.01) < 1e-5
