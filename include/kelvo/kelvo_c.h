/* kelvo: converts ZMD songs (compiled Z-MUSIC V2 data of the Sharp X68000)
 * into Standard MIDI Files (format 1), in memory. The C interface (C99), for
 * C programs and for any language that can call C; kelvo.h is the same
 * library for C++.
 *
 * One call converts one song, from bytes to bytes: the ZMD file, its name,
 * the options, and a reader for the files the song refers to go in; a result
 * comes out that holds the exit status, the MIDI file, the messages as
 * records and as the program's byte stream, and the song's facts. It is byte
 * for byte what the kelvo program gives for the same song, switches and
 * files.
 *
 *   kelvo_options options;
 *   kelvo_options_init(&options);
 *   options.loop_count = 3;
 *   options.fit_loops = 1;
 *   kelvo_result *result = kelvo_convert(song, song_size, "song.zmd", &options, read_file, NULL);
 *   if (kelvo_result_status(result) == KELVO_OK) {
 *     size_t size;
 *     const uint8_t *midi = kelvo_result_midi(result, &size);
 *     save(midi, size);
 *   }
 *   kelvo_result_free(result);
 *
 * Ownership: the library keeps no pointer it is given beyond the call it is
 * given to. Everything a result gives (bytes, texts, arrays) belongs to the
 * result and stays valid, unchanged, until kelvo_result_free; nothing else
 * is to be freed.
 *
 * Errors: no call reports failure any other way than by the result's status
 * (the program's exit statuses, KELVO_OK and on; kelvo_status_name names
 * them). No C++ exception leaves the library.
 *
 * Thread safety: every call has its own conversion state, so calls may run
 * on several threads at once, and a result may be read from several threads
 * at once. A call never touches the filesystem, the process's standard
 * streams or its exit status; it reads the files the song refers to only
 * through the reader it is given. */
#ifndef KELVO_KELVO_C_H
#define KELVO_KELVO_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The exit statuses, as the program gives them. */
enum {
  KELVO_OK = 0,              /* a complete conversion (or --help, --version) */
  KELVO_FAILED = 1,          /* a song or switch that cannot be converted */
  KELVO_READ_ERROR = 4,      /* the source was opened but not read whole */
  KELVO_NO_MEMORY = 10,      /* memory ran out */
  KELVO_NO_DESTINATION = 11, /* the source is standard input and there is no destination */
  KELVO_BOOKKEEPING = 12     /* the converter's own memory bookkeeping failed */
};

/* What `status` means, in English ("out of memory"); "unknown status" for a
 * number that is none of them. A static text: never freed. */
const char *kelvo_status_name(int status);

/* The converter's version, "1.61". A static text. */
const char *kelvo_version(void);

/* Options.release: what the song's @R commands do. */
enum {
  KELVO_RELEASE_OFF = 0,           /* @R is not followed */
  KELVO_RELEASE_OMIT_KEY_OFFS = 1, /* -R: the key-offs @R asks to omit are left out */
  KELVO_RELEASE_CUT_GATES = 2      /* -Rn: where @R is set, longer gates are cut to release_gate */
};

/* Options.language. */
enum {
  KELVO_LANGUAGE_DEFAULT = 0, /* unset: Japanese */
  KELVO_LANGUAGE_JAPANESE = 1,
  KELVO_LANGUAGE_ENGLISH = 2
};

/* Options.encoding and Options.meta_text. */
enum {
  KELVO_ENCODING_DEFAULT = 0, /* unset: code page 932 */
  KELVO_ENCODING_CP932 = 1,   /* code page 932 (Shift_JIS) */
  KELVO_ENCODING_UTF8 = 2
};

/* Every setting of a conversion, one field for each of the program's
 * switches. kelvo_options_init gives the program's defaults, which are the
 * ones named here. A number outside its range is refused as the switch that
 * sets it is (status 1), the message naming the field ("loop_count") where
 * the program names the switch. A flag is set by any value but 0. An enum
 * field with a value none of its constants has counts as its default. */
