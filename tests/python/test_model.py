import json
import math
import os
import re
import signal
import subprocess
import sys
import threading
import time
from xml.sax.saxutils import quoteattr

import numpy as np
import pytest

import tarn
from conftest import CRASH_BLOCK, LAG, TARN_RUN, assert_lag, component, lag_values, model_text


def umask_now():
    with open("/proc/self/status") as status:
        return next(line.split()[1] for line in status if line.startswith("Umask:"))


def test_load_shows_blocks_settings_and_sources():
    model = tarn.load(LAG)
    s = model.settings
    assert (s.start, s.end, s.step) == (0.0, 3.0, 0.01)
    blocks = model.blocks
    assert list(blocks) == ["Step", "Lag", "Curves"]
    step, lag = blocks["Step"], blocks["Lag"]
    assert (step.kind, step.rect, step.settings) == (104, (40, 40, 140, 160),
                                                     {"A": 0.0, "B": 1.0, "T": 0.0})
    assert step.outputs == ["y"] and step.inputs == []
    assert lag.inputs == [tarn.Input("u", 0.0, "Step.y"), tarn.Input("y_prev", 0.0, "Lag.y"),
                          tarn.Input("tau", 0.5, "")]
    assert (lag.dll_path, lag.function_name) == ("tarn_blocks.so", "tarn_first_order_lag")


def test_set_save_and_run_with_the_new_values(tmp_path):
    model = tarn.load(LAG)
    model.set("Lag.tau", 0.25)
    model.set("Step.T", "0.5")  # text as the command line gives it
    model.settings.end = 1.0
    saved = tmp_path / "variant.msm"
    model.save(saved)
    again = tarn.load(saved)
    assert again.blocks["Lag"].inputs[2].default == 0.25
    assert again.blocks["Step"].settings["T"] == 0.5
    assert again.settings.end == 1.0
    run = again.run(check=True)
    # The time adds up to a little above 1 after 100 steps: by rounding alone, so the step at
    # that time is made too.
    assert run.ok and run.steps == 101 and run.messages == []
    y = run.monitors["Curves"]["Lag.y"]
    np.testing.assert_array_equal(y[:50], np.zeros(50))
    np.testing.assert_allclose(y[50:], lag_values(0.25, 51), rtol=1e-12)


def test_solver_settings_are_read_and_written_in_place(tmp_path):
    model = tarn.load(LAG)
    s = model.settings
    assert (s.solver, s.rtol, s.atol, s.max_step) == ("list", 1e-6, 1e-9, None)
    before = without_create_time(model.text())
    assert b"solver=" not in before
    s.solver = "dopri45"
    s.rtol = 1e-3
    s.atol = 1  # an int is a number
    s.max_step = 0.05
    assert (s.solver, s.rtol, s.atol, s.max_step) == ("dopri45", 1e-3, 1.0, 0.05)
    assert type(s.atol) is float
    assert repr(s) == ("Settings(start=0.0, end=3.0, step=0.01, solver='dopri45', rtol=0.001, "
                       "atol=1.0, max_step=0.05)")
    assert (b'step_time="0.01" solver="dopri45" rtol="0.001" atol="1" max_step="0.05" />'
            in model.text())
    model.save(tmp_path / "variant.msm")
    again = tarn.load(tmp_path / "variant.msm").settings
    assert (again.solver, again.rtol, again.atol, again.max_step) == ("dopri45", 1e-3, 1.0, 0.05)
    # The times keep the solver's settings, and no limit writes no max_step.
    s.end = 1.0
    s.max_step = None
    assert (s.end, s.solver, s.max_step) == (1.0, "dopri45", None)
    assert b'step_time="0.01" solver="dopri45" rtol="0.001" atol="1" />' in model.text()
    # Assigned is saved, even the default.
    fresh = tarn.load(LAG)
    fresh.settings.solver = "list"
    assert b'step_time="0.01" solver="list" />' in fresh.text()


