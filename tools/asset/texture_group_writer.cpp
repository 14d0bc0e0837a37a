/*
 * Builds texture-group object streams from encoded textures. checkTextureGroup vets the whole list
 * first, so the writers can then dereference formats and read level 0 without checks.
 * writeTextureGroupXml nests the group, its Texture list, each cHcTexture with its Data, its Mip
 * list of cHcImageWii records and an optional Palette. It does this through the begin, end and
 * writeValue helpers, which share the one stream. Each parent chunk states its child count when it
 * opens, so each writer's count must equal the chunks it writes. objectStreamXmlToBinary replays
 * an XML stream chunk by chunk into a binary stream.
 */
#include "tools/asset/texture_group_writer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "foundation/files/file.h"
#include "foundation/text/name.h"
#include "metadata/draw_metadata.h"
#include "reflection/streams/binary_stream.h"
#include "reflection/types/delta_enum.h"
#include "reflection/types/delta_type.h"
#include "reflection/values/variant.h"
#include "reflection/streams/xml_stream.h"
#include "render/textures/texture_data.h"
#include "render/textures/texture_group.h"
#include "tools/asset/memory_file.h"

namespace Asset
{
namespace
{

cFxString<char16_t> wide(std::string_view text)
{
    // Each char widens to one char16_t code unit; the result is copied into the engine's string
    // type.
    std::u16string result(text.begin(), text.end());
    return cFxString<char16_t>(result.c_str());
}

cDeltaVariant value(const char* type, std::string_view text)
{
    // The variant is typed by the given name and filled from text. number() goes through the
    // decimal spelling, so bools and integers are set this way too.
    cDeltaVariant v{cDeltaType(cFxName<char>(type))};
    v.assignString(wide(text));
    return v;
}

cDeltaVariant number(const char* type, uint32_t n)
{
    return value(type, std::to_string(n));
}

// The record spelling of an image-format value; empty when there is none.
std::string imageFormatName(int32_t format)
{
    if (format == kNoImageFormat)
        return {};
    // Naming the generated record links the renderer's metadata, whose
    // registration replaces the reflection library's empty default.
    const cDeltaEnum formats = cDeltaEnum(getMetaData_eHcImageFormat());
    const cDeltaEnumMember member = formats.findMember(format);
    return member.getExists() ? member.getName() : std::string();
}

void begin(cDeltaSerializationStream& s, const char* name, size_t children)
{
    // The chunk has id 0 and the number of child chunks written before its matching end.
    s.writeBeginParentChunk(cFxName<char>(name), 0, int(children));
}

void end(cDeltaSerializationStream& s, const char* name)
{
    s.writeEndParentChunk(cFxName<char>(name));
}

void writeValue(cDeltaSerializationStream& s, const char* name, const cDeltaVariant& v)
{
    s.writeValueChunk(cFxName<char>(name), v);
}

// One cHcImageWii per level. Level 0 carries the whole chain (IsTopMipLevel
// is its size in whole tiles per level) and its block; the others describe
// their place in it and receive nothing.
void writeLevel(cDeltaSerializationStream& s, const sEncodedTexture& texture, size_t level)
{
    const sMipLevel& mip = texture.mLevels[level];
    const bool top = level == 0;
    // Every level writes eight value chunks; level 0 adds its blob as a ninth child.
    begin(s, "cHcImageWii", top ? 9 : 8);
    // Every level repeats the texture's format. checkTextureGroup has already made sure its record
    // name is not empty.
    writeValue(s, "Format", value("eHcImageFormat", imageFormatName(texture.mFormat->mImageFormat)));
    writeValue(s, "IsSwizzled", number("bool", 1));
    writeValue(s, "Width", number("sUInt16", mip.mWidth));
    writeValue(s, "Height", number("sUInt16", mip.mHeight));
    writeValue(s, "Depth", number("sUInt16", 1));
    writeValue(s, "CubeMap", number("bool", 0));
    writeValue(s, "IsTopMipLevel", number("sUInt32", top ? chainSize(texture.mLevels) : 0));
    // MipOffset places each level inside the single blob of level 0. Since the levels follow each
    // other from the start of the chain, level 0's offset is 0.
    writeValue(s, "MipOffset", number("sUInt32", mip.mOffset));
    if (top)
    {
        std::vector<uint8_t> texels = texture.mTexels;
        s.writeBlobChunk(texels.data(), int(texels.size()));
    }
    end(s, "cHcImageWii");
}

// NumEntries is the padded count, so that the record's size matches its block.
void writePalette(cDeltaSerializationStream& s, const sEncodedTexture& texture)
{
    begin(s, "Palette", 1);
    // Its three children are Format, NumEntries and the palette blob.
    begin(s, "cHcPaletteWii", 3);
    writeValue(s, "Format", value("eHcImageFormat", imageFormatName(texture.mPalette.mFormat->mImageFormat)));
    writeValue(s, "NumEntries", number("sUInt32", uint32_t(texture.mPalette.mEntries.size())));
    std::vector<uint8_t> bytes = texture.mPaletteBytes;
    s.writeBlobChunk(bytes.data(), int(bytes.size()));
    end(s, "cHcPaletteWii");
    end(s, "Palette");
}

void writeTexture(cDeltaSerializationStream& s, const sGroupTexture& entry)
{
    const sEncodedTexture& texture = entry.mTexture;
    // Its six children are Width, Height, Depth, CubeMap, Name and Data.
    begin(s, "cHcTexture", 6);
    writeValue(s, "Width", number("sUInt32", texture.mWidth));
    writeValue(s, "Height", number("sUInt32", texture.mHeight));
    writeValue(s, "Depth", number("sUInt32", 1));
    writeValue(s, "CubeMap", number("bool", 0));
    // The name is stored exactly as given; only checkTextureGroup compares it without regard to
    // case.
    writeValue(s, "Name", value("cDeltaString", entry.mName));
    begin(s, "Data", 1);
    // Mip is always written; Palette is added only for textures that have one.
    begin(s, "cHcTextureData", texture.mHasPalette ? 2 : 1);
    // Holds one cHcImageWii per level, from level 0 upward.
    begin(s, "Mip", texture.mLevels.size());
    for (size_t level = 0; level < texture.mLevels.size(); ++level)
        writeLevel(s, texture, level);
    end(s, "Mip");
    if (texture.mHasPalette)
        writePalette(s, texture);
    end(s, "cHcTextureData");
    end(s, "Data");
    end(s, "cHcTexture");
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    // Lowers byte by byte through unsigned char, since std::tolower needs a value in unsigned char
    // range.
    for (char& c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

bool checkTextureGroup(const std::vector<sGroupTexture>& textures, std::string& error)
{
    // The checks run in order and stop at the first failure, so error names one problem only.
    if (textures.empty())
    {
        error = "a texture group needs at least one texture";
        return false;
    }
    // The texture and level limits come from the engine record types cHcTextureGroup and
    // cHcTextureData.
    if (textures.size() > size_t(cHcTextureGroup::kMaxTextures))
    {
        error =
            "a texture group holds at most " + std::to_string(cHcTextureGroup::kMaxTextures) + " textures";
        return false;
    }
    std::vector<std::string> seen;
    for (const sGroupTexture& entry : textures)
    {
        const sEncodedTexture& texture = entry.mTexture;
        if (entry.mName.empty())
        {
            error = "a texture needs a name";
            return false;
        }
        // Names are compared lowered, so "Sky" and "SKY" collide. The linear search is bounded by
        // the texture limit checked above.
        const std::string key = lowered(entry.mName);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
        {
            error = "two textures named \"" + entry.mName + "\" (names ignore case)";
            return false;
        }
        seen.push_back(key);
        // Tested before mFormat is dereferenced below and before writeLevel reads mLevels[0].
        if (texture.mFormat == nullptr || texture.mLevels.empty())
        {
            error = entry.mName + ": no texels";
            return false;
        }
        // A format whose mImageFormat is kNoImageFormat, or a value the record enumeration has no
        // member for, yields an empty name and is refused.
        if (imageFormatName(texture.mFormat->mImageFormat).empty())
        {
            error = entry.mName + ": format " + texture.mFormat->mName + " has no texture-record value";
            return false;
        }
        if (texture.mLevels.size() > size_t(cHcTextureData::kMaxMips))
        {
            error = entry.mName + ": more than " + std::to_string(cHcTextureData::kMaxMips) + " mip levels";
            return false;
        }
        // The palette format is checked only when the texture has a palette; a null one is refused
        // before its value is read.
        if (texture.mHasPalette && (texture.mPalette.mFormat == nullptr ||
                                    imageFormatName(texture.mPalette.mFormat->mImageFormat).empty()))
        {
            error = entry.mName + ": palette format has no texture-record value";
            return false;
        }
    }
    return true;
}

bool writeTextureGroupXml(const std::vector<sGroupTexture>& textures, std::vector<uint8_t>& xml,
                          std::string& error)
{
    // On refusal, xml is left untouched.
    if (!checkTextureGroup(textures, error))
        return false;
    cMemoryFile file;
    // The stream writes into memory, and xml receives the bytes only after endWriting.
    cDeltaXmlSerializationStream s(file);
    s.beginWriting();
    // The group's one child is the Texture list, which holds one cHcTexture per entry in the order
    // given.
    begin(s, "cHcTextureGroup", 1);
    begin(s, "Texture", textures.size());
    for (const sGroupTexture& entry : textures)
        writeTexture(s, entry);
    end(s, "Texture");
    end(s, "cHcTextureGroup");
    s.endWriting();
    xml = file.getBytes();
    return true;
}

bool objectStreamXmlToBinary(const std::vector<uint8_t>& xml, std::vector<uint8_t>& binary,
                             std::string& error)
{
    // Each chunk kind maps to the matching writer call, with name, id and child count carried
    // unchanged, so the binary stream holds the same tree.
    cMemoryFile in(xml);
    cMemoryFile out;
    cDeltaXmlSerializationStream reader(in);
    cDeltaBinarySerializationStream writer(out);
    reader.beginReading();
    writer.beginWriting();
    // readNextChunk advances before each test, and CHUNK_NONE ends the input.
    for (reader.readNextChunk(); reader.getKind() != cDeltaSerializationStream::CHUNK_NONE;
         reader.readNextChunk())
    {
        switch (reader.getKind())
        {
        case cDeltaSerializationStream::CHUNK_BEGIN_PARENT:
            writer.writeBeginParentChunk(reader.getName(), reader.getId(), reader.getChildCount());
            break;
        case cDeltaSerializationStream::CHUNK_END_PARENT:
            writer.writeEndParentChunk(reader.getName());
            break;
        case cDeltaSerializationStream::CHUNK_VALUE:
            writer.writeValueChunk(reader.getName(), reader.getValue());
            break;
        case cDeltaSerializationStream::CHUNK_REFERENCE:
            writer.writeReferenceChunk(reader.getName(), reader.getReference());
            break;
        case cDeltaSerializationStream::CHUNK_NIL:
            writer.writeNilChunk();
            break;
        case cDeltaSerializationStream::CHUNK_BLOB:
        {
            // A negative reported size is read as an empty blob. The data goes through a buffer
            // and is written out whole.
            std::vector<uint8_t> blob(size_t(std::max(reader.getBlobSize(), 0)));
            reader.readBlobData(blob.data(), int(blob.size()));
            writer.writeBlobChunk(blob.data(), int(blob.size()));
            break;
        }
        case cDeltaSerializationStream::CHUNK_VECTOR:
            // binary keeps its old contents, and the partial output in memory is dropped.
            error = "vector chunks are not converted";
            return false;
        default:
            // Comments carry nothing the loader reads.
            break;
        }
    }
    reader.endReading();
    writer.endWriting();
    // binary is replaced only after every chunk has been copied.
    binary = out.getBytes();
    return true;
}

} // namespace Asset
