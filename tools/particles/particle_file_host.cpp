/*
 * Gives the particle library a platform for tools. Render resources are heap objects that draw
 * nothing, files are opened read-only on the host, and memory comes from malloc. Init falls back
 * to a small built-in pool when given no settings. The destructor closes any open file before it
 * shuts the library down. ReadString reads each line through ReadTextLine, counts newlines as it
 * goes, and passes the line to NoteLine, which follows the token reader and records in
 * mSkippedLines each line whose first word names no token.
 */
#include "tools/particles/particle_file_host.h"

#include "particles/format/archive_tokens.h"
#include "particles/format/c_locale_text.h"
#include "particles/format/text_line.h"
#include "particles/format/token_archive.h"
#include "particles/render/platform_resources.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Resources with names only: a tool reads and writes definitions and draws
// nothing.
class CNoTexture : public CPSTexture
{
public:
    void SelectTexture() override {}
    void SetAttachedShader(CPSShader*) override {}
};

class CNoShader : public CPSShader
{
public:
    // A null name becomes the empty string, so GetName returns a valid C string in either case.
    explicit CNoShader(const char* name) : mName(name != nullptr ? name : "") {}
    void SetParam(const char*, void*, unsigned int) override {}
    void SetTexParam(const char*, CPSTexture*) override {}
    void SetTechnique(const char*) override {}
    void SetParam(unsigned int, void*, unsigned int) override {}
    void SetTexParam(unsigned int, CPSTexture*) override {}
    void ResetParams() override {}
    void SetTechnique(unsigned int) override {}
    // Every lookup answers -1, whatever name or semantic is asked for.
    int GetParamId(const char*) override { return -1; }
    int GetParamIdBySemantic(const char*, unsigned int) override { return -1; }
    int GetTechniqueId(const char*) override { return -1; }
    const char* GetTechniqueName() override { return ""; }
    const char* GetName() override { return mName.c_str(); }

private:
    std::string mName;
};

class CNoPrimitive : public CPSPrimitive
{
public:
    // There is no vertex storage behind this primitive, so Lock hands out null.
    SPSVertex* Lock() override { return nullptr; }
    void Unlock() override {}
    void SetNumVerts(int) override {}
    void Resize(int) override {}
    void Render(CPSShader*) override {}
    bool GetRenderImmediately() const override { return true; }
};

// Keeps the name it was asked for, so that the file written names it again.
class CNoMesh : public CPSMesh
{
public:
    explicit CNoMesh(const char* name) : mName(name != nullptr ? name : "") {}
    const char* GetName() override { return mName.c_str(); }
    // A fixed unit radius around a zero centre, since no geometry is ever loaded.
    float GetRadius() override { return 1.0f; }
    const SPSBaseVector& GetCentre() override { return mCentre; }
    void Render(const SPSBaseVector&, const SPSBaseMatrix&, const CParticle*) override {}
    void Render(const SPSBaseVector&, const SPSBaseMatrix&) override {}

private:
    std::string mName;
    SPSBaseVector mCentre{0.0f, 0.0f, 0.0f, 0.0f};
};

// The white space ReadTextLine passes over before a line.
bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A pool of one page of eight records: a tool starts no particles.
constexpr SPSInit kToolInit{1, 8, 700, 400, 300, 400, 800, 600, 200, 600, 900, 800, 100, 101};
} // namespace

CParticleFileHost::~CParticleFileHost()
{
    // The file is closed whether or not Init succeeded; Shutdown is called only for a library that
    // Init brought up.
    CloseFile();
    if (mbInitialised)
    {
        Shutdown();
    }
}

bool CParticleFileHost::Init(const SPSInit* init)
{
    // A null init uses kToolInit. The result is kept so that the destructor knows whether Shutdown
    // is owed.
    mbInitialised = CParticleInterface::Init(init != nullptr ? init : &kToolInit);
    return mbInitialised;
}

CPSTexture* CParticleFileHost::GetTexture(const char*)
{
    // With nothrow new, a failed allocation gives the library null instead of an exception. The
    // name is ignored because a CNoTexture holds none.
    return new (std::nothrow) CNoTexture;
}

CPSMesh* CParticleFileHost::GetMesh(const char* name)
{
    return new (std::nothrow) CNoMesh(name);
}

void CParticleFileHost::ReleaseTexture(CPSTexture* texture)
{
    // Deletes what GetTexture allocated with plain new; deleting null does nothing.
    delete texture;
}

