"""The discrete transfer function, integrator and state space against scipy.signal.dlsim: the
samples of each, at every multiple of the sample time, and each held until the next."""
import numpy as np
import pytest
from scipy.signal import dlsim

import tarn
from conftest import component, model_text
from test_linear_kinds import RAMP_SOURCE, STEP_SOURCE, matrix, numbers, run

DISCRETE_TRANSFER_FUNCTION, DISCRETE_INTEGRATOR, DISCRETE_STATE_SPACE = 10029, 10030, 10031
# Five output steps of test_linear_kinds' 0.01 s a sample.
TS = 0.05
EVERY = 5
SINE_SOURCE = component("Sine", 101, outputs=["y"], special='A="1.5" B="2.0" C="0.3"')


def sampled(t, curve):
    """The rows at the samples, after checking that each holds until the next."""
    for k in range(1, EVERY):
        np.testing.assert_array_equal(curve[k::EVERY], curve[:len(curve[k::EVERY]) * EVERY:EVERY])
    return t[::EVERY], curve[::EVERY]


@pytest.mark.parametrize("solver", ["list", "rk4"])
def test_a_discrete_transfer_function_matches_dlsim(solver):
    # Of unequal lengths in z^-1, with a leading coefficient to divide by and feedthrough.
    num, den = [0.5, -0.2, 0.1], [2.0, -1.2, 0.5, -0.1]
    block = component("G", DISCRETE_TRANSFER_FUNCTION, inputs=[("u", 0)], outputs=["y"],
                      special=f'num="{numbers(num)}" den="{numbers(den)}" Ts="{TS!r}"')
    t, (y,) = run([SINE_SOURCE, block], [("Sine.y", "G.u")], ["G.y"], solver, end=3)
    ts, ys = sampled(t, y)
    # Polynomials in z^-1 of one length are the same in descending powers of z.
    length = max(len(num), len(den))
    padded = [np.pad(p, (0, length - len(p))) for p in (num, den)]
    _, expected = dlsim((padded[0], padded[1], TS), 1.5 * np.sin(2.0 * ts + 0.3))
    np.testing.assert_allclose(ys, expected[:, 0], rtol=0, atol=1e-12)


@pytest.mark.parametrize("solver", ["list", "rk4"])
@pytest.mark.parametrize("method,num", [
    # K Ts z^-1 / (1 - z^-1), K Ts / (1 - z^-1) and K Ts (1 + z^-1) / (2 (1 - z^-1)), in z.
    ("forward", [1.0]), ("backward", [1.0, 0.0]), ("trapezoidal", [0.5, 0.5])])
def test_each_discrete_integration_method_matches_dlsim_of_its_transfer_function(method, num,
                                                                                 solver):
    k, x0 = 1.5, 0.3
    block = component("I", DISCRETE_INTEGRATOR, inputs=[("u", 0)], outputs=["y"],
                      special=f'K="{k!r}" x0="{x0!r}" Ts="{TS!r}" method="{method}"')
    t, (y,) = run([SINE_SOURCE, block], [("Sine.y", "I.u")], ["I.y"], solver, end=3)
    ts, ys = sampled(t, y)
    _, expected = dlsim((k * TS * np.array(num), [1.0, -1.0], TS), 1.5 * np.sin(2.0 * ts + 0.3))
    # The accumulator's free response from x0 is x0 itself.
    np.testing.assert_allclose(ys, expected[:, 0] + x0, rtol=0, atol=1e-12)


@pytest.mark.parametrize("solver", ["list", "rk4"])
def test_a_discrete_state_space_block_of_two_inputs_and_outputs_from_x0_matches_dlsim(solver):
    a = [[0.9, 0.2], [-0.3, 0.7]]
    b = [[1.0, 0.0], [0.5, -1.0]]
    c = [[1.0, 2.0], [0.0, 1.0]]
    d = [[0.0, 0.25], [0.0, 0.0]]
    x0 = [1.0, -0.5]
    block = component("P", DISCRETE_STATE_SPACE, inputs=[("u1", 0), ("u2", 0)],
                      outputs=["y1", "y2"],
                      special=f'A="{matrix(a)}" B="{matrix(b)}" C="{matrix(c)}" D="{matrix(d)}" '
                              f'x0="{numbers(x0)}" Ts="{TS!r}"')
    t, (y1, y2) = run([STEP_SOURCE, RAMP_SOURCE, block],
                      [("Step.y", "P.u1"), ("Clock.y", "P.u2")], ["P.y1", "P.y2"], solver, end=3)
    ts, samples1 = sampled(t, y1)
    _, samples2 = sampled(t, y2)
    u = np.column_stack([np.ones_like(ts), ts])
    _, expected, _ = dlsim((a, b, c, d, TS), u, x0=x0)
    np.testing.assert_allclose(samples1, expected[:, 0], rtol=0, atol=1e-12)
    np.testing.assert_allclose(samples2, expected[:, 1], rtol=0, atol=1e-12)


def test_discrete_ports_follow_the_matrices_and_a_refused_setting_changes_nothing():
    model = tarn.load_text(model_text([
        component("P", DISCRETE_STATE_SPACE, inputs=[("u1", 0)], outputs=["y1"],
                  special='A="-1" B="1" C="1" D="0" x0="" Ts="0.1"'),
        component("I", DISCRETE_INTEGRATOR, inputs=[("u", 0)], outputs=["y"],
                  special='K="1" x0="0" Ts="0.1" method="forward"')]))
    model.set("P.B", [[1, 2]])
    model.set("P.D", [[0, 0]])
    assert [i.name for i in model.blocks["P"].inputs] == ["u1", "u2"]
    for name, value, message in [("P.Ts", -1, "“采样时间”（Ts）不能小于 0"),
                                 ("I.method", "midpoint",
                                  "“积分方法”（method）应为其中之一：forward、backward、trapezoidal")]:
        before = model.blocks[name.split(".")[0]].settings
        with pytest.raises(tarn.ParameterError, match=message):
            model.set(name, value)
        assert model.blocks[name.split(".")[0]].settings == before
