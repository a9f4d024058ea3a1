"""kelvo: converts ZMD songs (compiled Z-MUSIC V2 data of the Sharp X68000)
into Standard MIDI Files, in memory, byte for byte as the kelvo program does.

    >>> import kelvo
    >>> result = kelvo.convert(zmd_bytes, name="SONG.ZMD", loop_count=3, fit_loops=True)
    >>> result.raise_for_status()
    >>> open("SONG.MID", "wb").write(result.midi)

Every conversion releases the GIL, so a ThreadPoolExecutor converts songs in
parallel. A song that does not convert gives a Result with its status and
messages; only bad options (OptionError) and unusable arguments raise.
"""

from __future__ import annotations

import enum
import errno
import os
import warnings as _warnings
from dataclasses import dataclass, fields, replace
from typing import Callable, Iterable, Mapping, Optional, Tuple, Union

from . import _kelvo

__version__: str = _kelvo.version()

__all__ = [
    "ConversionError",
    "Encoding",
    "Language",
    "Message",
    "MessageKind",
    "OptionError",
    "Options",
    "ReleaseMode",
    "Result",
    "SideFile",
    "SongFacts",
    "SwitchWarning",
    "Track",
    "TrackFacts",
    "TrackKind",
    "convert",
    "convert_file",
    "describe",
    "version",
]

Buffer = Union[bytes, bytearray, memoryview]
FileData = Union[Buffer, Tuple[Buffer, str], None]
Files = Union[Mapping[str, Buffer], Callable[[str], FileData]]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def version() -> str:
    """The converter's version, as `kelvo --version` gives it ("1.61")."""
    return _kelvo.version()


class ReleaseMode(str, enum.Enum):
    """What the song's @R commands do (the -R switches)."""

    OFF = "off"  #: @R is not followed
    OMIT_KEY_OFFS = "omit-key-offs"  #: -R: the key-offs @R asks to omit are left out
    CUT_GATES = "cut-gates"  #: -Rn: longer gates are cut to release_gate


class Language(str, enum.Enum):
    """The language of the messages (--lang)."""

    JAPANESE = "ja"
    ENGLISH = "en"


class Encoding(str, enum.Enum):
    """The encoding of the message stream (--encoding) or of the song's texts
    in the MIDI file (--meta-text)."""

    CP932 = "cp932"
    UTF8 = "utf-8"


class MessageKind(enum.IntEnum):
    """What a message is."""

    PROGRESS = 0  #: what the conversion is doing
    WARNING = 1  #: the song converts, perhaps not as meant
    ERROR = 2  #: the conversion stops
    NOTE = 3  #: any other text


class TrackKind(enum.IntEnum):
    """The kind of channel a ZMD track was written for."""

    MIDI = 0
    FM = 1
    ADPCM = 2


class OptionError(ValueError):
    """An option the converter refuses, with the program's message naming the
    field (or the switch, for Options.from_switches)."""

    def __init__(self, message: str, field: Optional[str] = None, status: int = 1):
        super().__init__(message)
        self.field = field
        self.status = status


class ConversionError(Exception):
    """A song that did not convert: its exit status and first error."""

    def __init__(self, status: int, message: str, result: "Result"):
        super().__init__(f"status {status}: {message}" if message else f"status {status}")
        self.status = status
        self.message = message
        self.result = result


class SwitchWarning(UserWarning):
    """A warning the switches gave (Options.from_switches)."""


_INT_FIELDS = (
    "loop_count", "fade_speed", "fade_delay", "bend_interval", "exclusive_wait",
    "release_gate", "init_interval", "track_buffer_kb",
)
_BOOL_FIELDS = ("round_tempo", "timer_a", "fit_loops", "embed_init", "fm_tracks", "running_status")
_INT_MIN, _INT_MAX = -(2**31), 2**31 - 1


def _enum_value(kind: type, name: str, value: object, unset_allowed: bool = False) -> Optional[str]:
    """The enumeration's value for the binding; strings stand for members."""
    if value is None and unset_allowed:
        return None
    try:
        return kind(value).value  # type: ignore[call-arg]
    except ValueError:
        choices = ", ".join(repr(member.value) for member in kind)  # type: ignore[attr-defined]
        raise OptionError(f"{name}: {value!r} is none of {choices}", name) from None


