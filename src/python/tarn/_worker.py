"""A worker process of a local sweep: python -m tarn._worker FD, where FD is its end of a socket
pair. It reads the model's text once, then runs the variants it is sent until the connection
closes, and then removes its folder and ends at once, even during a run: the caller has closed
the pool or is gone."""

import os
import pickle
import queue
import shutil
import socket
import sys
import tempfile
import threading
from multiprocessing.connection import Connection

from tarn._sweep import _WORKER_FOLDER, STARTED, _failed, _map_arrays, run_variant


def _receive(connection, tasks, folder):
    try:
        while True:
            tasks.put(connection.recv_bytes())
    except (EOFError, OSError):
        pass
    # A run still going on may make files in the folder meanwhile: another pass takes them.
    for _ in range(100):
        shutil.rmtree(folder, ignore_errors=True)
        if not os.path.lexists(folder):
            break
    os._exit(0)


def main():
    ours = socket.socket(fileno=int(sys.argv[1]))
    connection = Connection(os.dup(ours.fileno()))
    try:
        text, outputs, app_dir, data, temporary = connection.recv()
    except (EOFError, OSError):
        return
    # Named with its pid: what a worker killed together with its caller leaves names a process
    # that is gone, for the next sweep to remove. The variants' folders go inside: workers making
    # and removing folders side by side in one shared folder would wait for each other.
    folder = tempfile.mkdtemp(prefix=f"{_WORKER_FOLDER}{os.getpid()}-", dir=temporary)
    try:
        tasks = queue.SimpleQueue()
        threading.Thread(target=_receive, args=(connection, tasks, folder), daemon=True).start()
        # Which variant it began last, for the caller to read should this process die.
        started = open(os.path.join(folder, STARTED), "w")
        while True:
            index, params = pickle.loads(tasks.get())
            started.seek(0)
            started.write(f"{index:20d}")
            started.flush()
            try:
                record = run_variant(text, params, outputs, app_dir, folder, data)
                record["index"] = index
            except Exception as error:  # noqa: BLE001 - the variant fails, the worker goes on
                record = _failed(index, params, f"{type(error).__name__}: {error}")
            arrays = _map_arrays(record)
            try:
                connection.send(record)
                if arrays is not None:
                    socket.send_fds(ours, [b"A"], [arrays])
            except OSError:
                pass  # the caller is gone: the receiving thread ends the process
            finally:
                if arrays is not None:
                    os.close(arrays)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
