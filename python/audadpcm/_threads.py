"""The package's own threads, for the numpy loops over a long sound (numpy
lets go of the GIL in them): one pool, started when first needed, as many as
the cores the process may use, at most 8."""
from __future__ import annotations

import os
import threading
from concurrent.futures import ThreadPoolExecutor
from typing import Optional

_pool: Optional[ThreadPoolExecutor] = None
_lock = threading.Lock()


def _cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def pool() -> ThreadPoolExecutor:
    global _pool
    with _lock:
        if _pool is None:
            _pool = ThreadPoolExecutor(max_workers=max(1, min(8, _cores())),
                                       thread_name_prefix="audadpcm")
        return _pool
