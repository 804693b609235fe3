"""Parameter sweeps: every variant of a model runs in a folder of its own, on a local pool of
worker processes or on a Dask cluster, and yields a plain record as it finishes."""

import collections
import collections.abc
import itertools
import math
import mmap
import os
import pickle
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import uuid
import zlib
from multiprocessing.connection import Connection, wait

import numpy

import tarn

# Tasks a local worker holds at once: the one it runs and the next, so it never waits for the
# caller between variants.
_TASKS_PER_WORKER = 2
# Seconds between looks at a Dask variant whose result is being fetched.
_FETCH_PATIENCE = 1


# The names a sweep takes for the model's run settings, beside the blocks' parameters: each the
# attribute of Model.settings after "settings.".
_RUN_SETTINGS = {"settings." + name: name
                for name in ("start", "end", "step", "solver", "rtol", "atol", "max_step")}


# The most the data files of one sweep may hold together: each task carries them.
DATA_LIMIT = 64 << 20
# Where a variant's folder holds the data files shipped with it.
_DATA_FOLDER = "tarn-data"


class DataFiles(collections.namedtuple("DataFiles", "files paths values")):
    """The data files a sweep ships with its tasks: `files` maps a name in the variant's folder
    to the file's bytes, `paths` each data block's "Block.path" the sweep does not vary to the
    name of its file there, and `values` each varied "Block.path" to a map from the values
    given to their files' names."""


def _data_files(path, model, lists):
    """The DataFiles of the model file at `path` and the sweep's lists, read now, relative
    names in the model's folder, each file once; None when the model reads none. ModelError
    for a file of the model that cannot be read, ValueError beyond DATA_LIMIT. A varied value
    naming a file that cannot be read is shipped as it is, and fails its own variant."""
    folder = os.path.dirname(os.path.abspath(path))
    code = next(kind.code for kind in tarn.kinds() if kind.id == "DataFile")
    files, names, paths, values = {}, {}, {}, {}
    size = 0

    def ship(block, given):
        nonlocal size
        where = os.path.join(folder, os.fsdecode(given))
        real = os.path.realpath(where)
        if real not in names:
            with open(where, "rb") as file:
                content = file.read()
            size += len(content)
            if size > DATA_LIMIT:
                raise ValueError(f"参数扫描随任务发送的数据文件超过了 {DATA_LIMIT >> 20} MiB 的上限"
                                 f"（读到模块{block}的数据文件“{given}”时）")
            names[real] = f"{_DATA_FOLDER}/{len(names) + 1}/{os.path.basename(where)}"
            files[names[real]] = content
        return names[real]

    for block in model.blocks.values():
        name = f"{block.name}.path"
        if block.kind != code:
            continue
        if name not in lists:
            if block.settings["path"]:
                try:
                    paths[name] = ship(block.name, block.settings["path"])
                except OSError as error:
                    raise tarn.ModelError(f"无法读取模块{block.name}的数据文件"
                                          f"“{block.settings['path']}”：{error.strerror}") from None
            continue
        values[name] = {}
        for value in lists[name]:
            if isinstance(value, (str, bytes, os.PathLike)) and os.fspath(value):
                try:
                    values[name][value] = ship(block.name, value)
                except (OSError, TypeError):
                    pass
    return DataFiles(files, paths, values) if files else None


def run_variant(text, params, outputs, app_dir=None, folder=None, data=None):
    """Runs one variant of the model whose file text is `text`, in a new temporary folder (inside
    `folder` when given) that holds the DataFiles `data`: a plain record, with NumPy arrays for
    the requested monitors and no objects of the extension, so it travels as it is."""
    record = {"params": dict(params), "ok": False, "messages": [], "monitors": {}}
    # Variants that write the same result file must not meet.
    with tempfile.TemporaryDirectory(prefix="tarn-variant-", dir=folder) as cwd:
        try:
            model = tarn.load_text(text)
            if data is not None:
                for name, content in data.files.items():
                    os.makedirs(os.path.dirname(os.path.join(cwd, name)), exist_ok=True)
                    with open(os.path.join(cwd, name), "wb") as file:
                        file.write(content)
                for name, shipped in data.paths.items():
                    model.set(name, os.path.join(cwd, shipped))
            for name, value in params.items():
                if name in _RUN_SETTINGS:
                    setattr(model.settings, _RUN_SETTINGS[name], value)
                    continue
                shipped = data.values.get(name, {}) if data is not None else {}
                if isinstance(value, collections.abc.Hashable) and value in shipped:
                    value = os.path.join(cwd, shipped[value])
                model.set(name, value)
        # ParameterError is a ValueError, as is a run setting's refusal; float() of a time
        # setting may also raise TypeError.
        except (tarn.ModelError, ValueError, TypeError) as error:
            record["messages"] = [str(error)]
            return record
        run = model.run(cwd=cwd, app_dir=app_dir)
    record["ok"] = run.ok
    record["messages"] = run.messages
    record["monitors"] = {name: run.monitors[name] for name in outputs if name in run.monitors}
    return record