typedef struct kelvo_options {
  /* -L: how often a [do]...[loop] body is played, 0 to 2147483647 (0 plays
   * it once, as 1 does). Default 2. */
  int loop_count;
  /* -F: speed of the fade-out after the loop, 0 to 127; 0: no fade-out.
   * Default 10. */
  int fade_speed;
  /* -D: clocks before that fade-out starts, 0 to 2147483647. Default 0. */
  int fade_delay;
  /* -B: clocks between generated pitch-bend, volume and controller changes,
   * 1 to 127. Default 1. */
  int bend_interval;
  /* -X: clocks of wait before each exclusive message of the song's set-up
   * section, 0 to 127. Default 0. */
  int exclusive_wait;
  /* -U: tempo values are rounded instead of truncated. Default 0. */
  int round_tempo;
  /* -A: the song uses TIMER-A tempo values. Default 0. */
  int timer_a;
  /* -J: every track's loop count is fitted to the longest track, so that
   * all loops end together. Default 0. */
  int fit_loops;
  /* -R and -Rn: a KELVO_RELEASE_ constant, default KELVO_RELEASE_OFF;
   * release_gate (1 to 127, default 1) counts only for
   * KELVO_RELEASE_CUT_GATES. */
  int release;
  int release_gate;
  /* -I and -In: the initialisation commands the driver sends are embedded,
   * their events init_interval (0 to 127, default 0) clocks apart; the
   * interval counts only when embed_init is set. Default 0. */
  int embed_init;
  int init_interval;
  /* -M: FM and ADPCM tracks are converted too (without it they are skipped
   * and their MIDI tracks stay empty). Default 0. */
  int fm_tracks;
  /* -S clears it: every event is written with its status byte. Default 1. */
  int running_status;
  /* -T: KiB of each fresh track buffer, 1 to 262144, default 16. Buffers
   * grow by themselves; values above about 393216 / (tracks + 1) run out of
   * the conversion's memory bound. */
  int track_buffer_kb;
  /* -g: the signature file (UTF-8 or code page 932 bytes, NUL-terminated);
   * its extension becomes ".sig". NULL or "": the source name with ".sig".
   * Default NULL. Read during the call it is given to, never kept. */
  const char *signature_file;
  /* --lang and --encoding: the language (a KELVO_LANGUAGE_ constant) and
   * the encoding (a KELVO_ENCODING_ constant) of the message byte stream.
   * Default KELVO_LANGUAGE_DEFAULT and KELVO_ENCODING_DEFAULT: Japanese in
   * code page 932. */
  int language;
  int encoding;
  /* --meta-text: the encoding of the song's texts in the MIDI file,
   * KELVO_ENCODING_CP932 (the default; KELVO_ENCODING_DEFAULT is the same)
   * or KELVO_ENCODING_UTF8. */
  int meta_text;
} kelvo_options;

/* Fills in the program's defaults. */
void kelvo_options_init(kelvo_options *options);

/* ---- Reading the files a song refers to ----------------------------------
 * The reader is called for the song's signature file and its MDD files, by
 * the name the converter formed, exactly as the program forms it: the
 * signature file from the source name (or signature_file) with its
 * extension replaced by ".sig", an MDD file as the song names it with
 * ".MDD" (and, when that gives nothing and the source name has a directory
 * part, the same name in that directory). It is called from the thread that
 * called kelvo_convert, during that call, with the `reader_data` given to
 * it. `name` is NUL-terminated and valid only during the call.
 *
 * A reader that has the file hands its bytes over with kelvo_file_give,
 * which copies them at once: the reader keeps its own buffer and may free
 * it right after. It returns what becomes of the file, always: it must not
 * leave by a C++ exception or a longjmp. */
enum {
  /* The file is there but cannot be read; any value not named here counts
   * the same. It is 0 because a callback of another language that fails
   * may return 0 without saying anything. */
  KELVO_READ_FAILED = 0,
  KELVO_READ_FOUND = 1,     /* the file is what kelvo_file_give was given (empty if never) */
  KELVO_READ_MISSING = 2,   /* there is no file by that name */
  KELVO_READ_NO_MEMORY = 3  /* memory ran out: the conversion ends with status 10 */
};

/* The file being read, as the library holds it during a reader's call. */
typedef struct kelvo_file kelvo_file;

