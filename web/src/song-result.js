// How a song's conversion is told on the page: its kind of result, the
// hint about skipped FM tracks, and lengths as minutes and seconds.

// `warnings` is the converter's count: most warnings say "Warning:" only in
// English.
export function resultKind(status, warnings) {
  if (status !== 0) return 'failed';
  return warnings > 0 ? 'warnings' : 'converted';
}

// tracks: the conversion's ZMD tracks; FM and ADPCM tracks are skipped
// without -M.
export function fmTracksSkipped(tracks) {
  return tracks.some((t) => !t.converted);
}

// As --info writes a length: whole seconds rounded, m:ss, h:mm:ss from an
// hour.
export function formatLength(seconds) {
  const s = seconds > 0 ? Math.round(seconds) : 0;
  const two = (n) => String(n).padStart(2, '0');
  if (s >= 3600) return `${Math.floor(s / 3600)}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
  return `${Math.floor(s / 60)}:${two(s % 60)}`;
}
