// Message and exit routines. Every text goes to the context's message
// stream; ending a conversion goes through exit_program, which releases every
// tracked block and then unwinds to the caller of run_conversion.
#pragma once

struct ConversionContext;
struct MessageStream;

// Thrown by exit_program; run_conversion turns it into its return value.
struct ConversionExit {
  int status;
};

// Formats like printf and writes the result to the message stream. Texts
// longer than the classic 256-byte buffer are written whole rather than cut.
void print_to(MessageStream& stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void put_to(MessageStream& stream, const char* text);

// Writes the formatted message to the message stream and ends the conversion.
[[noreturn]] void fatal(ConversionContext& ctx, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void exit_program(ConversionContext& ctx, int status);