@dataclass
class Options:
    """Every setting of a conversion, one field for each of the program's
    switches, with the program's defaults. A number outside the range of its
    switch is refused by the conversion, as the switch is: OptionError with
    the program's message, naming the field."""

    loop_count: int = 2  #: -L: plays of a [do]...[loop] body, 0 to 2147483647
    fade_speed: int = 10  #: -F: fade-out speed after the loop, 0 to 127; 0: none
    fade_delay: int = 0  #: -D: clocks before the fade-out, 0 to 2147483647
    bend_interval: int = 1  #: -B: clocks between generated changes, 1 to 127
    exclusive_wait: int = 0  #: -X: clocks before each set-up exclusive, 0 to 127
    round_tempo: bool = False  #: -U: tempo values are rounded
    timer_a: bool = False  #: -A: TIMER-A tempo values
    fit_loops: bool = False  #: -J: every loop ends with the longest track's
    release: ReleaseMode = ReleaseMode.OFF  #: -R / -Rn
    release_gate: int = 1  #: -Rn: 0 to 127 (0 as -R0: off), for ReleaseMode.CUT_GATES
    embed_init: bool = False  #: -I / -In: the driver's initialisation is embedded
    init_interval: int = 0  #: -In: clocks between those events, 0 to 127, with embed_init
    fm_tracks: bool = False  #: -M: FM and ADPCM tracks are converted too
    running_status: bool = True  #: -S clears it: every event has its status byte
    track_buffer_kb: int = 16  #: -T: KiB of each fresh track buffer, 1 to 262144
    signature_file: str = ""  #: -g: the signature file; empty: the song's name with .sig
    language: Optional[Language] = None  #: --lang; None: Japanese
    encoding: Optional[Encoding] = None  #: --encoding of the messages; None: code page 932
    meta_text: Encoding = Encoding.CP932  #: --meta-text: the song's texts in the MIDI file

    @classmethod
    def from_switches(cls, switches: Iterable[str], start: Optional["Options"] = None) -> "Options":
        """Parses switch strings as typed on the command line, one argument an
        element (["-l3", "-j"], ["-g", "my.sig"], ["--lang=en"]), by the
        program's own parser, starting from `start` (the defaults when None).
        A switch the program refuses raises OptionError with its message; so
        do --help and --version, which give no options. Warnings of the
        switches are issued as SwitchWarning."""
        if isinstance(switches, (str, bytes)):
            raise TypeError("switches are a list of strings, one argument an element")
        args = [os.fsencode(arg) for arg in switches]
        parsed, stop, warned = _kelvo.parse_switches(args, (start or cls())._native())
        for _, text, _, _ in warned:
            _warnings.warn(text.strip("\n"), SwitchWarning, stacklevel=2)
        if stop is not None:
            argument, status, records = stop
            message = "".join(text for _, text, _, _ in records).strip("\n")
            raise OptionError(message or f"{argument}: refused", argument, status)
        parsed["signature_file"] = os.fsdecode(parsed["signature_file"])
        return cls(**parsed)

    def __post_init__(self) -> None:
        self._native()  # checks every field, and turns strings into enumerations
        self.release = ReleaseMode(self.release)
        self.meta_text = Encoding(self.meta_text)
        if self.language is not None:
            self.language = Language(self.language)
        if self.encoding is not None:
            self.encoding = Encoding(self.encoding)

    def _native(self) -> dict:
        """The fields as the binding takes them, each checked."""
        native: dict = {}
        for name in _INT_FIELDS:
            value = getattr(self, name)
            if isinstance(value, bool) or not isinstance(value, int):
                raise TypeError(f"{name} must be an int, not {type(value).__name__}")
            if not _INT_MIN <= value <= _INT_MAX:
                raise OptionError(f"{name}: {value} does not fit in 32 bits", name)
            native[name] = value
        for name in _BOOL_FIELDS:
            value = getattr(self, name)
            if not isinstance(value, (bool, int)):
                raise TypeError(f"{name} must be a bool, not {type(value).__name__}")
            native[name] = bool(value)
        if not isinstance(self.signature_file, (str, os.PathLike)):
            raise TypeError(f"signature_file must be a str, not {type(self.signature_file).__name__}")
        native["signature_file"] = os.fsencode(self.signature_file)
        native["release"] = _enum_value(ReleaseMode, "release", self.release)
        native["language"] = _enum_value(Language, "language", self.language, unset_allowed=True)
        native["encoding"] = _enum_value(Encoding, "encoding", self.encoding, unset_allowed=True)
        native["meta_text"] = _enum_value(Encoding, "meta_text", self.meta_text)
        return native


