/*
 * Reads and writes numbers and words the way sscanf and printf do in the C locale, built on
 * hand-written ASCII tests and std::from_chars and std::to_chars, which ignore the process locale.
 * Both integer readers share scanInteger. The float reader adds the sscanf edge cases that
 * from_chars treats differently, and it calls beyondTheTop to pick an infinity or a zero when
 * from_chars reports a value out of range.
 */
#include "particles/format/c_locale_text.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Tests ASCII only, unlike the <cctype> functions, so neither the locale nor a negative char can
// change the answer.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// For a number the float range cannot hold: whether it lies above the range
// (an infinity) rather than below it (a zero). The order of magnitude is the
// place of the first non-zero digit against the point plus the exponent.
bool beyondTheTop(const char* p, bool hex)
{
    // Example: "1e39" gives magnitude 1 and exponent 39, a total of 40, so an infinity. "1e-50"
    // gives 1 - 50, below zero, so a zero. Each hex digit counts as four binary places, to match
    // the binary "p" exponent.
    auto digit = hex ? isHexDigit : isDigit;
    std::int64_t magnitude = 0;
    bool seen = false;
    for (; digit(*p); ++p)
    {
        seen = seen || *p != '0';
        magnitude += seen ? 1 : 0;
    }
    if (*p == '.')
    {
        for (++p; digit(*p); ++p)
        {
            if (!seen && *p == '0')
            {
                --magnitude;
            }
            seen = seen || *p != '0';
        }
    }
    std::int64_t exponent = 0;
    if (lower(*p) == (hex ? 'p' : 'e'))
    {
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
        {
            ++p;
        }
        for (; isDigit(*p); ++p)
        {
            // Growth stops at a billion, so a long string of exponent digits cannot overflow the
            // int64; the sign test only needs the rough size.
            exponent = exponent < 1000000000 ? exponent * 10 + (*p - '0') : exponent;
        }
        exponent = negative ? -exponent : exponent;
    }
    return (hex ? magnitude * 4 : magnitude) + exponent > 0;
}
// sscanf refuses "inf" followed by part of "inity" ("infin"), where
// from_chars takes the "inf".
bool cutInfinity(const char* start, const char* end)
{
    // Only a three-character match ("inf") can be cut. Example: "infin" matches 2 of "inity", so
    // ScanFloat fails; "infinity" matches 5 and "infx" matches 0, and both pass.
    if (end - start != 3)
    {
        return false;
    }
    constexpr char kRest[] = "inity";
    int matched = 0;
    while (matched < 5 && lower(end[matched]) == kRest[matched])
    {
        ++matched;
    }
    return matched > 0 && matched < 5;
}
} // namespace

namespace
{
// Skips leading white space and one sign; answers whether the sign was minus.
bool skipSpaceAndSign(const char*& p)
{
    while (isSpace(*p))
    {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
    {
        ++p;
    }
    return negative;
}

// Reads a whole number as sscanf's "%d" (base 10) or "%i" (a leading "0x"
// for hexadecimal, "0" for octal) would, saturating at the int range.
bool scanInteger(const char* text, int& out, bool anyBase)
{
    if (text == nullptr)
    {
        return false;
    }
    const char* p = text;
    const bool negative = skipSpaceAndSign(p);
    if (!isDigit(*p))
    {
        return false;
    }
    int base = 10;
    // A leading 0 gives octal, and becomes hexadecimal only when "0x" is followed by a hex digit.
    // So "0x" alone reads as octal 0 and stops at the x.
    if (anyBase && *p == '0')
    {
        base = 8;
        if (lower(p[1]) == 'x' && isHexDigit(p[2]))
        {
            base = 16;
            p += 2;
        }
    }
    std::int64_t value = 0;
    for (;; ++p)
    {
        const char c = lower(*p);
        // A non-digit keeps digit equal to base and ends the loop, and so does a digit too large
        // for the base, such as 8 in octal.
        int digit = base;
        if (isDigit(c))
        {
            digit = c - '0';
        }
        else if (c >= 'a' && c <= 'f')
        {
            digit = c - 'a' + 10;
        }
        if (digit >= base)
        {
            break;
        }
        // Once the value is past INT_MAX it stops growing, so the int64 never overflows and the
        // clamp below gives INT_MAX or INT_MIN.
        value = value <= INT_MAX ? value * base + digit : value;
    }
    value = negative ? -value : value;
    out = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : static_cast<int>(value));
    return true;
}
} // namespace

