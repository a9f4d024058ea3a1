"""Converts one ZMD file through kelvo's shared library, from Python:
    python3 embed.py song.zmd out.mid
writes out.mid, prints kelvo's messages to standard error and exits with
kelvo's status. The library is found by its soname, as the system's library
path or LD_LIBRARY_PATH has it (ctypes comes with Python; nothing else is
needed)."""
import ctypes
import os
import sys

kelvo = ctypes.CDLL("libkelvo.so.1.61")

# The signature of kelvo_reader, and of the calls used here (kelvo_c.h).
Reader = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p)
Size = ctypes.POINTER(ctypes.c_size_t)
kelvo.kelvo_convert.restype = ctypes.c_void_p
kelvo.kelvo_convert.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_void_p,
                                Reader, ctypes.c_void_p]
kelvo.kelvo_file_give.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p]
kelvo.kelvo_result_status.argtypes = [ctypes.c_void_p]
kelvo.kelvo_result_midi.restype = ctypes.c_void_p
kelvo.kelvo_result_midi.argtypes = [ctypes.c_void_p, Size]
kelvo.kelvo_result_messages.restype = ctypes.c_void_p
kelvo.kelvo_result_messages.argtypes = [ctypes.c_void_p, Size]
kelvo.kelvo_result_free.argtypes = [ctypes.c_void_p]
KELVO_READ_MISSING = 2


@Reader
def read_side_file(_data, name, file):
    """The song's signature and MDD files, by the names kelvo forms."""
    try:
        with open(name, "rb") as f:
            contents = f.read()
    except OSError:
        return KELVO_READ_MISSING
    return kelvo.kelvo_file_give(file, contents, len(contents), None)  # copied at once


def main():
    source, destination = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        zmd = f.read()
    result = kelvo.kelvo_convert(zmd, len(zmd), os.fsencode(source), None, read_side_file, None)
    try:
        size = ctypes.c_size_t()
        messages = kelvo.kelvo_result_messages(result, ctypes.byref(size))
        sys.stderr.buffer.write(ctypes.string_at(messages, size.value))
        status = kelvo.kelvo_result_status(result)
        if status == 0:
            midi = kelvo.kelvo_result_midi(result, ctypes.byref(size))
            with open(destination, "wb") as f:
                f.write(ctypes.string_at(midi, size.value))
    finally:
        kelvo.kelvo_result_free(result)
    return status


if __name__ == "__main__":
    sys.exit(main())
