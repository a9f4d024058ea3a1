// The handlers of the track command set and the small helpers they share.
// Each family lives in its own file; the table in commands.cc maps bytes to
// them.
#pragma once

#include <cstdint>

#include "track/track_args.h"
#include "track/track_state.h"

namespace kelvo::internal {

struct ConversionContext;

// Controller c = v on the track's channel, at pending_delta.
void put_controller(ConversionContext& ctx, TrackState& ts, int controller, int value);
// A note-on (velocity 0 = note-off) on the track's channel, at pending_delta.
void put_note_on(ConversionContext& ctx, TrackState& ts, int note, int velocity);
// The pitch bend of the four bend components (left out when unchanged).
void put_pitch_bend(ConversionContext& ctx, TrackState& ts);

// Note-type commands (note_commands.cc; 00H-80H in note_command.h).
void note_or_rest_command(ConversionContext&, TrackState&, uint8_t);  // 00H-80H
void long_note(ConversionContext&, TrackState&, uint8_t);             // FEH
void portamento_note(ConversionContext&, TrackState&, uint8_t);       // E0H
void chord(ConversionContext&, TrackState&, uint8_t);                 // E2H
void wait(ConversionContext&, TrackState&, uint8_t);                  // D0H

// Repeats and jumps (repeats.cc).
void repeat_start(ConversionContext&, TrackState&, uint8_t);   // C1H
void repeat_end(ConversionContext&, TrackState&, uint8_t);     // C2H
void repeat_ending(ConversionContext&, TrackState&, uint8_t);  // C3H
void repeat_exit(ConversionContext&, TrackState&, uint8_t);    // C4H
void skip(ConversionContext&, TrackState&, uint8_t);           // F1H

// Modulation and fade commands (modulation_commands.cc).
void cmd_waveforms(ConversionContext&, TrackState&, uint8_t);             // 98H
void cmd_modes(ConversionContext&, TrackState&, uint8_t);                 // 99H
void cmd_amp_controller(ConversionContext&, TrackState&, uint8_t);        // 9AH
void cmd_sync(ConversionContext&, TrackState&, uint8_t);                  // 9CH
void cmd_amp_table_controller(ConversionContext&, TrackState&, uint8_t);  // A4H
void cmd_fade(ConversionContext&, TrackState&, uint8_t);                  // A6H, CCH
void cmd_amp_depth(ConversionContext&, TrackState&, uint8_t);             // AEH
void cmd_pitch_switch(ConversionContext&, TrackState&, uint8_t);          // BBH
void cmd_amp_switch(ConversionContext&, TrackState&, uint8_t);            // BCH
void cmd_slide_switch(ConversionContext&, TrackState&, uint8_t);          // BDH
void cmd_pressure_switch(ConversionContext&, TrackState&, uint8_t);       // BEH
void cmd_bend_legato(ConversionContext&, TrackState&, uint8_t);           // C5H
void cmd_enables(ConversionContext&, TrackState&, uint8_t);               // C7H
void cmd_speeds(ConversionContext&, TrackState&, uint8_t);                // D6H
void cmd_auto_bend(ConversionContext&, TrackState&, uint8_t);             // E1H
void cmd_pressure_table(ConversionContext&, TrackState&, uint8_t);        // E3H
void cmd_pitch_table(ConversionContext&, TrackState&, uint8_t);           // E4H
void cmd_amp_table(ConversionContext&, TrackState&, uint8_t);             // E5H
void cmd_pitch_depth(ConversionContext&, TrackState&, uint8_t);           // E6H
void cmd_delays(ConversionContext&, TrackState&, uint8_t);                // E8H
void cmd_pitch_mask_table(ConversionContext&, TrackState&, uint8_t);      // EEH
void cmd_amp_mask_table(ConversionContext&, TrackState&, uint8_t);        // EFH

// Channel voice (voice_commands.cc).
void cmd_restore_velocity(ConversionContext&, TrackState&, uint8_t);   // 84H
void cmd_relative_bend(ConversionContext&, TrackState&, uint8_t);      // 96H, 97H
void cmd_program_change(ConversionContext&, TrackState&, uint8_t);     // A0H
void cmd_set_channel(ConversionContext&, TrackState&, uint8_t);        // A3H
void cmd_damper(ConversionContext&, TrackState&, uint8_t);             // A7H
void cmd_bend_range(ConversionContext&, TrackState&, uint8_t);         // A8H
void cmd_volume(ConversionContext&, TrackState&, uint8_t);             // AAH, ABH, B6H
void cmd_release_mode(ConversionContext&, TrackState&, uint8_t);       // ACH
void cmd_key_on(ConversionContext&, TrackState&, uint8_t);             // ADH
void cmd_volume_off(ConversionContext&, TrackState&, uint8_t);         // B0H
void cmd_pan_fixed(ConversionContext&, TrackState&, uint8_t);          // B1H, B2H, B3H
void cmd_pan(ConversionContext&, TrackState&, uint8_t);                // B4H
void cmd_controller(ConversionContext&, TrackState&, uint8_t);         // B5H
void cmd_velocity(ConversionContext&, TrackState&, uint8_t);           // B9H, CAH, CBH
void cmd_pan_relative(ConversionContext&, TrackState&, uint8_t);       // C8H, C9H
void cmd_absolute_bend(ConversionContext&, TrackState&, uint8_t);      // D1H
void cmd_nrpn(ConversionContext&, TrackState&, uint8_t);               // D2H
void cmd_bank_select(ConversionContext&, TrackState&, uint8_t);        // D3H
void cmd_note_velocity(ConversionContext&, TrackState&, uint8_t);      // D9H, DAH, DBH
void cmd_key_off_direct(ConversionContext&, TrackState&, uint8_t);     // FCH
void cmd_key_on_direct(ConversionContext&, TrackState&, uint8_t);      // FDH

// Rows of the cross-track tables and marks (record_commands.cc).
void cmd_sync_wait(ConversionContext&, TrackState&, uint8_t);          // 83H
void cmd_sync_send(ConversionContext&, TrackState&, uint8_t);          // AFH
void cmd_tempo(ConversionContext&, TrackState&, uint8_t);              // 90H-95H
void write_mark(ConversionContext& ctx, TrackState& ts, uint8_t k);    // C0H 11, 12

// Exclusive and raw MIDI data (data_commands.cc).
void cmd_exclusive(ConversionContext&, TrackState&, uint8_t);          // EAH
void cmd_exclusive_header(ConversionContext&, TrackState&, uint8_t);   // EBH
void cmd_raw_block(ConversionContext&, TrackState&, uint8_t);          // ECH
void cmd_effect_sends(ConversionContext&, TrackState&, uint8_t);       // EDH

// Held notes (held_notes.cc).
void cmd_held_key_on(ConversionContext&, TrackState&, uint8_t);        // CDH
void cmd_release_all(ConversionContext&, TrackState&, uint8_t);        // BFH

}  // namespace kelvo::internal