typedef int (*kelvo_reader)(void *reader_data, const char *name, kelvo_file *file);

/* Copies `size` bytes (NULL is fine for 0) as the file's contents, in place
 * of any given before. `found_name`, when not NULL, is the name the reader
 * found the file by, when it found it in another ASCII letter case as the
 * program would: the messages then quote it as the program's do. Returns
 * KELVO_READ_FOUND, or KELVO_READ_NO_MEMORY when the copy could not be
 * made, so that a reader may return what it returns. */
int kelvo_file_give(kelvo_file *file, const void *bytes, size_t size, const char *found_name);

/* ---- Converting -------------------------------------------------------- */

/* The outcome of kelvo_convert or kelvo_parse_switches. */
typedef struct kelvo_result kelvo_result;

/* Converts one song. `zmd` is the whole ZMD file, `size` bytes; it is read
 * during the call only. `name` is the source name as the program's first
 * argument (NULL: "song.zmd"): the default signature-file name is formed
 * from it, and messages quote it. `options` NULL stands for the defaults. A
 * NULL `reader`: no signature file and no MDD files exist.
 *
 * Returns the result, to be freed with kelvo_result_free. It may return
 * NULL when memory ran out before a result could be made; every accessor
 * takes NULL as such a result (status 10, nothing else), and so does
 * kelvo_result_free.
 *
 * A long song's MIDI is built in a range of address space the call reserves
 * for itself (768 MiB, of which only what is written takes memory) and
 * hands back before it returns; not when the process has a bound on address
 * space (RLIMIT_AS). */
kelvo_result *kelvo_convert(const void *zmd, size_t size, const char *name, const kelvo_options *options,
                            kelvo_reader reader, void *reader_data);

/* Turns switches as typed on the command line, `count` NUL-terminated
 * arguments, into *options, starting from what *options holds, by the
 * program's own parser: the same letters, numbers, ranges, long options and
 * refusals. Switches that name a destination, the message stream or the
 * standard streams (-o, -e, -c, and "-" alone) are refused with status 1.
 *
 * With `options` NULL the parse starts from the defaults and only the
 * result tells what became of the switches (a way to check them).
 *
 * Returns a result that tells how it went (NULL as for kelvo_convert). When
 * kelvo_result_stopped is 0, *options holds the parsed options, and the
 * result's warnings are those the switches gave (an argument over 64
 * characters, a second source name). Otherwise the switches do not give
 * options to convert with (a refusal, status 1, or --help and --version,
 * status 0), *options is left as it was, and the records hold what the
 * program writes for them (not the usage text it writes to standard output
 * after a refusal; the text of --help or --version). The records' text is
 * UTF-8 and so are the warnings; the message byte stream is empty.
 *
 * The parsed options' signature file (named by -g, or kept from *options)
 * is held by the result: options->signature_file points into it, so the
 * result is to be freed only after the last use of *options. */
kelvo_result *kelvo_parse_switches(const char *const *args, size_t count, kelvo_options *options);

/* Frees the result and everything it gave. NULL is fine. */
void kelvo_result_free(kelvo_result *result);

/* ---- What a result holds --------------------------------------------------
 * Every pointer below belongs to the result. A `size` or `count` pointer may
 * be NULL; an empty array may be given as NULL with a count of 0. */

/* The exit status the program gives for the same input: KELVO_OK for a
 * complete conversion, KELVO_FAILED for a song or switch that cannot be
 * converted, KELVO_NO_MEMORY when memory ran out, the others as the
 * program's manual lists them. */
int kelvo_result_status(const kelvo_result *result);

/* The Standard MIDI File; empty (size 0) unless the status is KELVO_OK. */
const uint8_t *kelvo_result_midi(const kelvo_result *result, size_t *size);

/* Everything written to the message stream: progress, warnings and errors,
 * in Japanese in code page 932 (Shift_JIS), as the program writes them
 * into a pipe where the locale promises only ASCII (none, C, POSIX),
 * unless the options chose another language or encoding. NUL-terminated
 * (after `size` bytes). */
const char *kelvo_result_messages(const kelvo_result *result, size_t *size);

