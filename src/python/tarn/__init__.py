"""tarn from Python: load, change, save and run block-diagram models, and sweep their parameters.

    model = tarn.load("lag.msm")
    model.set("Lag.tau", 0.5)
    run = model.run(check=True)
    run.monitors["Curves"]["time"], run.monitors["Curves"]["Lag.y"]

    for record in tarn.sweep("lag.msm", {"Lag.tau": [0.1, 0.2, 0.5]}):
        print(record["params"], record["ok"])
"""

import os
from dataclasses import dataclass, field
from typing import Dict, List, NamedTuple, Tuple, Union

from . import _paths
from ._tarn import ModelCore as _ModelCore
from ._tarn import ModelError, ParameterError
from ._tarn import kinds as _kinds

__all__ = [
    "Block",
    "Finding",
    "Input",
    "Kind",
    "KindSetting",
    "Model",
    "ModelError",
    "ParameterError",
    "Run",
    "RunError",
    "Port",
    "Ports",
    "Settings",
    "app_dir",
    "kinds",
    "load",
    "load_text",
    "sweep",
]


def app_dir() -> str:
    """The folder whose "components" folder holds the block libraries: $TARN_APP_DIR, or the
    folder of the tarn executables this package was built or installed with."""
    return os.environ.get("TARN_APP_DIR") or _paths.APP_DIR


_default_app_dir = app_dir


def _shown(path: bytes) -> str:
    """A path as a message names it: bytes that are not UTF-8 as \\xNN, a NUL as \\x00."""
    return path.decode("utf-8", "backslashreplace").replace("\0", "\\x00")


def _path_bytes(path) -> bytes:
    """A path (str, bytes or os.PathLike) as the system takes it; ValueError for a NUL, which
    would cut it short."""
    path = os.fsencode(path)
    if b"\0" in path:
        raise ValueError(f"路径中含有空字符：{_shown(path)}")
    return path


class Input(NamedTuple):
    name: str
    default: float
    source: str  # "Block.output" of the line feeding it; "" when unconnected


class Port(NamedTuple):
    """An input of a new block: its name and the value it reads while no line feeds it."""

    name: str
    default: float


class Ports(NamedTuple):
    """How many inputs or outputs a block of a kind may have, and those a new block gets: Port
    for an input, the name for an output."""

    min: int
    max: int
    ports: Tuple[Union[Port, str], ...]


class KindSetting(NamedTuple):
    """A setting of a kind, named as the model file names it. `type` is "number", "integer",
    "flag", "choice", "number list", "matrix", "text" or "path"; `default` is the value
    Model.set() takes and Block.settings gives (int for an integer, a tuple of floats for a
    number list, a tuple of such rows for a matrix); `minimum` and `maximum` bound a number and
    each entry of a list or matrix (infinite when there is no limit); `choices` are the ids a
    choice may take. `label` and `help` are the dialog's Chinese texts."""

    name: str
    type: str
    default: Union[float, int, bool, str, Tuple[float, ...], Tuple[Tuple[float, ...], ...]]
    label: str
    minimum: float
    maximum: float
    unit: str
    help: str
    choices: Tuple[str, ...]


@dataclass(frozen=True)
class Kind:
    """A built-in block kind: `code` is the type code the model file saves, `id` its stable
    English name; `block_name` is the base of a new block's name; `equation` says in one
    sentence what the block computes. `continuous_states` and `discrete_states` count the
    states a block of the kind keeps; without `direct_feedthrough` its inputs reach its outputs
    only through them, so it breaks a loop under a solver."""

    id: str
    code: int
    caption: str
    group: str
    block_name: str
    inputs: Ports
    outputs: Ports
    settings: Tuple[KindSetting, ...]
    equation: str
    continuous_states: int
    discrete_states: int
    direct_feedthrough: bool


def _ports(info, port) -> Ports:
    return Ports(info["min"], info["max"], tuple(port(p) for p in info["ports"]))


