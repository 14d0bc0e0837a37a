#pragma once

// The XML object stream: the text form of the chunk sequence, one element
// per chunk and one document per object graph, whose root element is the
// root object. Attributes of the format and the two special elements "nil"
// and "blob" live in the reflection namespace (prefix "d" when written);
// every other element is in no namespace and is named after its chunk, with
// "::" written as "-".
//
// XML announces nothing before the children it holds, while a begin chunk
// must carry its child count. Reading therefore takes two passes over the
// document: the first counts the child elements of every element, the second
// decodes the chunks and takes the counts in start-tag order.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/containers/compacted_list.h"
#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/text/name.h"
#include "foundation/text/string.h"
#include "foundation/xml/xml_reader.h"
#include "foundation/xml/xml_writer.h"
#include "reflection/streams/serialization_stream.h"

class cDeltaXmlSerializationStream : public cDeltaFileSerializationStream
{
public:
    // An open element that carries a "template" attribute; its end chunk is
    // named by the full template name rather than by the element name.
    struct sDepthCacheNode : public tFxIntrusiveCompactedDListNode<sDepthCacheNode>, public cFxCompactedObject
    {
        // The reader's depth at the start tag, which counts the element.
        std::int32_t mDepth = 0;
        cFxName<char> mName;
    };

    // Decimals of the float texts written by default.
    static constexpr int kDefaultFloatPrecision = 4;
    // The precision that writes floats as the hex digits of their bits.
    static constexpr int kHexFloatPrecision = -1;

    explicit cDeltaXmlSerializationStream(cFxFile& file);
    ~cDeltaXmlSerializationStream() override;
    cDeltaXmlSerializationStream(const cDeltaXmlSerializationStream&) = delete;
    cDeltaXmlSerializationStream& operator=(const cDeltaXmlSerializationStream&) = delete;

    void beginReading() override;
    void readNextChunk() override;
    int readBlobData(void* dest, int size) override;
    // The line of the reader's current feature.
    int getCurrentPosition() override;
    void endReading() override;

    void beginWriting() override;
    void writeBeginParentChunk(const cFxName<char>& name, int id, int childCount) override;
    void writeEndParentChunk(const cFxName<char>& name) override;
    void writeNilChunk() override;
    void writeValueChunk(const cFxName<char>& name, const cDeltaVariant& value) override;
    void writeReferenceChunk(const cFxName<char>& name, int id) override;
    void writeBlobChunk(void* data, int size) override;
    void writeCommentChunk(const cFxString<char16_t>& text) override;
    // Control chunks have no XML form: nothing is written.
    void writeControlChunk(int code, int argument) override;
    void writeVectorChunk(cFxName<char>& name, cDeltaVectorAccessor& vector) override;
    void endWriting() override;

    // kHexFloatPrecision or a number of decimals for the float texts written.
    void setFloatPrecision(int precision) { mFloatPrecision = precision; }
    int getFloatPrecision() const { return mFloatPrecision; }

    // Every "::" becomes "-". Each search for the next "::" starts one
    // character after the previous match, so a run of n colons (n >= 2)
    // gives n - 1 dashes ("a:::b" is "a--b").
    static cFxString<char> escapeName(const cFxName<char>& name);
    // The inverse for every name without dashes of its own: a run of k
    // dashes becomes k + 1 colons, so a single "-" is "::". A dash that stood
    // in the name itself reads back as colons too.
    static cFxString<char> unescapeName(const cFxName<char>& name);
    // The part before the first '<'; the whole name when it has none.
    static cFxString<char> templateBaseName(const cFxName<char>& name);

private:
    void readElementFirstPass();
    void getNextFeatureFromReader();
    bool isInCharacterValueChunk();
    // The attribute texts as read; the value is made from the content.
    void processCharacterValueChunk(std::u16string_view type, std::u16string_view hex,
                                    std::u16string_view precision);
    // The value of a reflection-namespace attribute of the current feature,
    // or the empty string.
    const cFxString<char16_t>& deltaAttribute(const cFxName<char16_t>& name) const;
    // The chunk name an element name stands for, and the type a type
    // attribute names; both kept for the stream's life, as a document
    // repeats a few of each many times.
    const cFxName<char>& chunkName(const cFxName<char16_t>& elementName);
    const cDeltaType& valueType(std::u16string_view typeName);
    void readVector(unsigned int count);
    void readStartChunk();
    void readEndChunk();
    void freeElements();
    void freeDepthCache();

    static cFxString<char16_t> trimLeadingWhiteSpace(cFxString<char16_t> text);
    static int findWhiteSpace(cFxString<char16_t> text);

    cFxString<char16_t> getStringForTypedValue(const cDeltaType& type, void* data);
    cFxString<char16_t> formatFloat(double value) const;

    cFxXmlReader mReader;
    cFxXmlWriter mWriter;
    std::int32_t mRootSeen;
    bool mFeaturePeeked;
    std::int32_t mFloatPrecision;
    tFxIntrusiveCompactedDList<sDepthCacheNode, int> mDepthCache;
    // The child count of every element the first pass saw, in start-tag
    // order, and the next one the second pass takes.
    std::vector<std::int32_t> mChildCounts;
    std::size_t mNextChildCount = 0;
    std::unordered_map<std::u16string, cFxName<char>> mChunkNames;
    std::unordered_map<std::u16string, cDeltaType> mValueTypes;
    std::u16string mKey;
    // A value element's type, hex and precision attributes, kept past the
    // reading of its content.
    std::u16string mTypeText;
    std::u16string mHexText;
    std::u16string mPrecisionText;
    // The element names met last and their chunk names, in front of
    // mChunkNames: the reader's names are interned, so one comparison of
    // records finds them. The chunk name is mChunkNames' own entry, which
    // stays in place as long as the stream (the map never removes one), so
    // a chunk is named by it without taking a holder.
    struct sRecentChunkName
    {
        cFxName<char16_t> mElementName;
        const cFxName<char>* mChunkName = nullptr;
    };
    static constexpr int kRecentChunkNames = 16;
    sRecentChunkName mRecentChunkNames[kRecentChunkNames];
    std::int32_t mRecentChunkNameCount = 0;
    std::int32_t mNextRecentChunkName = 0;
};
