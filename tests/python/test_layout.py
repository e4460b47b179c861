"""The structs the package declares with ctypes have the layout of
audformat.h: a C program built against the header prints each struct's size
and its fields' offsets, which must be those of the ctypes declarations. A
field moved in the header and not in the package would have the library
write past what Python gave it."""
import ctypes
import os
import shutil
import subprocess

import pytest

from audadpcm import _clib

STRUCTS = {"aud_warning": _clib.Warning_, "aud_decoded": _clib.Decoded,
           "aud_header": _clib.Header, "aud_event": _clib.Event, "aud_repair": _clib.RepairWalk}


@pytest.mark.skipif(not shutil.which("gcc") or "AUDFORMAT_INCLUDE" not in os.environ,
                    reason="needs gcc and AUDFORMAT_INCLUDE (the header's directories)")
def test_the_ctypes_structs_have_the_layout_of_the_header(tmp_path):
    lines = ["#include <audformat.h>", "#include <stddef.h>", "#include <stdio.h>",
             "int main(void) {"]
    for name, struct in STRUCTS.items():
        lines.append(f'printf("{name} %zu\\n", sizeof({name}));')
        for field, _ in struct._fields_:
            lines.append(f'printf("{name}.{field} %zu\\n", offsetof({name}, {field}));')
    lines.append("return 0; }")
    source = tmp_path / "layout.c"
    source.write_text("\n".join(lines) + "\n")
    includes = [f"-I{d}" for d in os.environ["AUDFORMAT_INCLUDE"].split(os.pathsep)]
    subprocess.run(["gcc", "-std=c11", *includes, "-o", str(tmp_path / "layout"), str(source)],
                   check=True)
    printed = subprocess.run([str(tmp_path / "layout")], check=True, capture_output=True,
                             text=True).stdout
    expected = []
    for name, struct in STRUCTS.items():
        expected.append(f"{name} {ctypes.sizeof(struct)}")
        expected += [f"{name}.{field} {getattr(struct, field).offset}" for field, _ in struct._fields_]
    assert printed.split("\n")[:-1] == expected

