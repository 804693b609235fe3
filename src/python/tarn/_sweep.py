"""Parameter sweeps: every variant of a model runs in a folder of its own, on a local pool of
worker processes or on a Dask cluster, and yields a plain record as it finishes."""

import collections
import collections.abc
import itertools
import mmap
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import uuid
import zlib
from multiprocessing.connection import Connection, wait

import numpy

import tarn

# Tasks a local worker holds at once: the one it runs and the next, so it never waits for the
# caller between variants.
_TASKS_PER_WORKER = 2
# Times a Dask variant whose result was lost with its worker is run again.
_LOST_RESULT_TRIES = 3
# Seconds between looks at a Dask variant whose result is being fetched.
_FETCH_PATIENCE = 1


def run_variant(text, params, outputs, app_dir=None, folder=None):
    """Runs one variant of the model whose file text is `text`, in a new temporary folder (inside
    `folder` when given): a plain record, with NumPy arrays for the requested monitors and no
    objects of the extension, so it travels as it is."""
    record = {"params": dict(params), "ok": False, "messages": [], "monitors": {}}
    try:
        model = tarn.load_text(text)
        for name, value in params.items():
            model.set(name, value)
    except (tarn.ModelError, tarn.ParameterError) as error:
        record["messages"] = [str(error)]
        return record
    # Variants that write the same result file must not meet.
    with tempfile.TemporaryDirectory(prefix="tarn-variant-", dir=folder) as cwd:
        run = model.run(cwd=cwd, app_dir=app_dir)
    record["ok"] = run.ok
    record["messages"] = run.messages
    record["monitors"] = {name: run.monitors[name] for name in outputs if name in run.monitors}
    return record


# Arrays of at least this size travel from a local worker as files in memory that the caller
# maps: copying every sample through the connection would make the caller, who receives every
# record, the bottleneck of the pool.
_MAPPED_ARRAY_BYTES = 1 << 16


class _MappedArray(collections.namedtuple("_MappedArray", "path dtype shape")):
    """An array a worker wrote to a file, for the caller to map and remove."""

    def load(self):
        try:
            with open(self.path, "rb") as file:
                size = os.fstat(file.fileno()).st_size
                if size == 0:
                    return numpy.empty(self.shape, self.dtype)
                # A private mapping: the caller may change the array, the file never.
                buffer = mmap.mmap(file.fileno(), size, access=mmap.ACCESS_COPY)
                return numpy.frombuffer(buffer, dtype=self.dtype).reshape(self.shape)
        finally:
            os.unlink(self.path)


def _array_folder():
    """A new folder for a worker's arrays, in memory where the system offers it."""
    shared = "/dev/shm"
    base = shared if os.path.isdir(shared) and os.access(shared, os.W_OK) else None
    return tempfile.mkdtemp(prefix="tarn-arrays-", dir=base)


def _map_arrays(record, folder):
    """In a worker: replaces the record's large arrays by files in `folder`."""
    for columns in record["monitors"].values():
        for key, array in columns.items():
            if array.nbytes < _MAPPED_ARRAY_BYTES:
                continue
            fd, path = tempfile.mkstemp(dir=folder, prefix="a-")
            try:
                with os.fdopen(fd, "wb") as file:
                    file.write(memoryview(array).cast("B"))
            except OSError:
                os.unlink(path)  # a full folder: the array goes through the connection
                continue
            columns[key] = _MappedArray(path, array.dtype.str, array.shape)


def _unmap_arrays(record):
    for columns in record["monitors"].values():
        for key, value in columns.items():
            if isinstance(value, _MappedArray):
                columns[key] = value.load()


def _run_packed_variant(packed, params, outputs):
    """run_variant for a Dask worker, from the compressed text. The variant's folder goes into
    the worker's own, which Dask clears when a worker that died is replaced."""
    try:
        from distributed import get_worker
        folder = get_worker().local_directory
    except (ImportError, ValueError, AttributeError):
        folder = None
    return run_variant(zlib.decompress(packed), params, outputs, folder=folder)


def _variants(params, grid):
    names = list(params)
    lists = [params[name] for name in names]
    combinations = itertools.product(*lists) if grid else zip(*lists)
    for index, values in enumerate(combinations):
        yield index, dict(zip(names, values))