# Arrays of at least this size travel from a local worker in a file in memory that the caller
# maps: copying every sample through the connection would make the caller, who receives every
# record, the bottleneck of the pool. The file has no name, so it goes with the last process
# holding it, however the caller and the worker end.
_MAPPED_ARRAY_BYTES = 1 << 16
_MAPPED_ARRAY_ALIGNMENT = 64


class _MappedArray(collections.namedtuple("_MappedArray", "offset dtype shape")):
    """An array a worker wrote to the file in memory that follows its record."""


def _map_arrays(record):
    """In a worker: moves the record's large arrays into one new file in memory and gives its
    descriptor, or None when they stay in the record."""
    large = [(columns, key) for columns in record["monitors"].values()
             for key, array in columns.items() if array.nbytes >= _MAPPED_ARRAY_BYTES]
    if not large:
        return None
    try:
        fd = os.memfd_create("tarn-arrays", os.MFD_CLOEXEC)
    except (AttributeError, OSError):
        return None  # no such files here: the arrays go through the connection
    offsets = []
    try:
        with open(fd, "wb", closefd=False) as file:
            for columns, key in large:
                file.write(bytes(-file.tell() % _MAPPED_ARRAY_ALIGNMENT))
                offsets.append(file.tell())
                file.write(memoryview(columns[key]).cast("B"))
    except OSError:
        # Memory full (ENOSPC) or past the process's file size limit (EFBIG): the arrays go
        # through the connection.
        os.close(fd)
        return None
    for (columns, key), offset in zip(large, offsets):
        array = columns[key]
        columns[key] = _MappedArray(offset, array.dtype.str, array.shape)
    return fd


def _has_mapped_arrays(record):
    return any(isinstance(value, _MappedArray)
               for columns in record["monitors"].values() for value in columns.values())


def _unmap_arrays(record, fd):
    """In the caller: the record's mapped arrays from the worker's file in memory."""
    try:
        # A private mapping: the caller may change the arrays, the file never.
        buffer = mmap.mmap(fd, os.fstat(fd).st_size, access=mmap.ACCESS_COPY)
    finally:
        os.close(fd)
    for columns in record["monitors"].values():
        for key, value in columns.items():
            if isinstance(value, _MappedArray):
                count = math.prod(value.shape)
                columns[key] = numpy.frombuffer(buffer, value.dtype, count,
                                                value.offset).reshape(value.shape)


# A Dask worker process runs one variant at a time, whatever its threads, so that its death is
# blamed on that variant alone.
_process_lock = threading.Lock()
# Two threads asking at once would each make a client of the worker's.
_client_lock = threading.Lock()


def _dask_verdict(killed, died):
    """Why a Dask variant fails after its workers died: `killed` times while it ran, `died` times
    before it began. None to run it (again) on a fresh worker."""
    if killed >= 2:
        return "运行此变体的工作进程两次意外终止"
    if killed + died >= 4:  # a first run and three more
        return f"分到此变体的工作进程每次都意外终止（{killed + died} 次）"
    return None


# What a sweep keeps on the scheduler, under its own name: for each task, the tries that reached
# a worker process, as [address, stage] (0 waiting there, 1 running the variant, 2 done); for
# each worker process, the task whose variant it runs, or None. Both outlive the worker.
_WAITING, _RUNNING, _DONE = 0, 1, 2


def _tries(client, sweep, key):
    # The scheduler may give lists back as tuples.
    return [list(entry) for entry in client.get_metadata([sweep, "tries", key], [])]


