/* Converts one ZMD file through kelvo's C interface:
 *   embed_c song.zmd [out.mid]
 * writes song.mid next to the song (or out.mid), prints kelvo's messages to
 * standard error and exits with kelvo's status. */
#include <kelvo/kelvo_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The whole file in a buffer of malloc's, or NULL when it cannot be read. */
static unsigned char *read_whole(const char *name, size_t *size) {
  FILE *in = fopen(name, "rb");
  unsigned char *bytes = NULL;
  size_t used = 0, capacity = 0;
  int failed = 0;
  if (!in) return NULL;
  for (;;) {
    if (used == capacity) {
      size_t larger = capacity ? capacity * 2 : 65536;
      unsigned char *more = realloc(bytes, larger);
      if (!more) {
        failed = 1;
        break;
      }
      bytes = more;
      capacity = larger;
    }
    used += fread(bytes + used, 1, capacity - used, in);
    if (used < capacity) break; /* the end, or an error */
  }
  if (ferror(in)) failed = 1;
  fclose(in);
  if (failed) {
    free(bytes);
    return NULL;
  }
  *size = used;
  return bytes;
}

/* The song's signature and MDD files, by the names kelvo forms: beside the
 * song, as the song's name has its folder in it. */
static int read_side_file(void *reader_data, const char *name, kelvo_file *file) {
  size_t size = 0;
  unsigned char *bytes = read_whole(name, &size);
  int said;
  (void)reader_data;
  if (!bytes) return KELVO_READ_MISSING;
  said = kelvo_file_give(file, bytes, size, NULL); /* copied: ours to free */
  free(bytes);
  return said;
}

/* song.zmd gives song.mid in the same directory; a buffer of malloc's. */
static char *midi_name(const char *source) {
  const char *slash = strrchr(source, '/');
  const char *base = slash ? slash + 1 : source;
  const char *dot = strrchr(base, '.');
  size_t stem = dot ? (size_t)(dot - source) : strlen(source);
  char *name = malloc(stem + 5);
  if (!name) return NULL;
  memcpy(name, source, stem);
  memcpy(name + stem, ".mid", 5);
  return name;
}

int main(int argc, char **argv) {
  const char *source;
  unsigned char *zmd;
  size_t zmd_size = 0, messages_size = 0, midi_size = 0;
  kelvo_result *result;
  const char *messages;
  const uint8_t *midi;
  char *destination;
  FILE *out;
  int status, written;

  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: embed_c song.zmd [out.mid]\n");
    return 1;
  }
  source = argv[1];
  zmd = read_whole(source, &zmd_size);
  if (!zmd) {
    fprintf(stderr, "embed_c: cannot read %s\n", source);
    return 4;
  }

  /* The signature file song.sig is looked up beside the song. */
  result = kelvo_convert(zmd, zmd_size, source, NULL, read_side_file, NULL);
  free(zmd);
  messages = kelvo_result_messages(result, &messages_size);
  fwrite(messages, 1, messages_size, stderr);
  status = kelvo_result_status(result);
  if (status != KELVO_OK) {
    kelvo_result_free(result);
    return status;
  }

  destination = argc == 3 ? argv[2] : midi_name(source);
  midi = kelvo_result_midi(result, &midi_size);
  out = destination ? fopen(destination, "wb") : NULL;
  written = out && fwrite(midi, 1, midi_size, out) == midi_size;
  if (out && fclose(out) != 0) written = 0;
  if (!written) fprintf(stderr, "embed_c: cannot write %s\n", destination ? destination : "the MIDI file");
  if (argc != 3) free(destination);
  kelvo_result_free(result);
  return written ? 0 : 1;
}
