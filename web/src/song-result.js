// How a song's conversion is told on the page: its kind of result, the
// hint about skipped FM tracks, and lengths as minutes and seconds.

// `warnings` is the converter's count: most warnings say "Warning:" only in
// English.
export function resultKind(status, warnings) {
  if (status !== 0) return 'failed';
  return warnings > 0 ? 'warnings' : 'converted';
}

// The converter names each skipped FM track in its progress lines.
export function fmTracksSkipped(text) {
  return /FM\s+ch\s*\d+\s+skipped/.test(text);
}

export function formatLength(seconds) {
  const s = Math.max(0, Math.round(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}
