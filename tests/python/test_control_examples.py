"""The thermostat and the saturating PI loop of examples/, against closed forms and SciPy."""
import math
import os

import numpy as np
from scipy.integrate import solve_ivp

import tarn
from conftest import EXAMPLES

TAU = 300.0  # the room's time constant
OUTSIDE, HEATING = 10.0, 15.0


def test_the_thermostat_follows_the_exponentials_and_switches_within_the_step_past_each_threshold():
    curves = tarn.load(os.path.join(EXAMPLES, "thermostat.msm")).run(check=True).monitors["Curves"]
    t, room, heater = curves["time"], curves["Room.y"], curves["Thermostat.y"]
    assert set(heater) == {0.0, 1.0}
    switches = [0] + [k for k in range(1, len(t)) if heater[k] != heater[k - 1]]
    assert len(switches) > 10
    for first, after in zip(switches, switches[1:]):
        # From the first row showing a switch to the last before the next, the room relaxes
        # towards the outside, or towards 15 °C above it.
        aim = OUTSIDE + HEATING * heater[first]
        exact = aim + (room[first] - aim) * np.exp(-(t[first:after] - t[first]) / TAU)
        np.testing.assert_allclose(room[first:after], exact, rtol=0, atol=1e-6)
        # The relay acts at the first step the solver accepts past its threshold: after the last
        # row before the crossing, by the next.
        threshold = 21.0 if heater[first] == 1.0 else 19.0
        crossing = t[first] + TAU * math.log((room[first] - aim) / (threshold - aim))
        assert t[after - 1] - 1e-6 < crossing <= t[after] + 1e-6
    # Heating from 15 °C, the relay first opens after τ ln(10/4) = 274.9 s.
    assert t[switches[1]] == 275.0
    # The band holds the room between 19 and 21 °C, give or take what a second's step adds.
    assert 18.95 < room[switches[1]:].min() < 19.0 and 21.0 < room.max() < 21.05


def test_the_saturating_pi_loop_is_scipys_solution_of_the_same_loop():
    curves = tarn.load(os.path.join(EXAMPLES, "saturating_pi_loop.msm")).run(check=True)
    curves = curves.monitors["Curves"]
    t = curves["time"]

    def setpoint(time):
        # A unit step at 0.5 s through a rate limit of 0.5 per second.
        return np.clip(0.5 * (time - 0.5), 0.0, 1.0)

    def loop(time, x):
        integral, speed = x
        error = setpoint(time) - speed
        drive = min(max(2.0 * error + 3.0 * integral, 0.0), 1.2)
        return [error, drive - speed]

    reference = solve_ivp(loop, (0, 10), [0.0, 0.0], method="DOP853", rtol=1e-12, atol=1e-12,
                          t_eval=t, max_step=0.01)
    integral, speed = reference.y
    drive = np.clip(2.0 * (setpoint(t) - speed) + 3.0 * integral, 0.0, 1.2)
    np.testing.assert_allclose(curves["Ramp.y"], setpoint(t), rtol=0, atol=1e-8)
    np.testing.assert_allclose(curves["Plant.y"], speed, rtol=0, atol=1e-5)
    np.testing.assert_allclose(curves["Actuator.y"], drive, rtol=0, atol=1e-5)
    # The drive saturates during the ramp, the integral winds up and the speed overshoots.
    assert np.any(curves["Actuator.y"] == 1.2)
    assert 1.03 < curves["Plant.y"].max() < 1.04
