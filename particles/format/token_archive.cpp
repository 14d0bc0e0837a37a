/*
 * Reads and writes particle definition files as token lines. CJCLArchive hands line reads and file
 * opening and closing to the platform interface in CParticleInterface::mPI. Each ReadToken call
 * takes one line, splits off the token word and its value, and stores any descriptor reference (a
 * plain reference or an animated number's function) by name in a table, answering the entry's
 * index. The caller binds a field to that index with GetPD or GetNumber. Once the set holds every
 * descriptor of the file, HandleRelocation looks each name up by binary search over the set and
 * writes the result into the bound field. The WriteToken overloads write the same line forms that
 * the reader parses.
 */
#include "particles/format/token_archive.h"

#include "particles/format/c_locale_text.h"
#include "particles/format/particle_set.h"
#include "particles/runtime/number.h"
#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_interface.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Stands in place of a value to say that the number continues over the next two lines.
constexpr char kNumberVersion2[] = "NUMBER_VERSION_2";
// Written for a missing descriptor or function. It is also taken as the function name when a
// number line has none. It is recorded like any other name, so it resolves to null unless some
// descriptor bears that name.
constexpr char kNoneName[] = "NONE";

// Takes a plain char, so no cast to unsigned char is needed and the locale plays no part, unlike
// std::isspace.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first white-space-delimited word at or after text, copied into word
// (kLineSize); answers the position after it, or null when there is none.
const char* splitWord(const char* text, char* word)
{
    while (isSpace(*text))
    {
        ++text;
    }
    if (*text == '\0')
    {
        word[0] = '\0';
        return nullptr;
    }
    // The word has no bound. The text always comes from a line of at most kLineSize - 1
    // characters, so any word fits a kLineSize buffer.
    std::size_t n = 0;
    while (text[n] != '\0' && !isSpace(text[n]))
    {
        word[n] = text[n];
        ++n;
    }
    word[n] = '\0';
    return text + n;
}

// The text after end and the one separating character that follows it.
const char* afterOneSeparator(const char* end)
{
    // Only one separator is skipped. For "TOKEN  a b", end sits at the first space after TOKEN, so
    // the answer is " a b" with its second space kept.
    return *end != '\0' ? end + 1 : end;
}

// Appends a float as "%f" does in the C locale.
void appendFloat(char* line, std::size_t capacity, float value)
{
    const std::size_t used = std::strlen(line);
    FormatFixed(value, 6, line + used, capacity - used);
}

void appendText(char* line, std::size_t capacity, const char* text)
{
    const std::size_t used = std::strlen(line);
    CopyCut(line + used, text, capacity - used);
}
} // namespace

bool CJCLArchive::ReadString(char* buffer, int size)
{
    const bool read = CParticleInterface::mPI->ReadString(buffer, size);
    // The buffer is measured even when nothing was read, so the platform reader must leave it
    // terminated in that case.
    const std::size_t length = std::strlen(buffer);
    // Only one trailing LF is removed; a CR before it stays in the text.
    if (length > 0 && buffer[length - 1] == '\n')
    {
        buffer[length - 1] = '\0';
    }
    return read;
}

int CJCLArchive::OpenForReading(const char* path)
{
    return CParticleInterface::mPI->OpenFileForReading(path) ? 1 : 0;
}

void CJCLArchive::Close()
{
    CParticleInterface::mPI->CloseFile();
}

// The archive's mode is read once. The archive is fully built before it is passed in, so a derived
// archive's IsStoring override is already in force here.
CTokenArchive::CTokenArchive(CJCLArchive& archive) : mArchive(archive), mbStoring(archive.IsStoring())
{
    mLine[0] = '\0';
}

CTokenArchive::~CTokenArchive()
{
    FreeNames();
}

void CTokenArchive::ClearRelocates()
{
    // Every one of the kMaxRelocations slots is cleared, not just those below the count.
    // HandleRelocation writes through any non-null target below the count, so unbound slots must
    // be null.
    for (CParticleDescriptor**& target : mTargets)
    {
        target = nullptr;
    }
}