def _kind(info) -> Kind:
    settings = tuple(KindSetting(**dict(s, choices=tuple(s["choices"]))) for s in info["settings"])
    return Kind(**dict(info, inputs=_ports(info["inputs"], lambda p: Port(*p)),
                       outputs=_ports(info["outputs"], str), settings=settings))


_KINDS = tuple(_kind(info) for info in _kinds())


def kinds() -> List[Kind]:
    """Every built-in block kind, in the palette's order."""
    return list(_KINDS)


@dataclass(frozen=True)
class Block:
    """A block as the model holds it when asked (a copy: changing it changes nothing)."""

    name: str
    kind: int  # the type code the model file saves
    rect: Tuple[int, int, int, int]  # left, top, right, bottom
    inputs: List[Input]
    outputs: List[str]
    # The kind's own, named as the file names them; values as KindSetting.default has them. For
    # a block of a user library: its parameters as the file gives them, every value a str.
    settings: Dict[str, Union[float, int, bool, str, Tuple[float, ...],
                              Tuple[Tuple[float, ...], ...]]]
    dll_path: str = ""
    function_name: str = ""
    comment: str = ""


@dataclass
class Run:
    """What a run did. `monitors` maps each monitor block's name to a dict of NumPy arrays:
    "time" first, then one per input in the block's order, keyed by the input's source (its name
    when it has none; a repeated key gets "#2", "#3", ...)."""

    ok: bool
    outcome: str  # "complete", "init_failed", "run_failed" or "finish_failed"
    steps: int
    messages: List[str] = field(default_factory=list)
    monitors: Dict[str, Dict[str, object]] = field(default_factory=dict)  # NumPy arrays
    # What the solver did, as tarn-run --stats tells it: "solver" (its name), "accepted" and
    # "rejected" (steps), "min_step" (the smallest step taken, 0 before any) and
    # "rhs_evaluations" (how often the right-hand side was computed).
    stats: Dict[str, Union[str, int, float]] = field(default_factory=dict)


class Finding(NamedTuple):
    """One finding of Model.check(): its kind ("delay", "loop", "state", "error" or "note"),
    the names of the blocks it concerns (the reader first), and its text."""

    kind: str
    blocks: List[str]
    text: str


class RunError(Exception):
    """A run that failed, raised by Model.run(check=True); the run is in `run`."""

    def __init__(self, run: Run):
        super().__init__("\n".join(run.messages) if run.messages else run.outcome)
        self.run = run


class Settings:
    """The model's run settings, read and written in place: the start, end and step times, and
    the solver ("list", "euler", "rk4", "dopri45" or "bdf"), its tolerances rtol and atol (for
    "dopri45" and "bdf") and its largest step max_step (None: no limit), as the model file's
    sim_parameters element and tarn-run's --solver, --rtol, --atol and --max-step name them. A
    solver setting assigned is saved with the model; an unknown solver, or a tolerance or step
    that is not a positive finite number, raises ValueError naming it."""

    def __init__(self, core):
        self._core = core

    def _replace(self, index, value):
        values = list(self._core.get_settings()[:3])
        values[index] = float(value)
        self._core.set_settings(*values)

    def _solver_setting(index, name):
        return property(lambda self: self._core.get_settings()[index],
                        lambda self, v: self._core.set_solver_setting(name, v))

    start = property(lambda self: self._core.get_settings()[0],
                     lambda self, v: self._replace(0, v))
    end = property(lambda self: self._core.get_settings()[1],
                   lambda self, v: self._replace(1, v))
    step = property(lambda self: self._core.get_settings()[2],
                    lambda self, v: self._replace(2, v))
    solver = _solver_setting(3, "solver")
    rtol = _solver_setting(4, "rtol")
    atol = _solver_setting(5, "atol")
    max_step = _solver_setting(6, "max_step")
    del _solver_setting

    def __repr__(self):
        start, end, step, solver, rtol, atol, max_step = self._core.get_settings()
        return (f"Settings(start={start!r}, end={end!r}, step={step!r}, solver={solver!r}, "
                f"rtol={rtol!r}, atol={atol!r}, max_step={max_step!r})")


