"""The PID controller, the unit delay and the zero-order hold against SciPy: dlsim for chains of
delays, lsim for PID loops around a first-order plant made of an integrator, sums, products
and constants, and solve_ivp for the same loop with its output limits."""
import numpy as np
import pytest
from scipy.integrate import solve_ivp
from scipy.signal import dlsim, lsim

from conftest import component
from test_solvers import Diagram, run

PID, UNIT_DELAY, ZERO_ORDER_HOLD = 10004, 10005, 10006


class Loop(Diagram):
    """Diagram with the sources and the kinds of this file."""

    def sine(self, name, amplitude, frequency, phase):
        self.blocks.append(component(name, 101, outputs=["y"],
                                     special=f'A="{amplitude!r}" B="{frequency!r}" C="{phase!r}"'))
        return f"{name}.y"

    def step(self, name, before, after, at):
        self.blocks.append(component(name, 104, outputs=["y"],
                                     special=f'A="{before!r}" B="{after!r}" T="{at!r}"'))
        return f"{name}.y"

    def _one_in_one_out(self, name, kind, source, port, special):
        self.blocks.append(component(name, kind, inputs=[(port[0], 0)], outputs=[port[1]],
                                     special=special))
        self.feed(source, f"{name}.{port[0]}")
        return f"{name}.{port[1]}"

    def delay(self, name, source, ts, x0=0.0):
        return self._one_in_one_out(name, UNIT_DELAY, source, ("u", "y"),
                                    f'x0="{x0!r}" Ts="{ts!r}"')

    def hold(self, name, source, ts):
        return self._one_in_one_out(name, ZERO_ORDER_HOLD, source, ("u", "y"), f'Ts="{ts!r}"')

    def pid(self, name, source, kp, ki, kd=0.0, n=100.0, umin=-np.inf, umax=np.inf):
        special = " ".join(f'{k}="{v!r}"' for k, v in
                           (("Kp", kp), ("Ki", ki), ("Kd", kd), ("N", n), ("umin", umin),
                            ("umax", umax)))
        return self._one_in_one_out(name, PID, source, ("e", "u"), special)

    def first_order_plant(self, control, gain, tau):
        """y' = (gain u - y) / tau from y(0) = 0."""
        drive = self.product("Drive", [control, self.const("Gain", gain)])
        net = self.sum("Net", [drive, "Plant.y"], "+-")
        return self.integrator("Plant", 0.0, self.product("Rate", [net, self.const("InverseTau", 1 / tau)]))


@pytest.mark.parametrize("solver", ["list", "rk4"])
def test_a_chain_of_unit_delays_matches_dlsim(solver):
    ts, x0 = 0.1, [0.5, -0.25, 1.0]
    d = Loop()
    previous = d.sine("Sine", 1.0, 2.0, 0.3)
    outputs = []
    for k in range(3):
        previous = d.delay(f"D{k + 1}", previous, ts, x0[k])
        outputs.append(previous)
    d.monitor(outputs)
    # Two output steps a sample: every sample's row and the row that holds it.
    _, t, ys = run(d.text(end=3, step=ts / 2, solver=solver), *outputs)
    assert len(t) == 61
    samples = np.arange(31)
    a = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0]], dtype=float)
    b = np.array([[1], [0], [0]], dtype=float)
    _, ref, _ = dlsim((a, b, np.eye(3), np.zeros((3, 1)), ts), np.sin(2 * samples * ts + 0.3),
                      x0=x0)
    for k in range(3):
        np.testing.assert_allclose(ys[k][0::2], ref[:, k], rtol=0, atol=1e-12)
        np.testing.assert_array_equal(ys[k][1::2], ys[k][0:-1:2])


@pytest.mark.parametrize("solver", ["list", "rk4", "dopri45"])
def test_a_zero_order_hold_of_a_sine_is_the_sine_at_the_samples_held_between(solver):
    d = Loop()
    held = d.hold("Hold", d.sine("Sine", 2.0, 3.0, 0.5), 0.1)
    d.monitor(["Sine.y", held])
    _, t, (sine, y) = run(d.text(end=2, step=0.01, solver=solver), "Sine.y", held)
    assert len(t) == 201
    samples = np.arange(201) // 10 * 10
    np.testing.assert_allclose(y[::10], 2 * np.sin(3 * t[::10] + 0.5), rtol=0, atol=1e-12)
    np.testing.assert_array_equal(y, y[samples])
    np.testing.assert_array_equal(y[::10], sine[::10])
    assert np.max(np.abs(y - sine)) > 0.25  # it really holds: the sine moves on between


GAIN, TAU = 2.0, 0.5


