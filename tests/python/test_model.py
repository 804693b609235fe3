import os
import subprocess
import threading
import time

import numpy as np
import pytest

import tarn
from conftest import LAG, TARN_RUN, component, lag_values, model_text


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
    # The time adds up to a little above 1 after 100 steps.
    assert run.ok and run.steps == 100 and run.messages == []
    y = run.monitors["Curves"]["Lag.y"]
    np.testing.assert_array_equal(y[:50], np.zeros(50))
    np.testing.assert_allclose(y[50:], lag_values(0.25, 50), rtol=1e-12)


def test_tarn_run_set_writes_what_model_set_writes(tmp_path):
    by_cli = tmp_path / "cli.msm"
    subprocess.run([TARN_RUN, "--no-run", "--set", "Lag.tau=0.25", "--set=Step.T=2",
                    "--save-as", str(by_cli), LAG], check=True)
    model = tarn.load(LAG)
    model.set("Lag.tau", 0.25)
    model.set("Step.T", 2)
    assert tarn.load(by_cli).text() == model.text()


def test_monitor_keys_follow_sources_names_and_repeats(write_model):
    path = write_model(model_text([
        component("Step", 104, outputs=["y"], special='A="0" B="1" T="0"'),
        component("Mon", 302, inputs=[("a", 0), ("b", 0), ("z", 2.5), ("time", 0)]),
    ], [("Step.y", "Mon.a"), ("Step.y", "Mon.b")], end=0.05))
    run = tarn.load(path).run(check=True)
    mon = run.monitors["Mon"]
    assert list(mon) == ["time", "Step.y", "Step.y#2", "z", "time#2"]
    assert all(a.dtype == np.float64 and a.shape == (6,) for a in mon.values())
    np.testing.assert_array_equal(mon["z"], np.full(6, 2.5))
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
    (lambda: tarn.load(LAG).set("Lag.tauu", 1), tarn.ParameterError, "组件“Lag”没有这个输入或设定"),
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
    before = model.text()
    for name, value in [("Lag.tau", "x"), ("Nope.tau", 1.0)]:
        with pytest.raises(tarn.ParameterError):
            model.set(name, value)
    assert model.text() == before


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
    assert model.text() == sorted_path.read_bytes()