void CTokenArchive::FreeNames()
{
    // Only the entries below the count are freed. Their targets stay bound until ClearRelocates.
    for (int k = 0; k < miNumRelocates; ++k)
    {
        CParticleInterface::mPI->DynamicFree(mNames[k]);
        mNames[k] = nullptr;
    }
    miNumRelocates = 0;
}

bool CTokenArchive::ReadLine(char* line)
{
    line[0] = '\0';
    // Only a failed read sets mbReachedEnd. A full table also answers eTokenEnd, but leaves the
    // flag false, so the caller can tell the two apart.
    if (!mArchive.ReadString(line, kLineSize))
    {
        mbReachedEnd = true;
        return false;
    }
    return true;
}

int CTokenArchive::Record(const char* text)
{
    // At this point ReadToken answers eTokenEnd without mbReachedEnd being set.
    if (miNumRelocates >= kMaxRelocations)
    {
        return -1;
    }
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(CParticleInterface::mPI->DynamicMalloc(length + 2));
    if (copy == nullptr)
    {
        return -1;
    }
    std::memcpy(copy, text, length + 1);
    mNames[miNumRelocates] = copy;
    // The index is the count before this entry, so entries are numbered 0, 1, 2 in reading order.
    // GetPD accepts only these numbers.
    return miNumRelocates++;
}

int CTokenArchive::ReadToken(EArchiveToken* token, int* i, float* f, char* s, CNumber* n, unsigned int)
{
    if (!ReadLine(mLine))
    {
        *token = eTokNone;
        return eTokenEnd;
    }
    const char* afterToken = splitWord(mLine, mWord1);
    // Example: "TOKEN 2.5" gives mWord1 "TOKEN", mWord2 "2.5" and afterValue at the terminator.
    // "TOKEN" alone leaves afterValue null and mWord2 empty.
    const char* afterValue = afterToken != nullptr ? splitWord(afterToken, mWord2) : nullptr;
    if (afterValue == nullptr)
    {
        mWord2[0] = '\0';
    }
    const bool hasValue = afterValue != nullptr;
    // A blank line leaves afterToken null and never reaches FindToken.
    const EArchiveToken id = afterToken != nullptr ? FindToken(mWord1) : eTokNone;
    *token = id;
    if (id == eTokNone)
    {
        return eTokenSkipped;
    }
    // The rest of the line after the token name and exactly one separator.
    const char* rest = afterOneSeparator(afterToken);
    switch (GetTokenKind(id))
    {
    case eKindNone:
        return eTokenTaken;
    case eKindInt:
        // Only the second word is scanned; any words after it are ignored.
        return i != nullptr && hasValue && ScanIntAnyBase(mWord2, *i) ? eTokenTaken : eTokenSkipped;
    case eKindFloat:
        return f != nullptr && hasValue && ScanFloat(mWord2, *f) ? eTokenTaken : eTokenSkipped;
    case eKindString:
        if (s == nullptr || !hasValue)
        {
            return eTokenSkipped;
        }
        // Takes the whole rest of the line, inner spaces and later words included, not just
        // mWord2. s must hold kLineSize bytes.
        CopyCut(s, rest, kLineSize);
        return eTokenTaken;
    case eKindReference:
    {
        if (s == nullptr || i == nullptr || !hasValue)
        {
            return eTokenSkipped;
        }
        // The whole rest of the line is recorded, so a name containing spaces stays whole. *i
        // receives the entry index for a later GetPD; s is required but not written.
        const int index = Record(rest);
        if (index < 0)
        {
            return eTokenEnd;
        }
        *i = index;
        return eTokenTaken;
    }
    case eKindNumber:
    case eKindRadius:
        if (i == nullptr || n == nullptr)
        {
            return eTokenSkipped;
        }
        // A radius records its function twice, as entries first and first + 1, so that the caller
        // can bind two fields.
        return ReadNumber(afterValue, i, n, GetTokenKind(id) == eKindRadius);
    }
    return eTokenSkipped;
}

