#include "particles/render/shader_params.h"

#include "particles/format/c_locale_text.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/particle_interface.h"

#include <charconv>
#include <cstring>

namespace
{
constexpr char kSpace[] = " ";

// The scan position of stringParse: null when no scan is in progress.
constinit char* sParsePosition = nullptr;

bool isDelimiter(char c, const char* delimiters)
{
    return c != '\0' && std::strchr(delimiters, c) != nullptr;
}

// An upper bound of the tokens the scan in progress has left: the runs of
// characters other than spaces (a quoted token may hold several).
int tokensLeft()
{
    int runs = 0;
    for (const char* p = sParsePosition; p != nullptr && *p != '\0'; ++p)
    {
        if (*p != ' ' && (p == sParsePosition || p[-1] == ' '))
        {
            ++runs;
        }
    }
    return runs;
}

// The next token of the scan; a missing one reads as an empty one.
const char* nextToken()
{
    const char* token = stringParse(nullptr, kSpace);
    return token != nullptr ? token : "";
}

// A count as "%d" reads it (0 when it does not parse), not below 0 and not
// above what the tokens left can satisfy at tokensEach tokens an item.
int boundedCount(const char* token, int tokensEach)
{
    int count = 0;
    ScanInt(token, count);
    const int most = (tokensLeft() + tokensEach - 1) / tokensEach;
    return count < 0 ? 0 : (count > most ? most : count);
}

// Appends text to the output; false when it does not fit.
class COutput
{
public:
    COutput(char* out, std::size_t capacity) : mpOut(out), mCapacity(capacity) {}

    bool Append(const char* text)
    {
        const std::size_t n = std::strlen(text);
        if (mLength + n + 1 > mCapacity)
        {
            return false;
        }
        std::memcpy(mpOut + mLength, text, n + 1);
        mLength += n;
        return true;
    }
    bool AppendName(const char* name)
    {
        char cut[kShaderNameSize];
        CopyCut(cut, name, sizeof cut);
        return Append(cut);
    }
    bool AppendInt(int value)
    {
        char text[16];
        const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value);
        *r.ptr = '\0';
        return Append(text) && Append(kSpace);
    }
    bool AppendFloat(float value)
    {
        // The widest float in "%.5f" takes 46 characters.
        char text[64];
        return FormatFixed5(value, text, sizeof text) != 0 && Append(text) && Append(kSpace);
    }

private:
    char* mpOut;
    std::size_t mCapacity;
    std::size_t mLength = 0;
};

int valuesOf(const CShaderParams::CShaderParam& param)
{
    return param.mNumValues < 0
               ? 0
               : (param.mNumValues > kShaderParamValues ? kShaderParamValues : param.mNumValues);
}

bool writeParams(const CShaderParams& params, COutput& out)
{
    int enabled = 0;
    for (int i = 0; i < params.mNumParams; ++i)
    {
        enabled += params.mpParams[i].mbEnabled ? 1 : 0;
    }
    if (!out.AppendInt(enabled))
    {
        return false;
    }
    for (int i = 0; i < params.mNumParams; ++i)
    {
        const CShaderParams::CShaderParam& param = params.mpParams[i];
        if (!param.mbEnabled)
        {
            continue;
        }
        const int count = valuesOf(param);
        if (!out.AppendName(param.mName) || !out.Append(kSpace) || !out.AppendInt(count))
        {
            return false;
        }
        for (int k = 0; k < count; ++k)
        {
            if (!out.AppendFloat(param.mValues[k]))
            {
                return false;
            }
        }
    }
    enabled = 0;
    for (int i = 0; i < params.mNumTextures; ++i)
    {
        enabled += params.mpTextures[i].mbEnabled ? 1 : 0;
    }
    if (!out.AppendInt(enabled))
    {
        return false;
    }
    for (int i = 0; i < params.mNumTextures; ++i)
    {
        const CShaderParams::CShaderTexture& texture = params.mpTextures[i];
        if (texture.mbEnabled && (!out.AppendName(texture.mName) || !out.Append(" \"") ||
                                  !out.AppendName(texture.mTextureName) || !out.Append("\" ")))
        {
            return false;
        }
    }
    return true;
}
} // namespace

CShaderParams::CShaderParam::CShaderParam() : mName{}, mValues{}, mNumValues(0), mId(-1), mbEnabled(true) {}

