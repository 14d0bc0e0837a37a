#pragma once

#include "particles/runtime/memory_base.h"

#include <cstddef>

class CPSShader;
class CPSTexture;

inline constexpr int kShaderNameSize = 200;
inline constexpr int kShaderParamValues = 4;

// A textured descriptor's named shader values and textures, handed to its
// batch's shader each time the batch draws. The set belongs to its descriptor;
// batches only borrow it.
class CShaderParams : public CMemoryBase
{
public:
    class CShaderParam : public CMemoryBase
    {
    public:
        CShaderParam();

        char mName[kShaderNameSize];
        float mValues[kShaderParamValues];
        // 0 to 4 values in use.
        int mNumValues;
        // The shader's id for the name; -1 until looked up.
        int mId;
        // Only enabled entries are written and applied.
        bool mbEnabled;
    };

    class CShaderTexture : public CMemoryBase
    {
    public:
        CShaderTexture();

        char mName[kShaderNameSize];
        // Empty for none.
        char mTextureName[kShaderNameSize];
        CPSTexture* mpTexture;
        int mId;
        bool mbEnabled;
    };

    CShaderParams() = default;
    // Frees both arrays.
    ~CShaderParams();
    CShaderParams(const CShaderParams&) = delete;
    CShaderParams& operator=(const CShaderParams&) = delete;

    // Sets every entry's id from the shader by the entry's name and clears
    // mbNeedsIds.
    void LookUpIds(CPSShader& shader);

    CShaderTexture* mpTextures = nullptr;
    CShaderParam* mpParams = nullptr;
    int mNumParams = 0;
    int mNumTextures = 0;
    // The ids have not been looked up in the batch's shader yet.
    bool mbNeedsIds = false;
};

// Writes the set's one-line text form into out (capacity bytes, terminator
// included): the enabled value entries with their values, then the enabled
// texture entries, every token followed by a space. False, with out emptied,
// when the text does not fit.
bool WriteParamsToToken(const CShaderParams* params, char* out, std::size_t capacity);

// Reads a text form into a new set, cutting the text up in place. Counts that
// the text cannot hold are bounded by its tokens, a missing token reads as an
// empty one, a value entry keeps its first four values. Null when memory runs
// out.
CShaderParams* CreateParamsFromToken(char* text);

// strtok that honours double quotes: a token ended by a delimiter and quoted
// loses its first character and the one before the delimiter. One scan at a
// time: a non-null text starts one, null continues it; null at its end.
char* stringParse(char* text, const char* delimiters);