def sweep(path, params, *, grid=True, client=None, outputs=("Curves",), workers=None):
    """Runs the model file at `path` once per variant of `params` (a dict from parameter name, as
    Model.set takes it, to a list of values): every combination, or with grid=False the lists
    zipped. Yields one record per run as runs finish, in no particular order: a dict with
    "index" (the variant's place in the sweep), "params", "ok", "messages" and "monitors" (the
    monitors named in `outputs`, as in Run.monitors).

    Without `client`, the runs go to a pool of `workers` processes (by default one per core this
    process may use); a worker that dies fails only its variant. With a dask.distributed Client,
    they go to its cluster, whose workers must be able to import tarn; a variant that keeps
    killing workers fails with Dask's reason.

    Bad arguments raise at once: ModelError for a file that cannot be read, ParameterError for a
    name the model does not have, ValueError for an empty sweep, lists of different lengths
    (grid=False), or an output that is not a monitor of the model. A value that does not fit
    fails its own variant."""
    path = os.fspath(path)
    model = tarn.load(path)
    with open(path, "rb") as file:
        text = file.read()
    if not isinstance(params, collections.abc.Mapping) or not params:
        raise ValueError("参数扫描为空：没有给出参数")
    lists = {}
    for name, values in params.items():
        problem = model._core.check_parameter(name)
        if problem:
            raise tarn.ParameterError(problem)
        if isinstance(values, (str, bytes)):
            raise ValueError(f"参数“{name}”的取值应为一列值，而不是一个文本")
        lists[name] = list(values)
        if not lists[name]:
            raise ValueError(f"参数扫描为空：参数“{name}”没有取值")
    lengths = {len(values) for values in lists.values()}
    if not grid and len(lengths) > 1:
        raise ValueError("grid=False 时各参数的取值个数应相同")
    outputs = list(outputs)
    monitors = model._core.monitor_names()
    for name in outputs:
        if name not in monitors:
            raise ValueError(f"模型中没有名为“{name}”的曲线观察器")
    count = 1
    for values in lists.values():
        count = count * len(values) if grid else len(values)
    variants = _variants(lists, grid)
    if client is not None:
        return _dask_records(client, text, variants, outputs)
    if workers is None:
        workers = len(os.sched_getaffinity(0))
    if workers < 1:
        raise ValueError("workers 至少为 1")
    return _local_records(text, variants, outputs, min(workers, count))


def _failed(index, params, message):
    return {"index": index, "params": dict(params), "ok": False, "messages": [message],
            "monitors": {}}


# The file in a local worker's scratch folder that names the variant it began last.
STARTED = "started"


class _Worker:
    """A worker process of the local pool, fed through a socket pair."""

    def __init__(self, setup):
        # Its folders are the caller's, so that they go when it dies, whatever it left in them.
        self.arrays = _array_folder()
        self.scratch = tempfile.mkdtemp(prefix="tarn-worker-")
        setup = setup + (self.scratch, self.arrays)
        ours, theirs = socket.socketpair()
        package_parent = os.path.dirname(os.path.dirname(os.path.abspath(tarn.__file__)))
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(
            p for p in (package_parent, env.get("PYTHONPATH")) if p)
        try:
            with theirs:
                # A session of its own: Ctrl+C reaches the caller, who ends the pool.
                self.process = subprocess.Popen(
                    [sys.executable, "-m", "tarn._worker", str(theirs.fileno())],
                    pass_fds=(theirs.fileno(),), env=env, stdin=subprocess.DEVNULL,
                    start_new_session=True)
        except BaseException:
            ours.close()
            self.remove_folders()
            raise
        self.connection = Connection(ours.detach())
        self.tasks = collections.deque()
        self.finished_any = False
        self.send(setup)

    def send(self, message):
        try:
            self.connection.send(message)
            return True
        except OSError:
            return False  # it died: the caller hears it when reading

    def began(self, index):
        """Whether the variant `index` is the one it began last."""
        try:
            with open(os.path.join(self.scratch, STARTED)) as started:
                return int(started.read() or -1) == index
        except (OSError, ValueError):
            return False

    def death(self):
        """Why the process ended, after it did."""
        self.connection.close()
        code = self.process.wait()
        self.remove_folders()
        if code < 0:
            try:
                name = signal.Signals(-code).name
            except ValueError:
                name = f"信号 {-code}"
            return f"运行此变体的工作进程意外终止（{name}）"
        return f"运行此变体的工作进程意外退出（退出码 {code}）"

    def close(self):
        self.connection.close()

    def remove_folders(self):
        shutil.rmtree(self.arrays, ignore_errors=True)
        shutil.rmtree(self.scratch, ignore_errors=True)


