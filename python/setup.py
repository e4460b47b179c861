"""The wheel's tag: a wheel that carries the audformat shared library
(audadpcm/_lib, put there by build_wheel.sh) is for one platform, though its
Python is the same for every Python 3: py3-none-linux_x86_64. Without the
library (pip install ./python) the package is pure Python, py3-none-any."""
from pathlib import Path

from setuptools import Distribution, setup

CARRIES_LIBRARY = any((Path(__file__).parent / "audadpcm" / "_lib").glob("*audformat*"))
commands, distribution = {}, Distribution
if CARRIES_LIBRARY:
    try:
        from setuptools.command.bdist_wheel import bdist_wheel
    except ImportError:  # setuptools before 70.1
        from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            return "py3", "none", super().get_tag()[2]

    class WithLibrary(Distribution):
        def has_ext_modules(self):  # the package goes to platlib, at the wheel's root
            return True

    commands["bdist_wheel"], distribution = PlatformWheel, WithLibrary

setup(cmdclass=commands, distclass=distribution)