/* What a message is. */
enum {
  KELVO_MESSAGE_PROGRESS = 0, /* what the conversion is doing ("MIDI ch 01 converting...") */
  KELVO_MESSAGE_WARNING = 1,  /* the song converts, perhaps not as meant */
  KELVO_MESSAGE_ERROR = 2,    /* the conversion stops */
  KELVO_MESSAGE_NOTE = 3      /* any other text: the commands the converter passed over, usage */
};

/* One message, as one piece of the message stream. */
typedef struct kelvo_message {
  int kind;          /* a KELVO_MESSAGE_ constant */
  /* In UTF-8 whatever the options' encoding, in the chosen language, with
   * the line feeds around it as the stream has them; NUL-terminated after
   * text_size bytes. */
  const char *text;
  size_t text_size;
  /* Where its bytes stand in the message stream (in the stream's own
   * encoding); 0 and 0 for the messages of kelvo_parse_switches. */
  size_t offset;
  size_t size;
} kelvo_message;

/* The messages as records, in the order of the stream. The first record of
 * kind KELVO_MESSAGE_ERROR of a failed conversion is the message that
 * stopped it. */
const kelvo_message *kelvo_result_records(const kelvo_result *result, size_t *count);

/* The warnings among the messages, NUL-terminated, each as it stands in the
 * stream (in the same language and encoding) without the line feeds around
 * it. The song converted with warnings when there is one, in either
 * language. */
const char *const *kelvo_result_warnings(const kelvo_result *result, size_t *count);

/* Of kelvo_parse_switches: 1 when the switches do not give options to
 * convert with (see there; running out of memory is one such case, and so
 * is NULL), else 0. 0 for a conversion. */
int kelvo_result_stopped(const kelvo_result *result);

/* Of kelvo_parse_switches that stopped: the argument refused or answered,
 * as given; "" otherwise. */
const char *kelvo_result_argument(const kelvo_result *result);

/* The kind of channel a ZMD track was written for. */
enum {
  KELVO_TRACK_MIDI = 0,
  KELVO_TRACK_FM = 1,
  KELVO_TRACK_ADPCM = 2
};

/* One track of the ZMD file, as the conversion took it. The kind and the
 * channel are those the program's progress line names ("MIDI ch 03"): MIDI
 * 1 to 16, FM 1 to 8, ADPCM 1 (converted with -M as FM 9) and up. */
typedef struct kelvo_track {
  int kind;       /* a KELVO_TRACK_ constant */
  int channel;
  /* 0 for an FM or ADPCM track without -M: its MIDI track is empty but for
   * its End of Track. */
  int converted;
  /* Of a complete conversion: the track's name in UTF-8, NUL-terminated
   * (from the signature file; "" when it has none), and its note-ons. */
  const char *name;
  int notes;
} kelvo_track;

/* The ZMD tracks in the order of the file's track table, as far as the
 * conversion got: ZMD track k is chunk k + 1 of the MIDI file (chunk 0 is
 * the conductor track). */
const kelvo_track *kelvo_result_tracks(const kelvo_result *result, size_t *count);

/* Of a complete conversion, what a player plays: the title in UTF-8
 * (decoded from code page 932, or as written with meta_text UTF-8; bytes
 * that do not decode become U+FFFD), "" otherwise; and the length up to the
 * last event of any track in ticks and in seconds (0 otherwise). */
const char *kelvo_result_title(const kelvo_result *result);
uint64_t kelvo_result_length_ticks(const kelvo_result *result);
double kelvo_result_length_seconds(const kelvo_result *result);

/* A file the song asked for beside it. */
typedef struct kelvo_side_file {
  /* As found (which may differ in letter case), or, for a missing file, as
   * last looked for; NUL-terminated. */
  const char *name;
  int mdd;    /* 1: an MDD file; 0: the signature file */
  int found;  /* 0: there was none by that name */
} kelvo_side_file;

/* The signature file and the MDD files the conversion looked for, in the
 * order it did, each once. */
const kelvo_side_file *kelvo_result_side_files(const kelvo_result *result, size_t *count);

#ifdef __cplusplus
}
#endif

#endif /* KELVO_KELVO_C_H */