def test_tarn_run_solver_flags_write_what_settings_write(tmp_path):
    by_cli = tmp_path / "cli.msm"
    subprocess.run([TARN_RUN, "--no-run", "--solver", "bdf", "--rtol", "1e-4", "--max-step",
                    "0.1", "--save-as", str(by_cli), LAG], check=True)
    model = tarn.load(LAG)
    model.settings.solver = "bdf"
    model.settings.rtol = 1e-4
    model.settings.max_step = 0.1
    assert without_create_time(tarn.load(by_cli).text()) == without_create_time(model.text())


@pytest.mark.parametrize("name, value, text", [
    ("solver", "ode45", "不是已知的求解器（list、euler、rk4、dopri45、bdf）：'ode45'"),
    ("solver", "RK4", "：'RK4'"),
    ("solver", None, "：None"),
    ("rtol", 0, "相对误差限必须是正的有限数，0不可用"),
    ("rtol", "1e-3", "相对误差限的值不是数值：'1e-3'"),
    ("atol", -1e-9, "绝对误差限必须是正的有限数，-1e-09不可用"),
    ("atol", math.nan, "绝对误差限必须是正的有限数，nan不可用"),
    ("atol", None, "绝对误差限的值不是数值：None"),
    ("max_step", math.inf, "最大步长必须是正的有限数，inf不可用"),
    ("max_step", True, "最大步长的值不是数值：True"),
], ids=["unknown", "case", "solver-none", "zero", "text", "negative", "nan", "atol-none", "inf",
        "flag"])
def test_a_refused_solver_setting_says_why_and_changes_nothing(name, value, text):
    model = tarn.load(LAG)
    before = without_create_time(model.text())
    with pytest.raises(ValueError) as raised:
        setattr(model.settings, name, value)
    assert text in str(raised.value)
    assert without_create_time(model.text()) == before


def test_run_tells_what_the_solver_did():
    run = tarn.load(LAG).run(check=True)
    assert list(run.stats) == ["solver", "accepted", "rejected", "min_step", "rhs_evaluations"]
    assert run.stats["solver"] == "list"
    assert all(type(run.stats[key]) is int for key in ("accepted", "rejected", "rhs_evaluations"))
    assert type(run.stats["min_step"]) is float
    model = tarn.load(LAG)
    model.settings.solver = "rk4"
    model.settings.max_step = 0.005
    assert set(model.run().stats) == set(run.stats)


def test_tarn_run_set_writes_what_model_set_writes(tmp_path):
    by_cli = tmp_path / "cli.msm"
    subprocess.run([TARN_RUN, "--no-run", "--set", "Lag.tau=0.25", "--set=Step.T=2",
                    "--save-as", str(by_cli), LAG], check=True)
    model = tarn.load(LAG)
    model.set("Lag.tau", 0.25)
    model.set("Step.T", 2)
    assert without_create_time(tarn.load(by_cli).text()) == without_create_time(model.text())


def setting_text(setting_type, value):
    """A value in the model file's text form of its type."""
    if setting_type == "flag":
        return "true" if value else "false"
    if setting_type == "number list":
        return " ".join(repr(float(v)) for v in value)
    if setting_type == "matrix":
        return "; ".join(setting_text("number list", row) for row in value)
    if setting_type in ("number", "integer"):
        return repr(value)
    return value


def other_value(setting):
    """A value of the setting other than its default that its type and limits allow, of the type
    Model.set() takes and Block.settings gives."""
    default = setting.default
    if setting.type in ("number", "integer"):
        step = 1 if setting.type == "integer" else 0.1
        zero = min(max(0.0, setting.minimum), setting.maximum)  # for an infinite default
        candidates = (default + step, default - step, setting.minimum, setting.maximum, zero)
        return next(c for c in candidates
                    if math.isfinite(c) and setting.minimum <= c <= setting.maximum and c != default)
    if setting.type == "flag":
        return not default
    if setting.type == "choice":
        return next(c for c in setting.choices if c != default)
    if setting.type == "number list":
        base = min(max(0.0, setting.minimum), setting.maximum)
        return default + (base + 0.5 if base + 0.5 <= setting.maximum else base,)
    if setting.type == "matrix":
        # Of the same size, so that the ports the matrix decides stay as they are.
        if not default:
            return ((0.5,),)
        first = (default[0][0] + 0.5,) + default[0][1:]
        return (first,) + default[1:]
    return default + "结果 a&b <c> \"d\" 'e'.txt"


