import os

import numpy as np
import pytest

EXAMPLES = os.environ.get("TARN_TEST_EXAMPLES", os.path.join(os.path.dirname(__file__),
                                                             "..", "..", "examples"))
LAG = os.path.join(EXAMPLES, "lag.msm")
CRASH_BLOCK = os.environ.get("TARN_TEST_CRASH_BLOCK", "")
TARN_RUN = os.environ.get("TARN_TEST_RUN", "")


def lag_values(tau, steps, step=0.01):
    """The discrete lag y[n] = y[n-1] + h/tau (1 - y[n-1]) from y[-1] = 0 under a unit step at
    every step n, in closed form."""
    n = np.arange(steps)
    return 1.0 - (1.0 - step / tau) ** (n + 1)


def assert_lag(monitor, tau, steps=301):
    assert list(monitor) == ["time", "Step.y", "Lag.y"]
    np.testing.assert_allclose(monitor["time"], np.arange(steps) * 0.01, rtol=1e-12, atol=1e-12)
    np.testing.assert_array_equal(monitor["Step.y"], np.ones(steps))
    np.testing.assert_allclose(monitor["Lag.y"], lag_values(tau, steps), rtol=1e-12, atol=1e-15)


def component(name, kind, inputs=(), outputs=(), special="", dll_path="", function_name=""):
    """The XML of a block: inputs as (name, default) pairs."""
    ins = "".join(f'<input name="{n}" type="double" default_value="{d}"><position x="0" y="10" />'
                  f"</input>" for n, d in inputs)
    outs = "".join(f'<output name="{n}" type="double"><position x="100" y="10" /></output>'
                   for n in outputs)
    return (f'<component name="{name}" type="{kind}" dll_path="{dll_path}" '
            f'function_name="{function_name}"><comment /><rect left="0" right="100" top="0" '
            f'bottom="120" /><inputs>{ins}</inputs><outputs>{outs}</outputs>'
            f"<special {special} /></component>")


def model_text(components, lines=(), start=0, end=3, step=0.01, **solver):
    """A model file's text: lines as (outport, inport) pairs; `solver` holds any of the solver
    attributes (solver, rtol, atol, max_step) to write."""
    extra = "".join(f' {name}="{value}"' for name, value in solver.items())
    conn = "".join(f'<connLine break1x="50" break2y="-1" break3x="0" inport="{i}" outport="{o}">'
                   f'<start_point x="105" y="10" /><end_point x="0" y="10" /></connLine>'
                   for o, i in lines)
    return (f'<?xml version="1.0"?><root CreateTime="2026, December 22, 12:00:00">'
            f'<sim_parameters start_time="{start}" end_time="{end}" step_time="{step}"{extra} />'
            f'<components>{"".join(components)}</components><connLines>{conn}</connLines></root>')


def crash_model_text():
    """A step into a block that aborts its process when its input "crash" is not 0, and a
    monitor of its output."""
    return model_text([
        component("Step", 104, outputs=["y"], special='A="0" B="1" T="0"'),
        component("Crash", 0, inputs=[("u", 0), ("crash", 0)], outputs=["y"],
                  dll_path=CRASH_BLOCK, function_name="crash_when_asked"),
        component("Curves", 302, inputs=[("y", 0)]),
    ], [("Step.y", "Crash.u"), ("Crash.y", "Curves.y")], end=0.1)


@pytest.fixture
def write_model(tmp_path):
    def write(text, name="model.msm"):
        path = tmp_path / name
        path.write_text(text, encoding="utf-8")
        return str(path)
    return write