int CTokenArchive::ReadNumber(const char* afterValue, int* i, CNumber* n, bool twoTargets)
{
    const char* function = kNoneName;
    if (std::strcmp(mWord2, kNumberVersion2) != 0)
    {
        ScanFloat(mWord2, n->mValue);
        // afterValue points at the separator after the value, so afterValue + 1 is the rest of the
        // line. Example: "TOKEN 1.5 pulse" gives value 1.5 and function "pulse". A lone trailing
        // separator keeps NONE.
        if (afterValue != nullptr && *afterValue != '\0' && afterValue[1] != '\0')
        {
            function = afterValue + 1;
        }
    }
    else
    {
        // The second form has two more lines: "****1: value function", then a line of six fields.
        if (!ReadLine(mLine))
        {
            return eTokenEnd;
        }
        // mWord1 receives the "****1:" label, which is discarded.
        const char* afterFirst = splitWord(mLine, mWord1);
        const char* afterSecond = afterFirst != nullptr ? splitWord(afterFirst, mWord2) : nullptr;
        if (afterSecond != nullptr)
        {
            ScanFloat(mWord2, n->mValue);
            if (*afterSecond != '\0' && afterSecond[1] != '\0')
            {
                function = afterSecond + 1;
            }
        }
        // The function name lives in mLine, which the next line overwrites.
        CopyCut(mWord2, function, kLineSize);
        function = mWord2;
        // The third line: its label goes to mWord1 and its fields follow.
        if (!ReadLine(mLine))
        {
            return eTokenEnd;
        }
        const char* fields = splitWord(mLine, mWord1);
        if (fields != nullptr)
        {
            // "%i %f %i %f %i %i": a field that does not scan ends the scan,
            // leaving it and those after it as they were.
            const char* p = afterOneSeparator(fields);
            // Each field is split into mWord1 (the line's first word is no
            // longer needed), which holds any word of a line.
            auto scanInt = [this, &p](std::int32_t& out) {
                int value = 0;
                const char* next = splitWord(p, mWord1);
                if (next == nullptr || !ScanIntAnyBase(mWord1, value))
                {
                    return false;
                }
                out = value;
                p = next;
                return true;
            };
            auto scanFloat = [this, &p](float& out) {
                const char* next = splitWord(p, mWord1);
                if (next == nullptr || !ScanFloat(mWord1, out))
                {
                    return false;
                }
                p = next;
                return true;
            };
            (void)(scanInt(n->miInput) && scanFloat(n->mPeriod) && scanInt(n->mbRandomPhase) &&
                   scanFloat(n->mSpareFloat) && scanInt(n->miChannel) && scanInt(n->miSpareInt));
        }
    }
    // In both forms function now points into a buffer that stays valid until Record copies it.
    const int first = Record(function);
    // If the second record fails, the first one stays recorded and counted.
    if (first < 0 || (twoTargets && Record(function) < 0))
    {
        return eTokenEnd;
    }
    *i = first;
    return eTokenTaken;
}

void CTokenArchive::GetPD(int index, CParticleDescriptor** target)
{
    // An index outside the recorded entries binds nothing, so HandleRelocation never writes that
    // field.
    if (index >= 0 && index < miNumRelocates)
    {
        mTargets[index] = target;
    }
}

void CTokenArchive::GetNumber(int index, const CNumber& read, CNumber* target)
{
    *target = read;
    // The copy brings read's mpFunction along. HandleRelocation replaces it only if this index was
    // valid and its target was not rebound.
    GetPD(index, &target->mpFunction);
}

int pd_cmp(const void* key, const void* element)
{
    // element points at one slot of the array, which itself points to a descriptor.
    const auto* pd = *static_cast<CParticleDescriptor* const*>(element);
    return CompareNoCase(static_cast<const char*>(key), pd->mName);
}