def by_id():
    return {k.id: k for k in tarn.kinds()}


def kinds_model_text():
    """One block of every built-in kind, named by its id, as a new one is."""
    blocks = []
    for kind in tarn.kinds():
        special = " ".join(f"{s.name}={quoteattr(setting_text(s.type, s.default))}"
                           for s in kind.settings)
        blocks.append(component(kind.id, kind.code, [(p.name, p.default) for p in kind.inputs.ports],
                                kind.outputs.ports, special))
    return model_text(blocks)


def without_create_time(text):
    return re.sub(rb'CreateTime="[^"]*"', b'CreateTime=""', text)


def test_kinds_describe_each_built_in_kind_as_a_new_block_is():
    kinds = tarn.kinds()
    assert [k.id for k in kinds] == [
        "Clock", "Sine", "Cosine", "Constant", "Step", "Ramp", "PulseGenerator", "SquareWave",
        "Chirp", "RandomNumber", "DataFile",
        "Sum", "Product", "Reciprocal", "Gain", "Divide", "MathFunction", "Expression", "MinMax",
        "Saturation", "DeadZone", "RateLimiter", "Relay", "Quantizer", "Lookup1D",
        "Compare", "Logic", "Switch",
        "Integrator", "TransferFunction", "StateSpace", "FirstOrderLag", "PID", "Derivative",
        "TransportDelay",
        "UnitDelay", "ZeroOrderHold", "DiscreteTransferFunction", "DiscreteIntegrator",
        "DiscreteStateSpace",
        "FileOutput", "Monitor", "XYPlot"]
    by_id = {k.id: k for k in kinds}
    assert by_id["Monitor"].inputs == tarn.Ports(1, 100, (tarn.Port("u1", 0.0), tarn.Port("u2", 0.0)))
    assert by_id["XYPlot"].inputs == tarn.Ports(2, 2, (tarn.Port("x", 0.0), tarn.Port("y", 0.0)))
    assert (by_id["XYPlot"].code, by_id["XYPlot"].caption, by_id["XYPlot"].group) == (
        10032, "XY曲线", "输出")
    assert by_id["Sum"].outputs == tarn.Ports(1, 1, ("y",))
    assert (by_id["Sine"].code, by_id["Sine"].group, by_id["Sine"].equation) == (
        101, "信号源", "y = A sin(B t + C).")
    assert by_id["Sine"].settings[1] == tarn.KindSetting(
        "B", "number", 1.0, "角频率", -math.inf, math.inf, "rad/s", "角频率（弧度每秒，2π 乘以频率）", ())
    assert [(k.continuous_states, k.discrete_states, k.direct_feedthrough)
            for k in (by_id["Integrator"], by_id["Sum"])] == [(1, 0, False), (0, 0, True)]
    assert [(s.name, s.default) for s in by_id["Integrator"].settings] == [
        ("x0", 0.0), ("lower", -math.inf), ("upper", math.inf)]
    assert [(s.name, s.type, s.default) for s in by_id["FileOutput"].settings] == [
        ("file_name", "path", ""), ("with_title", "flag", True), ("with_time", "flag", True)]
    with pytest.raises(AttributeError):
        by_id["Sine"].code = 1
    assert len({hash(k) for k in kinds}) == len(kinds)
    # A block made from the description has the description's defaults, of the types set takes.
    python_type = {"number": float, "integer": int, "flag": bool, "choice": str, "text": str,
                   "path": str, "number list": tuple, "matrix": tuple}
    blocks = tarn.load_text(kinds_model_text()).blocks
    for kind in kinds:
        block = blocks[kind.id]
        assert block.kind == kind.code
        assert block.settings == {s.name: s.default for s in kind.settings}
        for s in kind.settings:
            assert type(s.default) is python_type[s.type], (kind.id, s.name)


