// Plays a converted MIDI file with a SoundFont synthesiser (spessasynth_lib:
// its synthesiser runs in an AudioWorklet, its sequencer plays the file's
// events as they stand, set-up exclusive messages included). The SoundFont
// is asked for when something is first played. Where there is none, or the
// browser cannot run the synthesiser, `fallback` (player.js's player over
// the song's plan) plays instead, for the rest of the visit.
//
// Same calls as player.js: load({ plan, midi, duration }), play(), pause(),
// seek(time), position(), playing. onReady(name, synth) is told once the
// synthesiser plays with the SoundFont `name`, before any song: `synth` is
// spessasynth_lib's, whose events tell what it takes in.
import { Sequencer, WorkletSynthesizer } from 'spessasynth_lib';

export function createSoundFontPlayer({ fallback, getSoundFont, processorUrl, onEnd, onReady }) {
  let useFallback = false;
  let ready = null; // the synthesiser and its sequencer, once
  let starting = null;
  let sounding = false; // the sequencer plays (playing may be ahead of it)
  let song = null;
  let loaded = null; // the song the sequencer holds
  let playing = false;
  let offset = 0;

  async function start() {
    const ctx = new AudioContext();
    await ctx.audioWorklet.addModule(processorUrl);
    const synth = new WorkletSynthesizer(ctx);
    synth.connect(ctx.destination);
    await synth.isReady;
    const font = await getSoundFont();
    await synth.soundBankManager.addSoundBank(font.bytes.buffer.slice(font.bytes.byteOffset, font.bytes.byteOffset + font.bytes.byteLength), 'main');
    const sequencer = new Sequencer(synth, { skipToFirstNoteOn: false });
    // The MIDI file holds the loops as played.
    sequencer.loopCount = 0;
    onReady?.(font.name, synth);
    return { ctx, synth, sequencer };
  }

  function position() {
    if (useFallback) return fallback.position();
    if (!song) return 0;
    if (!sounding) return offset;
    const now = Math.min(ready.sequencer.currentTime, song.duration);
    if (now >= song.duration || ready.sequencer.isFinished) {
      pause();
      offset = 0;
      onEnd?.();
      return song.duration;
    }
    return now;
  }

  // Playing counts from the press: the synthesiser may still be starting.
  function pause() {
    if (useFallback) return fallback.pause();
    if (!playing) return;
    playing = false;
    if (!sounding) return;
    offset = Math.min(ready.sequencer.currentTime, song?.duration ?? 0);
    ready.sequencer.pause();
    sounding = false;
  }

  return {
    load(newSong) {
      if (useFallback) return fallback.load(newSong?.plan ?? null);
      pause();
      song = newSong;
      offset = 0;
      fallback.load(newSong?.plan ?? null);
    },
    async play() {
      if (useFallback) return fallback.play();
      if (!song || playing) return;
      playing = true;
      try {
        ready ??= await (starting ??= start());
      } catch {
        useFallback = true;
        playing = false;
        fallback.load(song.plan);
        await fallback.seek(offset);
        return fallback.play();
      }
      await ready.ctx.resume();
      // Paused, or another song loaded, while the synthesiser started.
      if (!playing || sounding) return;
      if (loaded !== song) {
        ready.sequencer.loadNewSongList([{ binary: song.midi.buffer.slice(song.midi.byteOffset, song.midi.byteOffset + song.midi.byteLength) }]);
        loaded = song;
        ready.sequencer.pause();
      }
      if (offset >= song.duration) offset = 0;
      ready.sequencer.currentTime = offset;
      ready.sequencer.play();
      sounding = true;
    },
    pause,
    async seek(time) {
      if (useFallback) return fallback.seek(time);
      const wasPlaying = playing;
      pause();
      offset = Math.max(0, Math.min(time, song ? song.duration : 0));
      if (wasPlaying) await this.play();
    },
    position,
    get playing() {
      return useFallback ? fallback.playing : playing;
    },
  };
}
