#pragma once

// The line reading that the platform's ReadString does for definition files:
// white space (and with it empty lines) is skipped, then characters are kept
// up to CR, LF or the end of the file; the line end is consumed. A line longer
// than size - 1 characters keeps its first size - 1, the rest of it is passed
// over. False only at the end of the file with nothing read. next() answers
// the next byte (0 to 255) or -1 at the end.
template <class NextByte> bool ReadTextLine(NextByte&& next, char* buffer, int size)
{
    auto isSpace = [](int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    int c = next();
    while (c >= 0 && isSpace(c))
    {
        c = next();
    }
    if (size > 0)
    {
        buffer[0] = '\0';
    }
    if (c < 0)
    {
        return false;
    }
    int length = 0;
    for (; c >= 0 && c != '\r' && c != '\n'; c = next())
    {
        if (length + 1 < size)
        {
            buffer[length++] = static_cast<char>(c);
        }
    }
    if (size > 0)
    {
        buffer[length] = '\0';
    }
    return true;
}
