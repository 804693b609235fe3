"""The transfer-function, state-space and first-order-lag kinds against closed forms and
scipy.signal.lsim, and a state-space block's ports following its matrices."""
import numpy as np
import pytest
from scipy import signal

import tarn
from conftest import component, model_text

TRANSFER_FUNCTION, STATE_SPACE, FIRST_ORDER_LAG = 10001, 10002, 10003
END, STEP = 10.0, 0.01
# Tight enough that the solver, not the tolerance, is what the comparison sees.
SOLVERS = {"rk4": {}, "dopri45": {"rtol": "1e-10", "atol": "1e-12"}}
# rk4's error at this step is about 1e-9 on these systems, dopri45's below that.
ATOL = 1e-8


def numbers(values):
    return " ".join(repr(float(v)) for v in values)


def matrix(rows):
    return "; ".join(numbers(row) for row in np.atleast_2d(rows))


def transfer_function(name, num, den):
    return component(name, TRANSFER_FUNCTION, inputs=[("u", 0)], outputs=["y"],
                     special=f'num="{numbers(num)}" den="{numbers(den)}"')


def state_space(name, a, b, c, d, x0=()):
    m, p = np.shape(b)[1], np.shape(c)[0]
    return component(name, STATE_SPACE, inputs=[(f"u{j + 1}", 0) for j in range(m)],
                     outputs=[f"y{i + 1}" for i in range(p)],
                     special=f'A="{matrix(a)}" B="{matrix(b)}" C="{matrix(c)}" D="{matrix(d)}" '
                             f'x0="{numbers(x0)}"')


def lag(name, k, tau):
    return component(name, FIRST_ORDER_LAG, inputs=[("u", 0)], outputs=["y"],
                     special=f'K="{k!r}" tau="{tau!r}"')


STEP_SOURCE = component("Step", 104, outputs=["y"], special='A="0" B="1" T="0"')
RAMP_SOURCE = component("Clock", 100, outputs=["y"])


def run(blocks, lines, sources, solver, end=END):
    """Runs the blocks with a monitor of `sources` and gives the times and each source's curve."""
    monitor = component("M", 302, inputs=[(f"in{k}", 0) for k in range(len(sources))])
    lines = list(lines) + [(s, f"M.in{k}") for k, s in enumerate(sources)]
    text = model_text(list(blocks) + [monitor], lines, end=end, step=STEP, solver=solver,
                      **SOLVERS.get(solver, {}))
    result = tarn.load_text(text).run(check=True)
    curves = result.monitors["M"]
    return curves["time"], [curves[s] for s in sources]


@pytest.mark.parametrize("solver", SOLVERS)
def test_a_lag_and_its_transfer_function_rise_as_one_minus_e_to_the_minus_t_over_tau(solver):
    tau, k = 0.5, 2.0
    t, (by_lag, by_tf) = run(
        [STEP_SOURCE, lag("Lag", k, tau), transfer_function("G", [k], [tau, 1])],
        [("Step.y", "Lag.u"), ("Step.y", "G.u")], ["Lag.y", "G.y"], solver, end=3)
    assert len(t) == 301
    expected = k * (1 - np.exp(-t / tau))
    np.testing.assert_allclose(by_lag, expected, rtol=0, atol=ATOL)
    np.testing.assert_allclose(by_tf, expected, rtol=0, atol=ATOL)


# 4 / (s^2 + 0.5 s + 4) and the state-space form of its controllable canonical realisation.
NUM, DEN = [4.0], [1.0, 0.5, 4.0]
A, B, C, D = [[0, 1], [-4, -0.5]], [[0], [1]], [[4, 0]], [[0]]


@pytest.mark.parametrize("solver", SOLVERS)
def test_a_second_order_system_as_transfer_function_and_state_space_matches_lsim(solver):
    t, (by_tf, by_ss) = run(
        [STEP_SOURCE, transfer_function("G", NUM, DEN), state_space("P", A, B, C, D)],
        [("Step.y", "G.u"), ("Step.y", "P.u1")], ["G.y", "P.y1"], solver)
    assert len(t) == 1001
    _, expected, _ = signal.lsim((NUM, DEN), np.ones_like(t), t)
    # Underdamped: it rings about 1 and settles.
    assert expected.max() > 1.6
    np.testing.assert_allclose(by_tf, expected, rtol=0, atol=ATOL)
    np.testing.assert_allclose(by_ss, expected, rtol=0, atol=ATOL)
    np.testing.assert_allclose(by_tf, by_ss, rtol=0, atol=1e-9)