class Model:
    """A model loaded by load() or load_text(). Runs of separate models may go on in threads at
    the same time; calls on one model take turns."""

    def __init__(self, core):
        self._core = core

    @property
    def settings(self) -> Settings:
        return Settings(self._core)

    @property
    def blocks(self) -> Dict[str, Block]:
        """Every block by name, in model order."""
        blocks = {}
        for info in self._core.blocks():
            info["inputs"] = [Input(*i) for i in info["inputs"]]
            blocks[info["name"]] = Block(**info)
        return blocks

    @property
    def messages(self) -> List[str]:
        """What loading showed without refusing the file (a variable a block left out)."""
        return list(self._core.load_messages)

    def set(self, name: str, value) -> None:
        """Sets "Block.input" (the input's default value) or "Block.setting" (the kind's own
        setting, named as the model file names it), as the property dialogs do; the same names
        as tarn-run --set. A number (float or int) for an input, a number or an integer, a bool
        for a flag, a str for a choice, a text or a path, a list, tuple or NumPy array of numbers
        for a number list, a list or tuple of such rows or a two-dimensional NumPy array for a
        matrix; a str is also read as tarn-run --set reads it. For a block of a user library,
        "Block.param" sets (or adds) its parameter param to a str or a number, kept as text; the
        run refuses a parameter its library does not declare. Raises ParameterError for an
        unknown name, a value of another type or one beyond the setting's limits. A setting that
        decides a block's ports (a state-space block's matrices) adds or removes ports at the
        end, with their lines; a data file block's path reads the file (relative to the model
        file's folder, or the current folder for a model from load_text) and its outputs take
        the header's names, or ParameterError says what is wrong with the file."""
        self._core.set(name, value)

    def save(self, path) -> None:
        """Writes the model file, replacing an existing one whole or not at all (OSError)."""
        self._core.save(_path_bytes(path))

    def text(self) -> bytes:
        """The model file's text, as save() would write it."""
        return self._core.text()

    def check(self) -> List[Finding]:
        """The model check, as tarn-run --check prints it: the one-step delays that the block
        order causes, loops and states, lines that do nothing or read a missing block; under a
        solver other than "list", each algebraic loop as an error instead of the delays."""
        return [Finding(kind, list(blocks), text) for kind, blocks, text in self._core.check()]

    def sort(self) -> bool:
        """Puts the blocks in signal-flow order, as tarn-run --sort does, so that no delay is
        left that the order alone causes; loops keep theirs. Whether the order changed."""
        return self._core.sort()

    def run(self, cwd=None, check: bool = False, app_dir=None) -> Run:
        """Runs the model as the desktop application's run command does. Result files are
        written where the model says, relative to `cwd` (default: the current folder), which
        is never changed. With `check`, a failed run raises RunError."""
        base = b""
        if cwd is not None:
            base = os.path.abspath(_path_bytes(cwd))
            if not os.path.isdir(base):
                raise NotADirectoryError(f"不是文件夹：{_shown(base)}")
        folder = _path_bytes(app_dir if app_dir is not None else _default_app_dir())
        outcome, steps, messages, monitors, stats = self._core.run(base, folder)
        result = Run(outcome == "complete", outcome, steps, messages, monitors, stats)
        if check and not result.ok:
            raise RunError(result)
        return result


def load(path) -> Model:
    """Reads a model file; ModelError (the reason as its text) when it cannot be read."""
    return Model(_ModelCore.load_file(_path_bytes(path)))


def load_text(text: Union[bytes, str]) -> Model:
    """Reads a model from the text of a model file (bytes as the file holds them, or a bytes-like
    object such as a bytearray)."""
    if isinstance(text, str):
        text = text.encode("utf-8")
    try:
        text = memoryview(text).tobytes()
    except TypeError:
        raise TypeError(f"模型文本应为 str 或 bytes，而不是 {type(text).__name__}") from None
    return Model(_ModelCore.load_text(text))


from ._sweep import sweep  # noqa: E402
