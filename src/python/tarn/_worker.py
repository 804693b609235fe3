"""A worker process of a local sweep: python -m tarn._worker FD, where FD is its end of a socket
pair. It reads the model's text once, then runs the variants it is sent until the connection
closes."""

import os
import sys
from multiprocessing.connection import Connection

from tarn._sweep import STARTED, _failed, _map_arrays, run_variant


def main():
    connection = Connection(int(sys.argv[1]))
    # The caller's folders for the variants' folders and for long arrays: workers making and
    # removing folders side by side in one shared folder would wait for each other.
    text, outputs, app_dir, scratch, arrays = connection.recv()
    # Which variant it began last, for the caller to read should this process die.
    started = open(os.path.join(scratch, STARTED), "w")
    while True:
        try:
            index, params = connection.recv()
        except (EOFError, OSError):
            return
        started.seek(0)
        started.write(f"{index:20d}")
        started.flush()
        try:
            record = run_variant(text, params, outputs, app_dir, scratch)
            record["index"] = index
        except Exception as error:  # noqa: BLE001 - the variant fails, the worker goes on
            record = _failed(index, params, f"{type(error).__name__}: {error}")
        _map_arrays(record, arrays)
        try:
            connection.send(record)
        except OSError:
            return


if __name__ == "__main__":
    main()