def test_set_reaches_every_kinds_every_setting_as_tarn_run_does(tmp_path):
    source = tmp_path / "kinds.msm"
    source.write_text(kinds_model_text(), encoding="utf-8")
    # What the data block's other path names, beside the model: a column named as its output.
    data_path = next(s for s in by_id()["DataFile"].settings if s.name == "path")
    (tmp_path / other_value(data_path)).write_text("time,y\n0,1\n", encoding="utf-8")
    model = tarn.load(source)
    args = [TARN_RUN, "--no-run"]
    for kind in tarn.kinds():
        for s in kind.settings:
            value = other_value(s)
            model.set(f"{kind.id}.{s.name}", value)
            assert model.blocks[kind.id].settings[s.name] == value, (kind.id, s.name)
            args += ["--set", f"{kind.id}.{s.name}={setting_text(s.type, value)}"]
    saved = tmp_path / "saved.msm"
    model.save(saved)
    again = tarn.load(saved)
    for kind in tarn.kinds():
        assert again.blocks[kind.id].settings == {s.name: other_value(s) for s in kind.settings}
    assert without_create_time(again.text()) == without_create_time(saved.read_bytes())
    by_cli = tmp_path / "cli.msm"
    subprocess.run(args + ["--save-as", str(by_cli), str(source)], check=True)
    assert without_create_time(by_cli.read_bytes()) == without_create_time(saved.read_bytes())


@pytest.mark.parametrize("name, value, setting", [
    ("Step.T", 2, 2.0),
    ("Step.T", np.float64(0.5), 0.5),
    ("Step.T", "1e-1", 0.1),
    ("Step.T", float("inf"), math.inf),
    ("Out.with_time", False, False),
    ("Out.with_time", np.bool_(False), False),
    ("Out.with_time", "false", False),
    ("Out.file_name", "结果 1.txt", "结果 1.txt"),
], ids=["int", "numpy-float", "text-number", "inf", "bool", "numpy-bool", "text-flag", "path"])
def test_set_takes_the_natural_python_value(name, value, setting):
    model = tarn.load_text(model_text([
        component("Step", 104, outputs=["y"], special='A="0" B="1" T="0"'),
        component("Out", 301, inputs=[("u", 0)], special='file_name="" with_title="true" '
                                                         'with_time="true"')]))
    model.set(name, value)
    block, key = name.split(".")
    assert model.blocks[block].settings[key] == setting
    assert type(model.blocks[block].settings[key]) is type(setting)


@pytest.mark.parametrize("name, value, text", [
    ("Out.with_time", "maybe", "参数“Out.with_time”的值不是开关值（true 或 false）：maybe"),
    ("Out.with_time", [True], "参数“Out.with_time”的值中有不是数值的项：[True]"),
    ("Out.file_name", 1.5, "参数“Out.file_name”的值不是文本：1.5"),
    ("Out.file_name", b"a.txt", "参数“Out.file_name”的值不是数值：b'a.txt'"),
    ("Step.T", np.array([1.0, 2.5]), "参数“Step.T”的值不是数值：[1, 2.5]"),
    ("Step.T", (1, "2"), "参数“Step.T”的值中有不是数值的项：(1, '2')"),
    ("Step.T", b"1", "参数“Step.T”的值不是数值：b'1'"),
    ("Step.T", 1j, "参数“Step.T”的值不是数值：1j"),
    ("Step.T", np.zeros((2, 2)), "参数“Step.T”的值不是数值：[[0, 0], [0, 0]]"),
    ("Step.T", None, "参数“Step.T”的值不是数值：None"),
    ("Step.T", 10 ** 400, "参数“Step.T”的值不是数值：1000"),
], ids=["text-flag", "list-flag", "float-path", "bytes-path", "array-number", "tuple-number",
        "bytes-number", "complex", "matrix", "none", "huge-int"])
