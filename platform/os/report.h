// Host only: how the debug report channel (OSReport, standard error) reads on
// a terminal a program shares with others, and quoting text that came from
// outside before it is echoed in a report.
#pragma once

#include <string>
#include <string_view>

// Every line of the channel begins "name: " (the program's or tool's name);
// an empty name, the default, leaves lines as written. The channel writes
// valid UTF-8: a byte that is not part of a well-formed sequence (a stray
// continuation byte, a cut or overlong sequence, a surrogate, a code point
// past U+10FFFF) is written as "\xhh".
void OSHostSetReportPrefix(const char* name);
// When on, a whole line identical to one already written is dropped, so a
// fault met every frame is reported once. Off by default.
void OSHostSetReportRepeatsDropped(bool dropped);
// Forgets the lines written so far (tests).
void OSHostForgetReportedLines();

// The length of the well-formed UTF-8 sequence at text, of the `length`
// bytes there (RFC 3629: no overlong forms, no surrogates, nothing past
// U+10FFFF); 0 when there is none.
size_t OSHostUtf8SequenceLength(const unsigned char* text, size_t length);

// The text with each control character written as an escape ("\n", "\t",
// "\r", else "\xHH"), so that an echoed argument or line stays on one line
// and cannot steer the terminal.
std::string OSHostQuoteControls(std::string_view text);