_OPTION_FIELDS = frozenset(f.name for f in fields(Options))
# Never handed out, so never changed.
_DEFAULTS = Options()


@dataclass(frozen=True)
class Message:
    """One message of the conversion, as one piece of the message stream."""

    kind: MessageKind
    #: In the chosen language, with the line feeds around it as the stream has them.
    text: str
    #: Where its bytes stand in Result.messages_bytes (in the stream's encoding).
    offset: int
    size: int


@dataclass(frozen=True)
class Track:
    """One track of the ZMD file, as the conversion took it: ZMD track k is
    chunk k + 1 of the MIDI file."""

    kind: TrackKind
    #: As the progress line names it: MIDI 1 to 16, FM 1 to 8, ADPCM 1 and up.
    channel: int
    #: False for an FM or ADPCM track without fm_tracks: its MIDI track is empty.
    converted: bool
    #: Of a complete conversion: the track's name (from the signature file).
    name: str
    #: Of a complete conversion: its note-ons.
    notes: int
    #: Of a complete conversion: the MIDI channels (1 to 16) its events use.
    midi_channels: Tuple[int, ...]


@dataclass(frozen=True)
class SideFile:
    """A file the song asked for beside it."""

    #: As found (which may differ in letter case), or as last looked for.
    name: str
    mdd: bool  #: an MDD file, else the signature file
    found: bool  #: False: there was none by that name


@dataclass(frozen=True, repr=False)
class Result:
    """What a conversion gives: the program's exit status, the MIDI file, the
    messages and the song's facts."""

    #: The exit status the program gives: 0 converted, 1 refused, 10 out of memory...
    status: int
    #: The Standard MIDI File; empty unless status is 0.
    midi: bytes
    #: The messages as records, in the order of the stream.
    messages: Tuple[Message, ...]
    #: The program's exact message stream (code page 932 unless options chose otherwise).
    messages_bytes: bytes
    #: The warnings among the messages, without the line feeds around them.
    warnings: Tuple[str, ...]
    #: The ZMD tracks in the order of the file's track table.
    tracks: Tuple[Track, ...]
    #: Of a complete conversion: the title, and the length a player plays.
    title: str
    length_ticks: int
    length_seconds: float
    #: The signature file and MDD files looked for, in order, each once.
    side_files: Tuple[SideFile, ...]

    @property
    def ok(self) -> bool:
        """True when the song converted (status 0), warnings or not."""
        return self.status == 0

    @property
    def error(self) -> Optional[str]:
        """The message that stopped a failed conversion (its first error, else
        its last message); None for a converted song."""
        if self.ok:
            return None
        chosen = next((m for m in self.messages if m.kind == MessageKind.ERROR), None)
        if chosen is None and self.messages:
            chosen = self.messages[-1]
        return chosen.text.strip("\n") if chosen else ""

    def raise_for_status(self) -> "Result":
        """Raises ConversionError (status, first error) unless the song
        converted; returns the result itself when it did."""
        if not self.ok:
            raise ConversionError(self.status, self.error or "", self)
        return self

    def __repr__(self) -> str:
        return (f"<kelvo.Result status={self.status} title={self.title!r} "
                f"length={self.length_seconds:.2f}s midi={len(self.midi)} bytes>")


@dataclass(frozen=True)
class TrackFacts:
    """One MIDI track (chunk) of a Standard MIDI File."""

    #: The text of its first track-name event, bytes as in the file.
    name: bytes
    #: The MIDI channels (1 to 16) its channel events use.
    channels: Tuple[int, ...]
    #: Note-on events with a velocity above 0.
    notes: int
    #: Time of its last event, in ticks.
    end_ticks: int


@dataclass(frozen=True)
class SongFacts:
    """What a Standard MIDI File holds, as a player plays it."""

    #: False when the bytes are not a whole Standard MIDI File; the fields then
    #: hold what was read before the fault.
    complete: bool
    #: The header's division (ticks per quarter note, or SMPTE with the top bit).
    division: int
    #: The name of the first track (for kelvo's files the title), bytes as in the file.
    title: bytes
    tracks: Tuple[TrackFacts, ...]
    #: The time of the last event of any track, in ticks and in seconds.
    length_ticks: int
    length_seconds: float