def test_set_refuses_a_value_of_another_type(name, value, text):
    model = tarn.load_text(model_text([
        component("Step", 104, outputs=["y"], special='A="0" B="1" T="0"'),
        component("Out", 301, inputs=[("u", 0)], special='file_name="" with_title="true" '
                                                         'with_time="true"')]))
    before = without_create_time(model.text())
    with pytest.raises(tarn.ParameterError) as raised:
        model.set(name, value)
    assert str(raised.value).startswith(text)
    assert without_create_time(model.text()) == before


def test_monitor_keys_follow_sources_port_references_and_repeats(write_model):
    path = write_model(model_text([
        component("Step", 104, outputs=["y"], special='A="0" B="1" T="0"'),
        component("Mon", 302, inputs=[("a", 0), ("b", 0), ("z", 2.5), ("time", 0)]),
    ], [("Step.y", "Mon.a"), ("Step.y", "Mon.b")], end=0.05))
    run = tarn.load(path).run(check=True)
    mon = run.monitors["Mon"]
    # An input nothing feeds goes by its own port reference, as in the CSV header and the legend.
    assert list(mon) == ["time", "Step.y", "Step.y#2", "Mon.z", "Mon.time"]
    assert all(a.dtype == np.float64 and a.shape == (6,) for a in mon.values())
    np.testing.assert_array_equal(mon["Mon.z"], np.full(6, 2.5))
    np.testing.assert_allclose(mon["time"], [0, 0.01, 0.02, 0.03, 0.04, 0.05], atol=1e-12)


def test_result_files_go_below_cwd_without_changing_it(tmp_path, monkeypatch, write_model):
    elsewhere = tmp_path / "elsewhere"
    target = tmp_path / "target"
    elsewhere.mkdir()
    target.mkdir()
    monkeypatch.chdir(elsewhere)
    path = write_model(model_text([
        component("Step", 104, outputs=["y"], special='A="0" B="1" T="0"'),
        component("File", 301, inputs=[("u", 0)],
                  special='file_name="result.txt" with_title="true" with_time="true"'),
    ], [("Step.y", "File.u")], end=0.02))
    umask = umask_now()
    run = tarn.load(path).run(cwd=target, check=True)
    assert run.ok and os.getcwd() == str(elsewhere) and umask_now() == umask
    assert os.listdir(elsewhere) == []
    text = (target / "result.txt").read_bytes().decode()
    assert text.count("1.000000\t\r\n") == 3
    # Without cwd, the current folder.
    tarn.load(path).run(check=True)
    assert os.listdir(elsewhere) == ["result.txt"]


def test_save_keeps_the_umask_and_follows_it(tmp_path):
    old = os.umask(0o027)
    try:
        tarn.load(LAG).save(tmp_path / "m.msm")
        assert umask_now() == "0027"
    finally:
        os.umask(old)
    assert os.stat(tmp_path / "m.msm").st_mode & 0o777 == 0o640


def test_parameters_of_a_user_block_are_set_saved_swept_and_judged_by_its_library(tmp_path):
    """A block of a library built on tarn/block.h (tests/kinds/state_blocks.c): y = x0 + gain ∫u,
    under a constant 3."""
    library = os.environ["TARN_TEST_STATE_BLOCKS"]
    text = model_text([
        component("K", 103, outputs=["v"], special='value="3"'),
        component("User", 0, inputs=[("u", 0)], outputs=["y"], dll_path=library,
                  function_name="sb_integrator"),
        component("Curves", 302, inputs=[("y", 0)]),
    ], [("K.v", "User.u"), ("User.y", "Curves.y")], end=1, step=0.1, solver="rk4")
    path = tmp_path / "user.msm"
    path.write_text(text)
    model = tarn.load(path)
    assert model.blocks["User"].settings == {}
    model.set("User.gain", 2)
    model.set("User.x0", "1")
    assert model.blocks["User"].settings == {"gain": "2", "x0": "1"}
    assert b'<param name="gain" value="2" />' in model.text()
    run = model.run(check=True)
    t = np.arange(11) * 0.1
    np.testing.assert_allclose(run.monitors["Curves"]["User.y"], 1 + 6 * t, rtol=1e-12)
    model.set("User.gian", 1.0)
    run = model.run()
    assert run.messages[0] == f"模块User的参数gian未在动态链接库{library}中声明"

    records = sorted(tarn.sweep(path, {"User.gain": [1, "0.5", "fast"]}, workers=2),
                     key=lambda record: record["index"])
    assert [record["ok"] for record in records] == [True, True, False]
    for record, gain in zip(records, (1, 0.5)):
        np.testing.assert_allclose(record["monitors"]["Curves"]["User.y"], 3 * gain * t,
                                   rtol=1e-12, atol=1e-15)
    assert records[2]["messages"][0] == "模块User的数值参数gain的值不是数值：“fast”"


