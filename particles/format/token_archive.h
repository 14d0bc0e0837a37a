#pragma once

#include "particles/format/archive_tokens.h"
#include "particles/runtime/memory_base.h"

#include <cstddef>

class CParticleDescriptor;
class CParticleSet;
struct CNumber;

// The line source of a definition file: it reads through the platform
// interface, which holds the one open file. The library only reads; a storing
// archive (tools and tests) derives from it and overrides IsStoring and
// WriteString.
class CJCLArchive
{
public:
    CJCLArchive() = default;
    CJCLArchive(const CJCLArchive&) = delete;
    CJCLArchive& operator=(const CJCLArchive&) = delete;
    virtual ~CJCLArchive() = default;

    virtual bool IsStoring() { return false; }
    // One line without its line end; false at the end of the file with
    // nothing read.
    virtual bool ReadString(char* buffer, int size);
    // The reading archive discards what the writers produce.
    virtual void WriteString(const char*) {}
    // Non-zero when the file opened.
    virtual int OpenForReading(const char* path);
    virtual void Close();
    virtual const char* GetFileName() { return nullptr; }
};

// What ReadToken answers.
enum ETokenResult : int
{
    // The file cannot be read further: it ended, or it records more
    // references than the tables hold. The reader fails the file.
    eTokenEnd = -1,
    // The line holds no token, lacks its value, or no place was given.
    eTokenSkipped = 0,
    eTokenTaken = 1,
};

// The token layer over an archive: one logical entry at a time (a line, or
// three for a number in the second form), the references of the file recorded
// by name and resolved against the whole set once every descriptor of the file
// exists, and the line writers. One per file read.
class CTokenArchive : public CDynamicMemoryBase
{
public:
    static constexpr int kMaxRelocations = 10000;
    // Line and value buffers, terminator included; a line keeps at most 999
    // characters.
    static constexpr int kLineSize = 1000;
    static constexpr std::size_t kWriteLineSize = 400;

    explicit CTokenArchive(CJCLArchive& archive);
    CTokenArchive(const CTokenArchive&) = delete;
    CTokenArchive& operator=(const CTokenArchive&) = delete;
    // Frees the names still recorded; their targets keep what they hold.
    ~CTokenArchive();

    // Reads one entry. token gets the id found (eTokNone for a first word that
    // is no token). s, when given, holds kLineSize characters; size is not
    // used. A number needs i (its first entry index) and n.
    int ReadToken(EArchiveToken* token, int* i, float* f, char* s, CNumber* n, unsigned int size);
    // Binds the field that receives the descriptor of entry index.
    void GetPD(int index, CParticleDescriptor** target);
    // Copies read into target and binds target's function to entry index.
    void GetNumber(int index, const CNumber& read, CNumber* target);
    // Resolves every entry against the set (names compared without case) and
    // frees the names; the count is 0 afterwards.
    void HandleRelocation(CParticleSet* set);
    void ClearRelocates();

    void WriteToken(EArchiveToken token, int value);
    void WriteToken(EArchiveToken token, float value);
    void WriteToken(EArchiveToken token, const char* text);
    void WriteToken(EArchiveToken token, CParticleDescriptor* pd);
    void WriteToken(EArchiveToken token, CNumber* number);

    static const char* GetStringForToken(EArchiveToken token) { return GetTokenName(token); }

    bool IsStoring() const { return mbStoring; }
    int GetRelocationCount() const { return miNumRelocates; }
    // The file ended under a read (rather than a table or memory running out).
    bool ReachedEnd() const { return mbReachedEnd; }

private:
    // False at the end of the file; the line is cut to 999 characters.
    bool ReadLine(char* line);
    // Records text as a new entry; -1 when the tables are full or memory runs
    // out.
    int Record(const char* text);
    // The animated-number forms; eTokenEnd when the file ends inside one.
    int ReadNumber(const char* afterValue, int* i, CNumber* n, bool twoTargets);
    void FreeNames();

    CJCLArchive& mArchive;
    bool mbStoring;
    bool mbReachedEnd = false;
    int miNumRelocates = 0;
    char* mNames[kMaxRelocations];
    CParticleDescriptor** mTargets[kMaxRelocations];
    char mLine[kLineSize];
    char mWord1[kLineSize];
    char mWord2[kLineSize];
};

// pd_cmp for the binary search of the resolver: the key name against the name
// of the descriptor an element points to, without case.
int pd_cmp(const void* key, const void* element);

// Formats into buffer, never past size bytes (the text is cut); answers the
// length written.
int TSprintfWrapper(char* buffer, unsigned long size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