def _dask_deaths(client, sweep, tries, last_worker=None):
    """(killed, died) of a task's earlier `tries`, what they left on the scheduler (_tries). A
    task tried again lost every earlier try to a worker's death: one that began and did not end
    died running the variant; one that waited died with its worker, which counts against the
    variant only when no variant was running there, for then that one is to blame. A task that
    Dask gave up on a worker it had not reached, `last_worker`, died queued there. One that ended
    lost only its result, which Dask, too, computes again without counting it against the
    task."""
    if last_worker is not None and all(stage == _DONE for _, stage in tries):
        tries = [*tries, [last_worker, _WAITING]]
    running = client.get_metadata([sweep, "running"], {}) if tries else {}
    killed = sum(stage == _RUNNING for _, stage in tries)
    died = sum(stage == _WAITING and running.get(address) is None for address, stage in tries)
    return killed, died


def _last_worker(error):
    """The address of the worker a KilledWorker names, or "" (a worker nobody ran on)."""
    worker = error.args[1] if len(error.args) > 1 else None
    address = getattr(worker, "address", worker)
    return address if isinstance(address, str) else ""


def _run_packed_variant(sweep, key, packed, params, outputs, killed, died, alone,
                        packed_data=None):
    """run_variant for the Dask task `key` of the sweep named `sweep`, from the compressed text,
    after `killed` and `died` worker deaths of the variant's earlier tasks. Dask tries a task
    again on its own when its worker dies, so the task itself notes its tries on the scheduler,
    where they outlive the worker, and fails once the variant's deaths say so. A variant that has
    killed a worker runs again only `alone`, once the others are done; until then its task gives
    (killed, died)."""
    from distributed import get_client, get_worker

    with _client_lock:
        client = get_client()
    tries = _tries(client, sweep, key)
    more_killed, more_died = _dask_deaths(client, sweep, tries)
    killed, died = killed + more_killed, died + more_died
    verdict = _dask_verdict(killed, died)
    if verdict:
        return _failed(None, params, verdict)
    if killed and not alone:
        return killed, died
    worker = get_worker()
    here = [worker.address, _RUNNING]
    tries.append(here)
    if not _process_lock.acquire(blocking=False):
        # Should its worker die while it waits, the variant running there is to blame.
        here[1] = _WAITING
        client.set_metadata([sweep, "tries", key], tries)
        _process_lock.acquire()
        here[1] = _RUNNING
    try:
        client.set_metadata([sweep, "tries", key], tries)
        client.set_metadata([sweep, "running", worker.address], key)
        try:
            # The variant's folder goes into the worker's own, which Dask clears when a worker
            # that died is replaced.
            data = pickle.loads(zlib.decompress(packed_data)) if packed_data is not None else None
            record = run_variant(zlib.decompress(packed), params, outputs,
                                 folder=worker.local_directory, data=data)
            here[1] = _DONE
            client.set_metadata([sweep, "tries", key], tries)
        finally:
            client.set_metadata([sweep, "running", worker.address], None)
    finally:
        _process_lock.release()
    return record


def _variants(params, grid):
    names = list(params)
    lists = [params[name] for name in names]
    combinations = itertools.product(*lists) if grid else zip(*lists)
    for index, values in enumerate(combinations):
        yield index, dict(zip(names, values))


