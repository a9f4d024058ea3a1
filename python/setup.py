"""Builds kelvo._kelvo: the library from the project's own sources, built by
its CMake build as a position-independent static library, and the binding
over it. The version is the library's, read from the CMake project."""

import os
import re
import subprocess
import sys
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def library_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(kelvo VERSION ([0-9.]+)", text)
    if not match:
        sys.exit("setup.py: no version in CMakeLists.txt")
    return match.group(1)


class BuildWithLibrary(build_ext):
    """Builds the library with CMake first, then links the binding to it."""

    def run(self):
        lib_build = Path(self.build_temp).resolve() / "kelvo-lib"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(lib_build),
            "-DCMAKE_BUILD_TYPE=Release", "-DKELVO_BUILD_TESTS=OFF",
            "-DBUILD_SHARED_LIBS=OFF", "-DCMAKE_POSITION_INDEPENDENT_CODE=ON",
        ]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(lib_build), "--target", "kelvo_posix", "-j", jobs], check=True)
        for ext in self.extensions:
            # The program's file reading (the side files of convert_file) is
            # in kelvo_posix, over the converter in libkelvo.
            ext.extra_objects = [str(lib_build / "libkelvo_posix.a"), str(lib_build / "libkelvo.a")]
        super().run()


setup(
    version=library_version(),
    ext_modules=[
        Pybind11Extension(
            "kelvo._kelvo",
            ["src/_kelvo.cc"],
            include_dirs=[str(ROOT / "include"), str(ROOT / "src")],
            cxx_std=20,
            extra_compile_args=["-Wall", "-Wextra"],
        )
    ],
    cmdclass={"build_ext": BuildWithLibrary},
)