CShaderParams::CShaderTexture::CShaderTexture()
    : mName{}, mTextureName{}, mpTexture(nullptr), mId(-1), mbEnabled(true)
{
}

CShaderParams::~CShaderParams()
{
    delete[] mpParams;
    delete[] mpTextures;
}

void CShaderParams::LookUpIds(CPSShader& shader)
{
    for (int i = 0; i < mNumParams; ++i)
    {
        mpParams[i].mId = shader.GetParamId(mpParams[i].mName);
    }
    for (int i = 0; i < mNumTextures; ++i)
    {
        mpTextures[i].mId = shader.GetParamId(mpTextures[i].mName);
    }
    mbNeedsIds = false;
}

bool WriteParamsToToken(const CShaderParams* params, char* out, std::size_t capacity)
{
    if (out == nullptr || capacity == 0)
    {
        return false;
    }
    out[0] = '\0';
    if (params == nullptr)
    {
        return false;
    }
    COutput output(out, capacity);
    if (!writeParams(*params, output))
    {
        out[0] = '\0';
        return false;
    }
    return true;
}

CShaderParams* CreateParamsFromToken(char* text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    // An entry takes at least its name and its count or texture name.
    const int count = boundedCount(stringParse(text, kSpace), 2);

    CShaderParams* params = new CShaderParams;
    if (params == nullptr)
    {
        return nullptr;
    }
    params->mbNeedsIds = true;
    if (count > 0)
    {
        params->mpParams = new CShaderParams::CShaderParam[count];
        if (params->mpParams == nullptr)
        {
            delete params;
            return nullptr;
        }
        params->mNumParams = count;
    }
    for (int i = 0; i < params->mNumParams; ++i)
    {
        CShaderParams::CShaderParam& param = params->mpParams[i];
        ScanWord(nextToken(), param.mName, sizeof param.mName);
        const int values = boundedCount(nextToken(), 1);
        // Values past the fourth are read and dropped, so the next entry
        // still starts at its name.
        for (int k = 0; k < values; ++k)
        {
            float value = 0.0f;
            ScanFloat(nextToken(), value);
            if (k < kShaderParamValues)
            {
                param.mValues[k] = value;
            }
        }
        param.mNumValues = values < kShaderParamValues ? values : kShaderParamValues;
    }

    const int textures = boundedCount(nextToken(), 2);
    if (textures > 0)
    {
        params->mpTextures = new CShaderParams::CShaderTexture[textures];
        if (params->mpTextures == nullptr)
        {
            delete params;
            return nullptr;
        }
        params->mNumTextures = textures;
    }
    for (int i = 0; i < params->mNumTextures; ++i)
    {
        CShaderParams::CShaderTexture& texture = params->mpTextures[i];
        ScanWord(nextToken(), texture.mName, sizeof texture.mName);
        const char* name = nextToken();
        if (*name != '\0')
        {
            CopyCut(texture.mTextureName, name, sizeof texture.mTextureName);
            if (CPSTexture* platform = CParticleInterface::mPI->GetTexture(texture.mTextureName))
            {
                texture.mpTexture = platform;
            }
        }
    }
    return params;
}

char* stringParse(char* text, const char* delimiters)
{
    if (text != nullptr)
    {
        sParsePosition = text;
    }
    char* p = sParsePosition;
    if (p == nullptr)
    {
        return nullptr;
    }
    while (isDelimiter(*p, delimiters))
    {
        ++p;
    }
    if (*p == '\0')
    {
        sParsePosition = nullptr;
        return nullptr;
    }
    char* token = p;
    bool inQuotes = false;
    bool quoted = false;
    for (; *p != '\0'; ++p)
    {
        if (*p == '"')
        {
            inQuotes = !inQuotes;
            quoted = quoted || !inQuotes;
        }
        else if (!inQuotes && isDelimiter(*p, delimiters))
        {
            break;
        }
    }
    if (*p == '\0')
    {
        // Ended by the end of the text: returned as it stands, quotes kept.
        sParsePosition = nullptr;
        return token;
    }
    if (quoted)
    {
        // A quoted token has at least its two quotes before the delimiter.
        p[-1] = '\0';
        ++token;
    }
    else
    {
        *p = '\0';
    }
    sParsePosition = p + 1;
    return token;
}
