// particle_shader_params_fuzz: arbitrary bytes read as the text of a
// "Shader_params" line by CreateParamsFromToken. Any set it makes is written
// back by WriteParamsToToken at several capacities, which it must never pass;
// a text that fits is read again and, when its names survive the text form
// (not empty, no double quote), must write the same text again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "particles/render/shader_params.h"
#include "tests/particles/particle_test_interface.h"

namespace
{

constexpr char kGuard = '\x5A';

void check(bool ok)
{
    if (!ok)
    {
        __builtin_trap();
    }
}

bool survivesTheTextForm(const CShaderParams& params)
{
    for (int i = 0; i < params.mNumParams; ++i)
    {
        const char* name = params.mpParams[i].mName;
        if (params.mpParams[i].mbEnabled && (name[0] == '\0' || std::strchr(name, '"') != nullptr))
        {
            return false;
        }
    }
    for (int i = 0; i < params.mNumTextures; ++i)
    {
        const CShaderParams::CShaderTexture& texture = params.mpTextures[i];
        if (texture.mbEnabled && (texture.mName[0] == '\0' || std::strchr(texture.mName, '"') != nullptr ||
                                  std::strchr(texture.mTextureName, '"') != nullptr))
        {
            return false;
        }
    }
    return true;
}

// Writes into a buffer of exactly capacity bytes followed by guard bytes.
bool boundedWrite(const CShaderParams& params, std::size_t capacity, std::string& text)
{
    std::vector<char> out(capacity + 16, kGuard);
    const bool fits = WriteParamsToToken(&params, out.data(), capacity);
    for (std::size_t i = capacity; i < out.size(); ++i)
    {
        check(out[i] == kGuard);
    }
    if (capacity > 0)
    {
        const void* end = std::memchr(out.data(), '\0', capacity);
        check(end != nullptr);
        check(fits || out[0] == '\0');
        text.assign(out.data());
    }
    return fits;
}

struct SDeleter
{
    ~SDeleter() { delete mpParams; }
    CShaderParams* mpParams;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh platform per input, so that the textures it makes do not pile up.
    CTestParticleInterface pi;
    pi.mbKeepDraws = false;
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    SDeleter first{CreateParamsFromToken(text.data())};
    if (first.mpParams == nullptr)
    {
        return 0;
    }
    std::string scratch;
    for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{64}})
    {
        boundedWrite(*first.mpParams, capacity, scratch);
    }
    // Every token writes at most a name of 199 characters and its quotes and
    // spaces, or a count or value of at most 47 characters.
    std::string written;
    check(boundedWrite(*first.mpParams, 256 * (size + 4), written));
    check(!boundedWrite(*first.mpParams, written.size(), scratch) && scratch.empty());
    check(boundedWrite(*first.mpParams, written.size() + 1, scratch) && scratch == written);

    std::vector<char> again(written.begin(), written.end());
    again.push_back('\0');
    SDeleter second{CreateParamsFromToken(again.data())};
    check(second.mpParams != nullptr);
    if (survivesTheTextForm(*first.mpParams))
    {
        std::string rewritten;
        check(boundedWrite(*second.mpParams, written.size() + 1, rewritten));
        check(rewritten == written);
    }
    return 0;
}