void CParticleFileHost::ReleaseMesh(CPSMesh* mesh)
{
    delete mesh;
}

CPSPrimitive* CParticleFileHost::CreatePrimitive(int)
{
    return new (std::nothrow) CNoPrimitive;
}

void CParticleFileHost::ReleasePrimitive(CPSPrimitive* primitive)
{
    delete primitive;
}

CPSShader* CParticleFileHost::CreateShader(const char* name)
{
    return new (std::nothrow) CNoShader(name);
}

// A flat ground at height 0 with an upward normal. Each output is written only when its pointer is
// non-null.
void CParticleFileHost::GroundCheck(float, float, float* height, SPSBaseVector* normal, unsigned int* colour,
                                    unsigned int)
{
    if (height != nullptr)
    {
        *height = 0.0f;
    }
    if (normal != nullptr)
    {
        *normal = SPSBaseVector(0.0f, 1.0f, 0.0f, 0.0f);
    }
    if (colour != nullptr)
    {
        *colour = 1;
    }
}

bool CParticleFileHost::OpenFileForReading(const char* name)
{
    // Only one file may be open at a time; a second open fails and leaves the first one open.
    if (mpFile != nullptr)
    {
        return false;
    }
    mpFile = std::fopen(name, "rb");
    // Line counting and the number-follow state restart with each file, so line numbers are
    // counted per file.
    miLineEnds = 0;
    miNumberLinesToCome = 0;
    // When fopen fails mpFile stays null, and later ReadString calls return false.
    return mpFile != nullptr;
}

bool CParticleFileHost::ReadString(char* buffer, int size)
{
    if (mpFile == nullptr)
    {
        return false;
    }
    // The line a text starts on: white space, empty lines among it, comes
    // before it.
    int line = 0;
    // The lambda sets line to the newlines seen so far plus one at the first non-blank character.
    // For example, after two empty lines miLineEnds is 2 and the text's line is 3. A newline is
    // itself blank, so it never sets line before it is counted.
    const bool read = ReadTextLine(
        [this, &line]()
        {
            const int c = std::fgetc(mpFile);
            if (line == 0 && c >= 0 && !isBlank(c))
            {
                line = miLineEnds + 1;
            }
            if (c == '\n')
            {
                ++miLineEnds;
            }
            return c;
        },
        buffer, size);
    if (read)
    {
        // Only a line that was actually read is noted; at end of file nothing is recorded.
        NoteLine(line, buffer);
    }
    return read;
}

// Follows the token reader's view of the lines: the two lines after a number
// token whose value is "NUMBER_VERSION_2" belong to that number.
void CParticleFileHost::NoteLine(int line, const char* text)
{
    // The two lines after a second-form number hold its values, not tokens, so they are passed
    // over without a lookup.
    if (miNumberLinesToCome > 0)
    {
        --miNumberLinesToCome;
        return;
    }
    char token[CTokenArchive::kLineSize];
    // A line with no word is ignored.
    if (!ScanWord(text, token, sizeof token))
    {
        return;
    }
    const EArchiveToken id = FindToken(token);
    if (id == eTokNone)
    {
        // The first word is no token, so the line is kept with its number.
        mSkippedLines.push_back({line, token});
        return;
    }
    const ETokenKind kind = GetTokenKind(id);
    // The value word is scanned from just past the place where the token text first appears in the
    // line.
    const char* afterToken = std::strstr(text, token) + std::strlen(token);
    char value[CTokenArchive::kLineSize];
    if ((kind == eKindNumber || kind == eKindRadius) && ScanWord(afterToken, value, sizeof value) &&
        std::strcmp(value, "NUMBER_VERSION_2") == 0)
    {
        // The next two calls of NoteLine are taken up by the early return above.
        miNumberLinesToCome = 2;
    }
}

void CParticleFileHost::CloseFile()
{
    if (mpFile != nullptr)
    {
        std::fclose(mpFile);
        // Setting the pointer to null lets CloseFile run again, for example from the destructor
        // after the tool has already closed the file.
        mpFile = nullptr;
    }
}

void* CParticleFileHost::Malloc(unsigned long size)
{
    // malloc's blocks are aligned for any object, as the library needs.
    return std::malloc(size != 0 ? size : 1);
}

void CParticleFileHost::Free(void* p)
{
    std::free(p);
}
