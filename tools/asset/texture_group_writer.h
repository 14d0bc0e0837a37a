// Texture-group files from encoded textures: the object graph the engine's
// group loader builds (a cHcTextureGroup of textures, each with its data, one
// cHcImageWii per mip level and a cHcPaletteWii for the colour-index formats)
// written as an XML object stream, and that stream converted into the binary
// ("SERZ") one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/asset/encoded_texture.h"

namespace Asset
{

struct sGroupTexture
{
    std::string mName; // looked up without regard to case in the engine
    sEncodedTexture mTexture;
};

// The most textures a group holds, as the engine's loader accepts them.
constexpr size_t kMaxGroupTextures = 512;

// False with a message when a texture cannot be described by the records:
// no name, two names alike but for case, a texel or palette format without
// an image-format value, too many textures or levels.
bool checkTextureGroup(const std::vector<sGroupTexture>& textures, std::string& error);

// The group in the XML object stream. False with a message when
// checkTextureGroup refuses it.
bool writeTextureGroupXml(const std::vector<sGroupTexture>& textures, std::vector<uint8_t>& xml,
                          std::string& error);

// Every chunk of an XML object stream, written to the binary one. The group
// files hold no vector chunks; one is refused with a message.
bool objectStreamXmlToBinary(const std::vector<uint8_t>& xml, std::vector<uint8_t>& binary,
                             std::string& error);

} // namespace Asset