def test_failed_run_returns_its_messages_and_check_raises():
    model = tarn.load(LAG)
    model.settings.step = 0.0
    run = model.run()
    assert (run.ok, run.outcome, run.steps) == (False, "init_failed", 0)
    assert run.messages == ["仿真时间设定错误", "仿真初始化失败"]
    with pytest.raises(tarn.RunError) as raised:
        model.run(check=True)
    assert raised.value.run.messages == run.messages
    assert "仿真时间设定错误" in str(raised.value)


def test_missing_library_is_told_as_the_application_tells_it(tmp_path):
    run = tarn.load(LAG).run(app_dir=str(tmp_path))
    assert not run.ok
    assert run.messages[0].startswith("加载模块Lag对应的动态链接库tarn_blocks.so出错")
    assert run.messages[1:] == ["Lag初始化失败", "仿真初始化失败"]


def test_runs_in_threads_release_the_interpreter_and_agree():
    models = [tarn.load(LAG) for _ in range(4)]
    taus = [0.1, 0.2, 0.3, 0.4]
    for model, tau in zip(models, taus):
        model.set("Lag.tau", tau)
        model.settings.end = 5000.0  # long enough to overlap
    runs = [None] * 4

    def work(i):
        runs[i] = models[i].run(check=True)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    # The interpreter goes on while the runs compute: this loop would stall if they held it.
    turns = 0
    while any(t.is_alive() for t in threads):
        turns += 1
        time.sleep(0)
    for t in threads:
        t.join()
    assert turns > 100
    for run, tau in zip(runs, taus):
        y = run.monitors["Curves"]["Lag.y"]
        assert len(y) == run.steps > 499_990
        np.testing.assert_allclose(y, lag_values(tau, run.steps), rtol=1e-11)


@pytest.mark.parametrize("action, error, text", [
    (lambda: tarn.load("/no/such/model.msm"), tarn.ModelError, "加载模型文件失败\n无法打开文件"),
    (lambda: tarn.load_text(b"<root><components>"), tarn.ModelError, "加载模型文件失败"),
    (lambda: tarn.load_text(b"plain text"), tarn.ModelError, "加载模型文件失败"),
    (lambda: tarn.load(LAG).set("Lagg.tau", 1), tarn.ParameterError, "模型中没有组件“Lagg”"),
    (lambda: tarn.load(LAG).set("Step.TT", 1), tarn.ParameterError, "组件“Step”没有这个输入或设定"),
    (lambda: tarn.load(LAG).set("tau", 1), tarn.ParameterError, "参数名应为"),
    (lambda: tarn.load(LAG).set("Lag.tau", "fast"), tarn.ParameterError, "不是数值：fast"),
    (lambda: tarn.load(LAG).set("Lag.tau", [1]), tarn.ParameterError, "不是数值：[1]"),
    (lambda: tarn.load(LAG).set("Step.T", True), tarn.ParameterError, "不是数值：true"),
    (lambda: tarn.load(LAG).run(cwd="/no/such/folder"), NotADirectoryError, "/no/such/folder"),
    (lambda: tarn.load(LAG).save("/no/such/folder/m.msm"), OSError, "保存模型文件失败"),
], ids=["missing", "malformed", "not-xml", "block", "name", "no-dot", "text", "list", "flag",
        "cwd", "save"])
