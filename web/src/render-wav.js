// Renders a MIDI file to a WAV file (44.1 kHz, stereo, 16-bit) with a
// SoundFont synthesiser from spessasynth_core, with no audio device: the
// song's events in order, its set-up exclusive messages included, then the
// release of its last notes until the sound has died away (at most
// MAX_TAIL seconds).
export const SAMPLE_RATE = 44100;
const BLOCK = 128;
const MAX_TAIL = 4;
// A tenth of a second under this peak is silence.
const SILENT = 1e-4;

// core: the spessasynth_core module; soundBank: its parsed sound bank
// (core.SoundBankLoader.fromArrayBuffer); onProgress(fraction) now and then.
// Returns the WAV file's bytes.
export async function renderWav(core, midiBytes, soundBank, onProgress = () => {}) {
  const synth = new core.SpessaSynthProcessor(SAMPLE_RATE, { enableEventSystem: false });
  synth.soundBankManager.addSoundBank(soundBank, 'main');
  await synth.processorInitialized;
  const sequencer = new core.SpessaSynthSequencer(synth);
  // The MIDI file holds the loops as played; the song starts at its start.
  sequencer.loopCount = 0;
  sequencer.skipToFirstNoteOn = false;
  sequencer.loadNewSongList([core.BasicMIDI.fromArrayBuffer(copyOf(midiBytes))]);
  sequencer.play();

  const songSamples = Math.ceil(sequencer.duration * SAMPLE_RATE);
  const most = songSamples + MAX_TAIL * SAMPLE_RATE;
  const left = new Float32Array(most);
  const right = new Float32Array(most);
  const window = Math.round(SAMPLE_RATE / 10);
  let end = most;
  let quietSince = songSamples;
  for (let at = 0; at < most; at += BLOCK) {
    const n = Math.min(BLOCK, most - at);
    sequencer.processTick();
    synth.process(left, right, at, n);
    if (at >= songSamples) {
      if (peak(left, right, at, n) >= SILENT) quietSince = at + n;
      else if (at + n - quietSince >= window) {
        end = at + n;
        break;
      }
    }
    if (at % (SAMPLE_RATE * 2) < BLOCK) onProgress(Math.min(1, at / songSamples));
  }
  return new Uint8Array(core.audioToWav([left.subarray(0, end), right.subarray(0, end)], SAMPLE_RATE));
}

function peak(left, right, at, n) {
  let p = 0;
  for (let i = at; i < at + n; ++i) p = Math.max(p, Math.abs(left[i]), Math.abs(right[i]));
  return p;
}

function copyOf(bytes) {
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
}