void CTokenArchive::HandleRelocation(CParticleSet* set)
{
    CParticleDescriptor** sorted = nullptr;
    std::size_t count = 0;
    for (CParticleDescriptor* pd = set->mpFirstPD; pd != nullptr; pd = pd->mpNextInSet)
    {
        ++count;
    }
    if (count > 0)
    {
        sorted = static_cast<CParticleDescriptor**>(
            CParticleInterface::mPI->DynamicMalloc(count * sizeof(CParticleDescriptor*)));
    }
    // With an empty set or a failed allocation, every bound target is set to null.
    if (sorted != nullptr)
    {
        std::size_t k = 0;
        for (CParticleDescriptor* pd = set->mpFirstPD; pd != nullptr; pd = pd->mpNextInSet)
        {
            sorted[k++] = pd;
        }
    }
    for (int e = 0; e < miNumRelocates; ++e)
    {
        if (mTargets[e] != nullptr)
        {
            // bsearch needs the array in the order pd_cmp compares. The array is copied in list
            // order, not sorted here, so the set's list must already run by name, without case.
            // Among equal names, which match is found is unspecified.
            void* found = sorted != nullptr
                              ? std::bsearch(mNames[e], sorted, count, sizeof(CParticleDescriptor*), pd_cmp)
                              : nullptr;
            *mTargets[e] = found != nullptr ? *static_cast<CParticleDescriptor**>(found) : nullptr;
        }
    }
    if (sorted != nullptr)
    {
        CParticleInterface::mPI->DynamicFree(sorted);
    }
    // The count drops to 0 while the targets stay bound. Without new reads, a second call resolves
    // nothing.
    FreeNames();
}

void CTokenArchive::WriteToken(EArchiveToken token, int value)
{
    char line[kWriteLineSize];
    // Every line ends in CRLF; the reader stops at either character.
    TSprintfWrapper(line, sizeof line, "%s %d\r\n", GetTokenName(token), value);
    mArchive.WriteString(line);
}

void CTokenArchive::WriteToken(EArchiveToken token, float value)
{
    char line[kWriteLineSize];
    TSprintfWrapper(line, sizeof line, "%s ", GetTokenName(token));
    // FormatFixed writes '.' as the decimal point whatever the process locale, so the reader's
    // ScanFloat can read it back.
    appendFloat(line, sizeof line, value);
    appendText(line, sizeof line, "\r\n");
    mArchive.WriteString(line);
}

void CTokenArchive::WriteToken(EArchiveToken token, const char* text)
{
    char line[kWriteLineSize];
    TSprintfWrapper(line, sizeof line, "%s %s\r\n", GetTokenName(token), text);
    mArchive.WriteString(line);
}

void CTokenArchive::WriteToken(EArchiveToken token, CParticleDescriptor* pd)
{
    // A null descriptor is written as NONE. On reading, NONE is recorded like any name.
    WriteToken(token, static_cast<const char*>(pd != nullptr ? pd->mName : kNoneName));
}

void CTokenArchive::WriteToken(EArchiveToken token, CNumber* number)
{
    char line[kWriteLineSize];
    // Only the second number form is written, as three lines: "<token> NUMBER_VERSION_2", "****1:
    // <value> <function>", then "****2:" followed by the six fields in the order ReadNumber scans
    // them.
    TSprintfWrapper(line, sizeof line, "%s %s\r\n", GetTokenName(token), kNumberVersion2);
    mArchive.WriteString(line);

    CopyCut(line, "****1: ", sizeof line);
    appendFloat(line, sizeof line, number->mValue);
    appendText(line, sizeof line, " ");
    appendText(line, sizeof line, number->mpFunction != nullptr ? number->mpFunction->mName : kNoneName);
    appendText(line, sizeof line, "\r\n");
    mArchive.WriteString(line);

    TSprintfWrapper(line, sizeof line, "****2: %i ", number->miInput);
    appendFloat(line, sizeof line, number->mPeriod);
    char middle[32];
    TSprintfWrapper(middle, sizeof middle, " %i ", number->mbRandomPhase);
    appendText(line, sizeof line, middle);
    appendFloat(line, sizeof line, number->mSpareFloat);
    // This line ends in a bare LF. The reader stops at CR or LF, so it reads back like the others.
    TSprintfWrapper(middle, sizeof middle, " %i %i\n", number->miChannel, number->miSpareInt);
    appendText(line, sizeof line, middle);
    mArchive.WriteString(line);
}

int TSprintfWrapper(char* buffer, unsigned long size, const char* format, ...)
{
    // With size 0 nothing is written, not even a terminator.
    if (size == 0)
    {
        return 0;
    }
    std::va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (wanted < 0)
    {
        buffer[0] = '\0';
        return 0;
    }
    // Answers the length actually kept. Example: size 8 with text that wants 10 characters keeps
    // 7, then the terminator.
    return static_cast<unsigned long>(wanted) < size ? wanted : static_cast<int>(size - 1);
}
