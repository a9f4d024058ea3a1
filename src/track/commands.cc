// The command set of the track interpreter: which handler serves which byte,
// and the commands that have no MIDI counterpart and only leave a note on
// the progress line.
#include "base/context.h"
#include "base/messages.h"
#include "base/report.h"
#include "track/command_set.h"
#include "track/handlers.h"

namespace kelvo::internal {

namespace {

// A command the converter does not carry over: its text, and the argument
// bytes it skips.
struct ConsoleNote {
  uint8_t command;
  int args;
  const char* text;
};

const ConsoleNote kConsoleNotes[] = {
    {0x82, 0, msg::kCmdAtO},           {0x9B, 2, msg::kCmdY2},
    {0xA1, 1, msg::kCmdToneSwitch},    {0xA2, 1, msg::kCmdAdpcm},
    {0xA5, 1, msg::kCmdY15},           {0xA9, 1, msg::kCmdAdpcm},
    {0xB7, 1, msg::kCmdAdpcm},         {0xB8, 1, msg::kCmdAdpcm},
    {0xBA, 8, msg::kCmdOldSwitches},   {0xCE, 1, msg::kCmdJ},
    {0xCF, 0, msg::kCmdLoneRepeatByte}, {0xD5, 2, msg::kCmdQueryMn},
    {0xD7, 2, msg::kCmdQueryMn},       {0xD8, 2, msg::kCmdQueryMn},
    {0xE9, 1, msg::kCmdOldAtS},
};

void cmd_console_note(ConversionContext& ctx, TrackState& ts, uint8_t command) {
  for (const ConsoleNote& note : kConsoleNotes) {
    if (note.command != command) continue;
    put_to(ctx.messages, note.text);
    ts.read_pos += note.args;
    return;
  }
}

void cmd_nothing(ConversionContext&, TrackState&, uint8_t) {}

// C0H k: the structure sub-commands belong to the repeat commands, 11 and
// 12 are the marks; the others have no meaning.
void cmd_sub_command(ConversionContext& ctx, TrackState& ts, uint8_t) {
  uint8_t k = take_byte(ts);
  if (k <= 2) {
    put_to(ctx.messages, msg::kCmdReserved);
  } else if (k <= 10) {
    run_structure_command(ctx, ts, k);
  } else if (k <= 12) {
    write_mark(ctx, ts, k);
  } else {
    put_to(ctx.messages, msg::kCmdEmptySub);
  }
}

}  // namespace

CommandHandler command_set_handler(uint8_t command) {
  for (const ConsoleNote& note : kConsoleNotes)
    if (note.command == command) return cmd_console_note;
  switch (command) {
    case 0x83: return cmd_sync_wait;
    case 0x84: return cmd_restore_velocity;
    case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: return cmd_tempo;
    case 0x96: case 0x97: return cmd_relative_bend;
    case 0xA0: return cmd_program_change;
    case 0xA3: return cmd_set_channel;
    case 0xA7: return cmd_damper;
    case 0xA8: return cmd_bend_range;
    case 0xAA: case 0xAB: case 0xB6: return cmd_volume;
    case 0xAC: return cmd_release_mode;
    case 0xAD: return cmd_key_on;
    case 0xAF: return cmd_sync_send;
    case 0xB0: return cmd_volume_off;
    case 0xB1: case 0xB2: case 0xB3: return cmd_pan_fixed;
    case 0xB4: return cmd_pan;
    case 0xB5: return cmd_controller;
    case 0xB9: case 0xCA: case 0xCB: return cmd_velocity;
    case 0xBF: return cmd_release_all;
    case 0xC0: return cmd_sub_command;
    case 0xC8: case 0xC9: return cmd_pan_relative;
    case 0xCD: return cmd_held_key_on;
    case 0xD1: return cmd_absolute_bend;
    case 0xD2: return cmd_nrpn;
    case 0xD3: return cmd_bank_select;
    case 0xD9: case 0xDA: case 0xDB: return cmd_note_velocity;
    case 0xEA: return cmd_exclusive;
    case 0xEB: return cmd_exclusive_header;
    case 0xEC: return cmd_raw_block;
    case 0xED: return cmd_effect_sends;
    case 0xF0: return cmd_nothing;
    case 0xFC: return cmd_key_off_direct;
    case 0xFD: return cmd_key_on_direct;
    default: return nullptr;
  }
}

}  // namespace kelvo::internal
