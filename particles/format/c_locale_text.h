#pragma once

#include <cstddef>

// Numbers and names in the library's text files read and written as the C
// locale does, whatever locale the process runs in: a decimal comma in the
// user's settings must not change what a definition file says. Case-blind
// comparisons fold ASCII letters only.

// As sscanf's "%d": leading white space, an optional sign, decimal digits.
// False, with out untouched, when no digit follows; a value beyond the int
// range saturates.
bool ScanInt(const char* text, int& out);

// As sscanf's "%i": like ScanInt, but a leading "0x" (followed by a hex digit)
// reads hexadecimal and a leading "0" octal.
bool ScanIntAnyBase(const char* text, int& out);

// As sscanf's "%f" in the C locale: leading white space, an optional sign,
// then a decimal or hexadecimal number, "inf", "infinity" or "nan" (any case).
// False, with out untouched, when no number starts the text; a value beyond
// the float range gives an infinity, one below it a zero.
bool ScanFloat(const char* text, float& out);

// As sscanf's "%s" into a buffer of capacity bytes: skips leading white space
// and copies the word up to the next white space, cut to capacity - 1
// characters. False, with out untouched, when the text holds no word.
bool ScanWord(const char* text, char* out, std::size_t capacity);

// As printf's "%.5f" in the C locale; answers the length written (the text
// is terminated), or 0 with out emptied when it does not fit in capacity.
std::size_t FormatFixed5(float value, char* out, std::size_t capacity);
// The same with the given number of decimals ("%f" is 6).
std::size_t FormatFixed(float value, int decimals, char* out, std::size_t capacity);

// strcmp with ASCII letters folded to lower case; null reads as "".
int CompareNoCase(const char* a, const char* b);

// Copies text into out cut to capacity - 1 characters; null copies "".
void CopyCut(char* out, const char* text, std::size_t capacity);