bool ScanInt(const char* text, int& out)
{
    return scanInteger(text, out, false);
}

bool ScanIntAnyBase(const char* text, int& out)
{
    return scanInteger(text, out, true);
}

bool ScanFloat(const char* text, float& out)
{
    if (text == nullptr)
    {
        return false;
    }
    const char* p = text;
    const bool negative = skipSpaceAndSign(p);
    const char* end = p + std::strlen(p);
    float value = 0.0f;
    // Example: in "0x.8", a hex digit follows the point, so from_chars reads ".8" as hex and gives
    // 0.5. "0x." passes the first test below but not the second, and stays 0.
    if (p[0] == '0' && lower(p[1]) == 'x')
    {
        // sscanf refuses "0x" followed by neither a hexadecimal digit nor a
        // point, and reads "0x." as 0.
        if (!isHexDigit(p[2]) && p[2] != '.')
        {
            return false;
        }
        if (isHexDigit(p[2]) || isHexDigit(p[3]))
        {
            const std::from_chars_result r = std::from_chars(p + 2, end, value, std::chars_format::hex);
            if (r.ec == std::errc::result_out_of_range)
            {
                value = beyondTheTop(p + 2, true) ? std::numeric_limits<float>::infinity() : 0.0f;
            }
        }
    }
    else
    {
        // from_chars would take a second minus sign.
        if (*p == '-')
        {
            return false;
        }
        const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
        if (r.ec == std::errc::invalid_argument || cutInfinity(p, r.ptr))
        {
            return false;
        }
        if (r.ec == std::errc::result_out_of_range)
        {
            value = beyondTheTop(p, false) ? std::numeric_limits<float>::infinity() : 0.0f;
        }
    }
    out = negative ? -value : value;
    return true;
}

bool ScanWord(const char* text, char* out, std::size_t capacity)
{
    if (text == nullptr || capacity == 0)
    {
        return false;
    }
    const char* p = text;
    while (isSpace(*p))
    {
        ++p;
    }
    if (*p == '\0')
    {
        return false;
    }
    std::size_t n = 0;
    // A word longer than capacity - 1 characters is cut, and the rest is dropped without notice.
    for (; p[n] != '\0' && !isSpace(p[n]) && n + 1 < capacity; ++n)
    {
        out[n] = p[n];
    }
    out[n] = '\0';
    return true;
}

std::size_t FormatFixed5(float value, char* out, std::size_t capacity)
{
    return FormatFixed(value, 5, out, capacity);
}

std::size_t FormatFixed(float value, int decimals, char* out, std::size_t capacity)
{
    if (capacity == 0)
    {
        return 0;
    }
    const std::to_chars_result r =
        std::to_chars(out, out + capacity - 1, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
    {
        out[0] = '\0';
        return 0;
    }
    *r.ptr = '\0';
    return static_cast<std::size_t>(r.ptr - out);
}

int CompareNoCase(const char* a, const char* b)
{
    a = a != nullptr ? a : "";
    b = b != nullptr ? b : "";
    for (;; ++a, ++b)
    {
        const unsigned char ca = static_cast<unsigned char>(lower(*a));
        const unsigned char cb = static_cast<unsigned char>(lower(*b));
        if (ca != cb || ca == '\0')
        {
            return ca - cb;
        }
    }
}

void CopyCut(char* out, const char* text, std::size_t capacity)
{
    if (capacity == 0)
    {
        return;
    }
    text = text != nullptr ? text : "";
    std::size_t n = 0;
    for (; text[n] != '\0' && n + 1 < capacity; ++n)
    {
        out[n] = text[n];
    }
    out[n] = '\0';
}