def pid_loop(kp, ki, kd=0.0, n=100.0, umin=-np.inf, umax=np.inf, setpoint=(0.0, 1.0, 0.0)):
    """e = r - y into a PID around y' = (GAIN u - y) / TAU; r a step (before, after, at)."""
    d = Loop()
    r = d.step("R", *setpoint)
    u = d.pid("PID", d.sum("E", [r, "Plant.y"], "+-"), kp, ki, kd, n, umin, umax)
    y = d.first_order_plant(u, GAIN, TAU)
    d.monitor([y, u])
    return d, y, u


def closed_loop(kp, ki, kd, n):
    """The loop's state space by hand: x = (y, xi, xd), input r, outputs (y, u)."""
    p = kp + kd * n
    a = np.array([[-(GAIN * p + 1) / TAU, GAIN * ki / TAU, -GAIN * kd * n / TAU],
                  [-1.0, 0.0, 0.0],
                  [-n, 0.0, -n]])
    b = np.array([[GAIN * p / TAU], [1.0], [n]])
    c = np.array([[1.0, 0.0, 0.0], [-p, ki, -kd * n]])
    return a, b, c, np.array([[0.0], [p]])


# rk4 at four steps an output step: the filter's fast mode (N = 20) wants them.
@pytest.mark.parametrize("solver, tolerance", [("rk4", 1e-6), ("dopri45", 1e-9)])
@pytest.mark.parametrize("gains", [(0.5, 2.0, 0.0, 100.0), (0.8, 2.0, 0.1, 20.0)],
                         ids=["PI", "PID with filter"])
def test_a_pid_loop_around_a_first_order_plant_matches_lsim(solver, tolerance, gains):
    d, y_name, u_name = pid_loop(*gains)
    result, t, (y, u) = run(d.text(end=4, step=0.01, solver=solver, rtol="1e-10", atol="1e-12",
                                   max_step=0.0025), y_name, u_name)
    assert len(t) == 401
    _, ref, _ = lsim(closed_loop(*gains), np.ones_like(t), t, interp=False)
    np.testing.assert_allclose(y, ref[:, 0], rtol=0, atol=tolerance)
    np.testing.assert_allclose(u, ref[:, 1], rtol=0, atol=tolerance)
    assert abs(y[-1] - 1) < 1e-3  # the integral leaves no offset
    assert result.stats["solver"] == solver


def clamped_loop(kp, ki, umin, umax, setpoint, anti_windup=True):
    """The same loop with the PI's output limits, as equations for solve_ivp."""
    before, after, at = setpoint

    def f(t, x):
        y, xi = x
        e = (after if t >= at else before) - y
        v = kp * e + ki * xi
        winding = (v > umax and ki * e > 0) or (v < umin and ki * e < 0)
        return [(GAIN * min(max(v, umin), umax) - y) / TAU, 0.0 if winding and anti_windup else e]

    return f


# A fixed step loses its order where the integral stops or starts within a step: first order
# there, the rk4 error is about h / 3.
@pytest.mark.parametrize("solver, tolerance", [("rk4", 5e-3), ("dopri45", 1e-6)])
def test_the_anti_windup_at_the_output_limits_matches_solve_ivp(solver, tolerance):
    # Saturated at umax from the start, and at umin after the setpoint's fall; gains for which
    # the output leaves each limit for good rather than sliding along it.
    kp, ki, umin, umax = 1.0, 2.0, 0.0, 0.6
    setpoint = (1.0, 0.2, 3.0)  # r = 1, then 0.2 from t = 3
    d, y_name, u_name = pid_loop(kp, ki, umin=umin, umax=umax, setpoint=setpoint)
    _, t, (y, u) = run(d.text(end=6, step=0.01, solver=solver, rtol="1e-9", atol="1e-11"),
                       y_name, u_name)
    assert len(t) == 601
    assert u.min() == umin and u.max() == umax

    def reference(anti_windup):
        f = clamped_loop(kp, ki, umin, umax, setpoint, anti_windup)
        # In two pieces, at the setpoint's fall.
        first = solve_ivp(f, (0, 3), [0, 0], dense_output=True, rtol=1e-11, atol=1e-12)
        second = solve_ivp(f, (3, 6), first.sol(3), dense_output=True, rtol=1e-11, atol=1e-12)
        return np.where(t < 3, first.sol(np.minimum(t, 3))[0], second.sol(np.maximum(t, 3))[0])

    np.testing.assert_allclose(y, reference(True), rtol=0, atol=tolerance)
    # The limits matter: wound up, the integral would make another response.
    assert np.max(np.abs(y - reference(False))) > 0.1