def test_bad_input(action, error, text):
    with pytest.raises(error) as raised:
        action()
    assert text in str(raised.value)


def test_a_refused_parameter_changes_nothing():
    model = tarn.load(LAG)
    before = without_create_time(model.text())
    for name, value in [("Lag.tau", "x"), ("Nope.tau", 1.0)]:
        with pytest.raises(tarn.ParameterError):
            model.set(name, value)
    assert without_create_time(model.text()) == before


def test_check_and_sort_say_and_do_what_tarn_run_does(tmp_path):
    path = os.path.join(os.path.dirname(LAG), "feedback_delay.msm")
    model = tarn.load(path)
    findings = model.check()
    printed = subprocess.run([TARN_RUN, "--check", path], capture_output=True, text=True)
    assert [f.text for f in findings] == printed.stdout.splitlines()
    assert [(f.kind, f.blocks) for f in findings] == [("delay", ["Late", "Clock"]),
                                                      ("state", ["Counter"])]
    assert model.sort() is True
    assert list(model.blocks) == ["Clock", "Late", "Early", "Counter", "Timing"]
    assert [f.kind for f in model.check()] == ["state"]
    assert model.sort() is False
    sorted_path = tmp_path / "sorted.msm"
    subprocess.run([TARN_RUN, "--sort", "--no-run", "--save-as", str(sorted_path), path],
                   check=True)
    assert without_create_time(model.text()) == without_create_time(sorted_path.read_bytes())


@pytest.mark.parametrize("action, error, text", [
    (lambda tmp: tarn.load(LAG + "\0.bak"), ValueError, ".msm\\x00.bak"),
    (lambda tmp: tarn.load(os.fsencode(LAG) + b"\0"), ValueError, "空字符"),
    (lambda tmp: tarn.load(LAG).save(tmp / "m.msm\0x"), ValueError, "m.msm\\x00x"),
    (lambda tmp: tarn.load(LAG).run(cwd=str(tmp) + "\0/x"), ValueError, "空字符"),
    (lambda tmp: tarn.load(LAG).run(app_dir=str(tmp) + "\0/x"), ValueError, "空字符"),
    (lambda tmp: tarn.load(os.fsencode(tmp) + b"/\xff.msm"), tarn.ModelError, "/\\xff.msm"),
    (lambda tmp: tarn.load(os.fsdecode(os.fsencode(tmp) + b"/\xfe.msm")), tarn.ModelError,
     "/\\xfe.msm"),
    (lambda tmp: tarn.load(LAG).save(os.fsencode(tmp) + b"/\xff/m.msm"), OSError, "/\\xff/m.msm"),
    (lambda tmp: tarn.load(LAG).run(cwd=os.fsencode(tmp) + b"/\xff"), NotADirectoryError,
     "/\\xff"),
    (lambda tmp: tarn.load_text(123), TypeError, "int"),
    (lambda tmp: tarn.load_text(None), TypeError, "NoneType"),
], ids=["load-nul", "load-bytes-nul", "save-nul", "cwd-nul", "app-dir-nul", "load-undecodable",
        "load-escaped", "save-undecodable", "cwd-undecodable", "text-int", "text-none"])
def test_bad_paths_are_named_and_never_cut(action, error, text, tmp_path):
    with pytest.raises(error) as raised:
        action(tmp_path)
    assert text in str(raised.value)
    assert os.listdir(tmp_path) == []  # nothing written under a cut name


def test_paths_go_as_python_takes_them(tmp_path):
    odd = os.fsencode(tmp_path) + b"/\xff.msm"
    tarn.load(LAG).save(odd)
    assert (without_create_time(tarn.load(odd).text())
            == without_create_time(tarn.load(os.fsdecode(odd)).text())
            == without_create_time(tarn.load(LAG).text()))
    assert tarn.load(tmp_path / os.fsdecode(b"\xff.msm")).blocks.keys() == {"Step", "Lag", "Curves"}
    assert (without_create_time(tarn.load_text(bytearray(tarn.load(LAG).text())).text())
            == without_create_time(tarn.load(LAG).text()))
    # A library folder that cannot be decoded is named in the message.
    run = tarn.load(LAG).run(app_dir=os.fsencode(tmp_path) + b"/\xff", cwd=tmp_path)
    assert not run.ok and "/\\xff/components/tarn_blocks.so" in run.messages[0]