def _options_with(options: Optional[Options], given: dict) -> Options:
    if options is not None and not isinstance(options, Options):
        raise TypeError(f"options must be a kelvo.Options, not {type(options).__name__}")
    unknown = sorted(set(given) - _OPTION_FIELDS)
    if unknown:
        raise TypeError(f"unknown option field: {', '.join(unknown)}")
    base = options if options is not None else _DEFAULTS
    return replace(base, **given) if given else base


def _reader_of(files: Optional[Files]) -> Optional[Callable[[str], FileData]]:
    if files is None or callable(files):
        return files
    if isinstance(files, Mapping):
        return files.get
    raise TypeError("files must be a mapping of name to bytes or a callable taking a name")


def _result_of(raw: tuple) -> Result:
    status, midi, stream, records, tracks, title, ticks, seconds, side_files, refused = raw
    messages = tuple(Message(MessageKind(k), text, offset, size) for k, text, offset, size in records)
    if refused is not None and status == 1:
        # The refusal is the conversion's error; a name refused before it
        # leaves a failed result.
        error = next((m.text for m in messages if m.kind == MessageKind.ERROR), "")
        if refused in error:
            raise OptionError(error.strip("\n"), refused)
    return Result(
        status=status,
        midi=midi,
        messages=messages,
        messages_bytes=stream,
        warnings=tuple(m.text.strip("\n") for m in messages if m.kind == MessageKind.WARNING),
        tracks=tuple(Track(TrackKind(k), *fields) for k, *fields in tracks),
        title=title,
        length_ticks=ticks,
        length_seconds=seconds,
        side_files=tuple(SideFile(name, mdd, found) for name, mdd, found in side_files),
    )


def convert(zmd: Buffer, *, name: str = "song.zmd", files: Optional[Files] = None,
            options: Optional[Options] = None, **fields: object) -> Result:
    """Converts one song, as `kelvo NAME` would with the same options and
    files, without touching the file system.

    zmd: the whole ZMD file, as bytes or any contiguous buffer (bytearray,
    memoryview), read in place without a copy.
    name: the source name; messages quote it, and the signature file's name
    is formed from it (SONG.ZMD asks for SONG.sig).
    files: the files the song refers to (its signature file, MDD files), by
    the names the converter forms: a mapping of name to bytes, or a callable
    taking a name and giving bytes, (bytes, name found) or None. The callable
    is called on the converting thread with the GIL held; whatever it raises
    counts as a file that cannot be read.
    options, **fields: a kelvo.Options, and fields of it by keyword
    (loop_count=3, fit_loops=True), which take precedence.

    A song that does not convert gives a Result with its status; a refused
    option raises OptionError. The GIL is released while the song converts.
    """
    chosen = _options_with(options, fields)
    if not isinstance(name, str):
        raise TypeError(f"name must be a str, not {type(name).__name__}")
    return _result_of(_kelvo.convert(zmd, os.fsencode(name), _reader_of(files), chosen._native()))


def convert_file(path: PathLike, *, options: Optional[Options] = None, **fields: object) -> Result:
    """Converts a song on disk as `kelvo SONG` does when run in the song's
    folder: the song is named by its file name, and its signature file (found
    in any letter case) and MDD files are read from that folder. Writes
    nothing; the MIDI file is Result.midi.

    A song that cannot be opened or read raises OSError (FileNotFoundError,
    IsADirectoryError, ...), as open() does. The GIL is released while the
    song and its side files are read and while it converts.
    """
    chosen = _options_with(options, fields)
    raw_path = os.fsencode(path)
    raw = _kelvo.convert_file(raw_path, chosen._native())
    if isinstance(raw, int):
        if raw == _kelvo.READ_TOO_LARGE:
            raise OSError(errno.EFBIG, "larger than a song can be (64 MiB)", os.fsdecode(raw_path))
        # The error the system gives for the path, as open() raises it.
        with open(raw_path, "rb"):
            pass
        raise OSError(errno.EIO, "cannot be read", os.fsdecode(raw_path))
    return _result_of(raw)


def describe(midi: Buffer) -> SongFacts:
    """Reads a Standard MIDI File back, any bytes at all (reading none beyond
    them): the title, each track's name, channels and notes, and the length a
    player plays, from the tempo map and the last event."""
    complete, division, title, tracks, ticks, seconds = _kelvo.describe(midi)
    return SongFacts(
        complete=complete,
        division=division,
        title=title,
        tracks=tuple(TrackFacts(name, tuple(c + 1 for c in range(16) if channels >> c & 1), notes, end)
                     for name, channels, notes, end in tracks),
        length_ticks=ticks,
        length_seconds=seconds,
    )