def _stop(pool):
    for worker in pool:
        worker.close()
    # Idle workers leave when their connection closes; busy ones are in a run.
    deadline = time.monotonic() + 1.0
    for worker in pool:
        try:
            worker.process.wait(max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            worker.process.kill()
            worker.process.wait()
        worker.remove_folders()


def _local_records(text, variants, outputs, size):
    setup = (text, outputs, None)
    requeued = collections.deque()  # tasks of a worker that died before it ran them

    def next_task():
        if requeued:
            return requeued.popleft()
        return next(variants, None)

    pool = []
    try:
        for _ in range(size):
            pool.append(_Worker(setup))
        while True:
            for worker in pool:
                while len(worker.tasks) < _TASKS_PER_WORKER:
                    task = next_task()
                    if task is None:
                        break
                    worker.tasks.append(task)
                    if not worker.send(task):
                        break
            busy = {worker.connection: worker for worker in pool if worker.tasks}
            if not busy:
                return
            for connection in wait(list(busy)):
                worker = busy[connection]
                try:
                    record = connection.recv()
                except (EOFError, OSError):
                    # The task it was running dies with it; those it had not begun go on. One
                    # that had run others and died before beginning the next (killed from
                    # outside) fails none; one that dies at once fails its first, so that a
                    # variant that cannot even be received is not sent for ever.
                    index, params = worker.tasks[0]
                    blamed = worker.began(index) or not worker.finished_any
                    if blamed:
                        worker.tasks.popleft()
                    requeued.extendleft(reversed(worker.tasks))
                    message = worker.death()
                    pool[pool.index(worker)] = _Worker(setup)
                    if blamed:
                        yield _failed(index, params, message)
                    continue
                worker.tasks.popleft()
                worker.finished_any = True
                _unmap_arrays(record)
                yield record
    finally:
        _stop(pool)


class _LostResult(Exception):
    def __str__(self):
        return "结果随工作进程丢失"


def _fetch(future):
    """The result of a finished future. A result lost with its worker sends the future back to
    "pending", and the fetch can then wait for ever: that is a lost result, to be run again."""
    while True:
        try:
            return future.result(timeout=_FETCH_PATIENCE)
        except TimeoutError:
            if future.status != "finished":
                raise _LostResult() from None


def _dask_records(client, text, variants, outputs):
    from distributed import as_completed

    # The workers get the model's text, not a path they may not have, compressed, with every
    # variant. Not as data of its own that the variants depend on: a variant that kills its
    # worker may take the last copy of it along, and the scheduler does not always recover.
    packed = zlib.compress(text)
    threads = sum(client.nthreads().values()) or 1
    window = max(2 * threads, 8)
    prefix = f"tarn-variant-{uuid.uuid4().hex[:8]}"
    running = {}
    completed = as_completed()

    def submit(task=None, tries=0):
        if task is None:
            task = next(variants, None)
            if task is None:
                return
        index, params = task
        key = f"{prefix}-{index}" + (f"-{tries}" if tries else "")
        future = client.submit(_run_packed_variant, packed, params, outputs, pure=False, key=key)
        running[future.key] = (task, future, tries)
        completed.add(future)

    try:
        for _ in range(window):
            submit()
        for future in completed:
            entry = running.pop(future.key)
            (index, params), _, tries = entry
            if future.status == "pending":
                # Its result was lost with a worker and Dask computes it again.
                running[future.key] = entry
                completed.add(future)
                continue
            if future.status == "error":
                error = future.exception()
                if type(error).__name__ == "KilledWorker" and tries == 0:
                    # It may only have been on a worker that another variant killed: once more.
                    future.release()
                    submit((index, params), 1)
                    continue
                record = _failed(index, params, f"{type(error).__name__}: {error}")
            else:
                try:
                    record = _fetch(future)
                    record["index"] = index
                except Exception as error:  # noqa: BLE001 - what Dask raises varies
                    # The worker holding the result left before it was fetched: run it again.
                    if tries < _LOST_RESULT_TRIES:
                        future.release()
                        submit((index, params), tries + 1)
                        continue
                    record = _failed(index, params, f"{type(error).__name__}: {error}")
            future.release()
            submit()
            yield record
    finally:
        # A sweep left early takes its unfinished runs with it.
        if running:
            client.cancel([future for _, future, _ in running.values()])
