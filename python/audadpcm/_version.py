"""The version of the package: that of the release it is part of (the
project() version of the top-level CMakeLists.txt, which a test keeps it
equal to)."""
__version__ = "1.6.0"