def test_a_run_from_python_asks_nothing(tmp_path):
    # A library by a path of the model's own and a result file outside the model's folder: the
    # desktop application would ask first; the caller chose to run it.
    (tmp_path / "model").mkdir()
    (tmp_path / "out").mkdir()
    result = tmp_path / "out" / "result.txt"
    model = tarn.load_text(model_text([
        component("Step", 104, outputs=["y"], special='A="0" B="1" T="0"'),
        component("Lib", 0, inputs=[("u", 0), ("crash", 0)], outputs=["y"],
                  dll_path=CRASH_BLOCK, function_name="crash_when_asked"),
        component("File", 301, inputs=[("u", 0)],
                  special=f'file_name="{result}" with_title="false" with_time="false"'),
    ], [("Step.y", "Lib.u"), ("Lib.y", "File.u")], end=0.02))
    model.save(tmp_path / "model" / "m.msm")
    run = tarn.load(tmp_path / "model" / "m.msm").run(cwd=tmp_path / "model")
    assert (run.ok, run.messages) == (True, [])
    assert result.read_bytes().count(b"1.000000") == 3


# Runs a model whose result file grows past a small file size limit, and a sweep of long
# records, whose arrays cannot go through files in memory then.
LIMITED_HOST = """
import json, resource, signal, sys
import tarn
signal.signal(signal.SIGXFSZ, signal.SIG_IGN if sys.argv[1] == "ignore" else signal.SIG_DFL)
resource.setrlimit(resource.RLIMIT_FSIZE, (4096, resource.RLIM_INFINITY))
model = tarn.load(sys.argv[2])
run = model.run(cwd=sys.argv[3])
print(json.dumps([run.ok, run.messages]), flush=True)
for record in tarn.sweep(sys.argv[4], {"Lag.tau": [0.2, 0.4]}, workers=2):
    print(record["params"]["Lag.tau"], record["ok"], len(record["monitors"]["Curves"]["Lag.y"]),
          float(record["monitors"]["Curves"]["Lag.y"][-1]), flush=True)
"""


@pytest.mark.parametrize("disposition", ["ignore", "default"])
def test_a_write_past_the_file_size_limit(disposition, tmp_path, write_model):
    growing = write_model(model_text([
        component("Step", 104, outputs=["y"], special='A="0" B="1" T="0"'),
        component("File", 301, inputs=[("u", 0)],
                  special='file_name="result.txt" with_title="true" with_time="true"'),
    ], [("Step.y", "File.u")], end=10))
    long = tarn.load(LAG)
    long.settings.end = 100.0
    long.save(tmp_path / "long.msm")
    steps = long.run().steps
    out = tmp_path / "out"
    out.mkdir()
    host = subprocess.run([sys.executable, "-c", LIMITED_HOST, disposition, growing, out,
                           tmp_path / "long.msm"], capture_output=True, text=True, timeout=120)
    if disposition == "default":
        # The module leaves the host's signals as they are: a host that keeps SIGXFSZ's default
        # dies of it, as any program writing past its limit does.
        assert host.returncode == -signal.SIGXFSZ, host.stderr
        return
    assert host.returncode == 0, host.stderr
    lines = host.stdout.splitlines()
    ok, messages = json.loads(lines[0])
    assert not ok and messages[0].startswith("写入结果文件失败：") and "result.txt" in messages[0]
    records = sorted(line.split() for line in lines[1:])
    assert [r[:3] for r in records] == [["0.2", "True", str(steps)], ["0.4", "True", str(steps)]]
    for tau, *_, last in records:
        assert float(last) == pytest.approx(lag_values(float(tau), steps)[-1], rel=1e-12)