def sweep(path, params, *, grid=True, client=None, outputs=("Curves",), workers=None):
    """Runs the model file at `path` once per variant of `params` (a dict from parameter name, as
    Model.set takes it, to a list of values): every combination, or with grid=False the lists
    zipped. The names "settings.start", "settings.end", "settings.step", "settings.solver",
    "settings.rtol", "settings.atol" and "settings.max_step" vary the run's settings, as
    Model.settings names them (before a block named "settings"). Yields one record per run as
    runs finish, in no particular order: a dict with "index" (the variant's place in the sweep),
    "params", "ok", "messages" and "monitors" (the monitors named in `outputs`, as in
    Run.monitors).

    Without `client`, the runs go to a pool of `workers` processes (by default one per core this
    process may use); a worker that dies fails only its variant. With a dask.distributed Client,
    they go to its cluster, whose workers must be able to import tarn; a variant fails once it has
    killed two workers, or when the worker it was given died four times before it ran to its end
    with no other variant running there to blame.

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
        problem = None if name in _RUN_SETTINGS else model._core.check_parameter(name)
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
    outputs = [outputs] if isinstance(outputs, str) else list(outputs)
    monitors = model._core.monitor_names()
    for name in outputs:
        if name not in monitors:
            raise ValueError(f"模型中没有名为“{name}”的曲线观察器")
    count = 1
    for values in lists.values():
        count = count * len(values) if grid else len(values)
    # Read now, so that every variant, on whichever machine, reads the same data.
    data = _data_files(path, model, lists)
    variants = _variants(lists, grid)
    if client is not None:
        return _dask_records(client, text, variants, outputs, data)
    if workers is None:
        workers = len(os.sched_getaffinity(0))
    if workers < 1:
        raise ValueError("workers 至少为 1")
    return _local_records(text, variants, outputs, min(workers, count), data)


def _failed(index, params, message):
    return {"index": index, "params": dict(params), "ok": False, "messages": [message],
            "monitors": {}}


# The file in a local worker's folder that names the variant it began last.
STARTED = "started"
# A local worker's folder, in the temporary folder: the prefix, then the worker's pid and "-".
_WORKER_FOLDER = "tarn-worker-"


def _worker_folders(folder, pid=None):
    """(pid, path) of the workers' folders in `folder` that are this user's (of worker `pid`)."""
    try:
        entries = list(os.scandir(folder))
    except OSError:
        return
    for entry in entries:
        owner, dash, _ = entry.name[len(_WORKER_FOLDER):].partition("-")
        if not (entry.name.startswith(_WORKER_FOLDER) and dash and owner.isdigit()):
            continue
        if pid is not None and int(owner) != pid:
            continue
        try:
            if (entry.is_dir(follow_symlinks=False)
                    and entry.stat(follow_symlinks=False).st_uid == os.getuid()):
                yield int(owner), entry.path
        except OSError:
            continue


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def _remove_leftovers(folder):
    """Removes the folders of local workers that are gone: a worker removes its own when its
    caller ends, and the caller when the worker does, unless both were killed at once."""
    for pid, path in _worker_folders(folder):
        if not _alive(pid):
            shutil.rmtree(path, ignore_errors=True)


class _Worker:
    """A worker process of the local pool, fed through a socket pair."""

    def __init__(self, setup):
        self.folder = setup[-1]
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
            raise
        # Tells when the process has ended without reaping it: its pid, which names its folder,
        # stays its own until the folder is gone.
        self.ended = os.pidfd_open(self.process.pid)
        # The records come through the connection, the descriptors of their arrays beside.
        self.socket = ours
        self.connection = Connection(os.dup(ours.fileno()))
        self.tasks = collections.deque()
        self.finished_any = False
        self.send(setup)

    def send(self, message):
        try:
            self.connection.send(message)
            return True
        except OSError:
            return False  # it died: the caller hears it when reading

    def receive(self):
        """The next record; EOFError or OSError when the process died."""
        record = self.connection.recv()
        if _has_mapped_arrays(record):
            tag, fds, _, _ = socket.recv_fds(self.socket, 1, 1)
            if not tag:
                raise EOFError
            if not fds:  # the caller has no descriptor left for it
                return _failed(record["index"], record["params"],
                               "无法接收结果数组：打开的文件过多")
            _unmap_arrays(record, fds[0])
        return record

    def began(self, index):
        """Whether the variant `index` is the one it began last, after it ended."""
        for _, path in _worker_folders(self.folder, self.process.pid):
            try:
                with open(os.path.join(path, STARTED)) as started:
                    return int(started.read() or -1) == index
            except (OSError, ValueError):
                pass
        return False

    def death(self, index):
        """After its connection closed: whether it had begun the variant `index`, and why it
        ended."""
        self.close()
        wait([self.ended])
        began = self.began(index)
        code = self.reap()
        if code < 0:
            try:
                name = signal.Signals(-code).name
            except ValueError:
                name = f"信号 {-code}"
            return began, f"运行此变体的工作进程意外终止（{name}）"
        return began, f"运行此变体的工作进程意外退出（退出码 {code}）"

    def close(self):
        self.connection.close()
        self.socket.close()

    def reap(self):
        """Waits for the process to end, removes what it left and reaps it: its exit status."""
        self.close()
        wait([self.ended])
        for _, path in _worker_folders(self.folder, self.process.pid):
            shutil.rmtree(path, ignore_errors=True)
        os.close(self.ended)
        return self.process.wait()


def _stop(pool):
    # A worker removes its folder and leaves when its connection closes, even during a run.
    for worker in pool:
        worker.close()
    deadline = time.monotonic() + 1.0
    for worker in pool:
        if not wait([worker.ended], max(0.0, deadline - time.monotonic())):
            worker.process.kill()
        worker.reap()


def _local_records(text, variants, outputs, size, data):
    folder = tempfile.gettempdir()
    _remove_leftovers(folder)
    setup = (text, outputs, None, data, folder)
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
                    record = worker.receive()
                except (EOFError, OSError):
                    # The task it was running dies with it; those it had not begun go on. One
                    # that had run others and died before beginning the next (killed from
                    # outside) fails none; one that dies at once fails its first, so that a
                    # variant that cannot even be received is not sent for ever.
                    index, params = worker.tasks[0]
                    began, message = worker.death(index)
                    blamed = began or not worker.finished_any
                    if blamed:
                        worker.tasks.popleft()
                    requeued.extendleft(reversed(worker.tasks))
                    pool[pool.index(worker)] = _Worker(setup)
                    if blamed:
                        yield _failed(index, params, message)
                    continue
                worker.tasks.popleft()
                worker.finished_any = True
                yield record
    finally:
        _stop(pool)


class _LostResult(Exception):
    def __str__(self):
        return "结果随工作进程丢失"


def _fetch(future):
    """The result of a finished future, or its error raised. A result lost with its worker sends
    the future back to "pending", and the fetch can then wait for ever: that is a lost result, to
    be run again."""
    while True:
        try:
            return future.result(timeout=_FETCH_PATIENCE)
        except TimeoutError:
            if future.status != "finished":
                raise _LostResult() from None


def _dask_records(client, text, variants, outputs, data):
    from distributed import as_completed

    # The workers get the model's text and its data files, not paths they may not have,
    # compressed, with every variant. Not as data of its own that the variants depend on: a
    # variant that kills its worker may take the last copy of it along, and the scheduler does
    # not always recover.
    packed = zlib.compress(text)
    packed_data = zlib.compress(pickle.dumps(data)) if data is not None else None
    threads = sum(client.nthreads().values()) or 1
    window = max(2 * threads, 8)
    prefix = f"tarn-variant-{uuid.uuid4().hex[:8]}"
    tries = itertools.count()
    running = {}
    completed = as_completed()
    suspects = collections.deque()  # variants that killed a worker, to run once the rest is done

    def submit(task=None, killed=0, died=0, alone=False):
        """Submits a task for the variant, or for the next one if any."""
        if task is None:
            task = next(variants, None)
            if task is None:
                return
        index, params = task
        key = f"{prefix}-{index}-{next(tries)}"
        # The sweep, not Dask, decides when a variant whose workers died has failed: Dask's own
        # retries are for exceptions, which a variant does not raise.
        future = client.submit(_run_packed_variant, prefix, key, packed, params, outputs, killed,
                               died, alone, packed_data, pure=False, key=key, retries=0)
        running[future.key] = (task, future, killed, died, alone)
        completed.add(future)

    def again(task, killed, died, alone):
        """Submits the variant again after its worker died, or gives the record it fails with:
        one that killed its worker waits until it can run without others beside it."""
        verdict = _dask_verdict(killed, died)
        if verdict:
            return _failed(task[0], task[1], verdict)
        if killed and not alone:
            suspects.append((task, killed, died))
            submit()  # in its place
        else:
            submit(task, killed, died, alone)
        return None

    def lost(future, entry, last_worker=None):
        """A task whose worker died (Dask gave it up, last run or queued on `last_worker`) or
        lost its result: counts the deaths and releases it, then as again()."""
        task, _, killed, died, alone = entry
        tries = _tries(client, prefix, future.key)
        more_killed, more_died = _dask_deaths(client, prefix, tries, last_worker)
        future.release()
        return again(task, killed + more_killed, died + more_died, alone)

    try:
        for _ in range(window):
            submit()
        for future in completed:
            entry = running.pop(future.key)
            index, params = entry[0]
            if future.status in ("pending", "lost"):
                # Its result was lost with a worker and Dask computes it again.
                running[future.key] = entry
                completed.add(future)
                continue
            try:
                record = _fetch(future)
                if isinstance(record, tuple):  # it killed its worker once
                    future.release()
                    record = again(entry[0], *record, False)
                else:
                    record["index"] = index
            except _LostResult:
                record = lost(future, entry)
            except Exception as error:  # noqa: BLE001 - what Dask raises varies
                if type(error).__name__ != "KilledWorker":
                    record = _failed(index, params, f"{type(error).__name__}: {error}")
                else:
                    record = lost(future, entry, _last_worker(error))
            if record is not None:
                future.release()
                submit()
            if not running:
                while suspects:
                    submit(*suspects.popleft(), True)
            if record is not None:
                yield record
    finally:
        # A sweep left early takes its unfinished runs with it.
        if running:
            client.cancel([entry[1] for entry in running.values()])
        # What the sweep kept on the scheduler goes with it.
        if client.status == "running":
            client.set_metadata([prefix], None)