@pytest.mark.parametrize("solver", SOLVERS)
def test_a_transfer_function_of_equal_degrees_feeds_its_input_through_as_lsim_does(solver):
    # (2 s^2 + 3 s + 1) / (s^2 + 0.5 s + 4) of a ramp, whose slope 2 at the start comes through
    # the feedthrough alone.
    num, den = [2.0, 3.0, 1.0], [1.0, 0.5, 4.0]
    t, (y,) = run([RAMP_SOURCE, transfer_function("G", num, den)], [("Clock.y", "G.u")], ["G.y"],
                  solver)
    _, expected, _ = signal.lsim((num, den), t, t)
    np.testing.assert_allclose(y, expected, rtol=0, atol=ATOL)


@pytest.mark.parametrize("solver", SOLVERS)
def test_a_state_space_block_of_two_inputs_and_outputs_from_x0_matches_lsim(solver):
    a = [[0.0, 1.0, 0.0], [0.0, 0.0, 1.0], [-2.0, -3.0, -1.5]]
    b = [[1.0, 0.0], [0.0, 0.5], [1.0, -1.0]]
    c = [[1.0, 0.0, 2.0], [0.0, 1.0, 0.0]]
    d = [[0.0, 0.25], [0.0, 0.0]]
    x0 = [1.0, -0.5, 0.25]
    t, (y1, y2) = run([STEP_SOURCE, RAMP_SOURCE, state_space("P", a, b, c, d, x0)],
                      [("Step.y", "P.u1"), ("Clock.y", "P.u2")], ["P.y1", "P.y2"], solver)
    u = np.column_stack([np.ones_like(t), t])
    _, expected, _ = signal.lsim((a, b, c, d), u, t, X0=x0)
    np.testing.assert_allclose(y1, expected[:, 0], rtol=0, atol=ATOL)
    np.testing.assert_allclose(y2, expected[:, 1], rtol=0, atol=ATOL)


def test_model_set_of_matrices_remakes_the_ports_and_their_lines():
    model = tarn.load_text(model_text(
        [STEP_SOURCE, state_space("P", [[-1]], [[1]], [[1]], [[0]]),
         component("M", 302, inputs=[("a", 0)])],
        [("Step.y", "P.u1"), ("P.y1", "M.a")]))
    model.set("P.D", np.zeros((2, 2)))  # does not fit B and C yet: the ports stay
    assert [i.name for i in model.blocks["P"].inputs] == ["u1"]
    model.set("P.B", [[1, 2]])
    model.set("P.C", ((1,), (3,)))
    block = model.blocks["P"]
    assert [i.name for i in block.inputs] == ["u1", "u2"]
    assert block.outputs == ["y1", "y2"]
    assert block.inputs[0].source == "Step.y"
    assert block.settings["B"] == ((1.0, 2.0),) and block.settings["C"] == ((1.0,), (3.0,))
    # Back to one output: y2 goes, y1 keeps its line.
    model.set("P.C", "1")
    model.set("P.D", [[0, 0]])
    assert model.blocks["P"].outputs == ["y1"]
    assert model.blocks["M"].inputs[0].source == "P.y1"
    with pytest.raises(tarn.ParameterError, match="矩阵应由等长且不空的行组成"):
        model.set("P.A", [[1, 2], [3]])
    with pytest.raises(tarn.ParameterError, match="不是矩阵"):
        model.set("P.A", [1, 2])
    result = model.run(check=True)
    assert result.ok


def test_a_run_names_what_a_block_cannot_realise():
    improper = transfer_function("G", [1, 0, 0], [1, 1])
    result = tarn.load_text(model_text([STEP_SOURCE, improper], [("Step.y", "G.u")],
                                       solver="rk4")).run()
    assert result.outcome == "init_failed"
    assert result.messages[:2] == [
        "模块G的传递函数不是真分式：分子系数（num）的次数2高于分母系数（den）的次数1", "G初始化失败"]
