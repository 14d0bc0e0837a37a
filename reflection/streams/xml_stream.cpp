/*
 * Reads and writes the reflection chunk stream as XML: each parent is an element named after its
 * class or property, and each value is a leaf element whose text is typed by a d:type attribute or
 * else taken as a string. Vectors carry d:numElements and whitespace-separated tokens, and nil,
 * blob and reference chunks each have their own form. Reading takes two passes: beginReading first
 * runs the reader structure-only to count each element's children in start-tag order, then
 * rewinds, and readNextChunk turns each following start or end tag into one chunk, taking the next
 * count as it goes. Template parents are written under their base name with the full name in an
 * attribute, and a depth-tagged list in compacting memory restores that name at the matching end
 * tag. Names are cached per stream, and one feature of lookahead (mFeaturePeeked) lets a leaf be
 * tested for text without losing the feature that follows.
 */
#include "reflection/streams/xml_stream.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/text/string_functions.h"
#include "reflection/values/accessor.h"
#include "reflection/types/delta_records.h"
#include "reflection/values/variant.h"

namespace
{

// The vocabulary of the format. Element, attribute and namespace names come
// back from the reader interned, so they are compared with these by identity.
const cFxName<char16_t> gDeltaPrefix(u"d");
const cFxName<char16_t> gDeltaNamespace(u"http://engine.invalid/Jvx/2003/Delta");
const cFxName<char16_t> gDeltaBlob(u"blob");
const cFxName<char16_t> gDeltaElement(u"e");
const cFxName<char16_t> gDeltaId(u"id");
const cFxName<char16_t> gDeltaNil(u"nil");
const cFxName<char16_t> gDeltaRef(u"ref");
const cFxName<char16_t> gDeltaSize(u"size");
const cFxName<char16_t> gDeltaType(u"type");
const cFxName<char16_t> gDeltaHex(u"hex");
const cFxName<char16_t> gDeltaPrecision(u"precision");
const cFxName<char16_t> gDeltaTemplate(u"template");
const cFxName<char16_t> gDeltaVersion(u"version");
const cFxName<char16_t> gDeltaHexPrecision(u"hex");
const cFxName<char16_t> gDeltaStringPrecision(u"string");
const cFxName<char16_t> gDeltaAltEncoding(u"alt_encoding");
const cFxName<char16_t> gDeltaNumElements(u"numElements");
const cFxName<char16_t> gDeltaElementType(u"elementType");

const char16_t kFormatVersion[] = u"1.0";
const char16_t kStringTypeName[] = u"cDeltaString";

// Elements other than "nil" and "blob" carry no prefix.
const cFxName<char16_t> kNoPrefix;

// The one compacting memory shared by the vector blocks and the depth-cache nodes of every XML
// stream; it is created on first use.
cFxCompactingMemoryManager& xmlCompactingMemory()
{
    return *tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
}

std::string toStdString(const cFxBaseString<char>& s)
{
    // A string with a null buffer converts to an empty std::string rather than being read through
    // a null pointer.
    return std::string(s.getCStr() != nullptr ? s.getCStr() : "", static_cast<std::size_t>(s.length()));
}

// The bytes of a double's IEEE-754 pattern, most significant first: the
// order of every hex float text of the format, whatever the host's order.
void doubleToBigEndian(double value, unsigned char bytes[8])
{
    // The double's bits are copied rather than cast, then peeled off from the low end into the
    // last byte first: 1.0 gives 3F F0 00 00 00 00 00 00.
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 7; i >= 0; --i)
    {
        bytes[i] = static_cast<unsigned char>(bits & 0xFF);
        bits >>= 8;
    }
}

// The declared-size bytes of one raw element, most significant first.
void elementToBigEndian(const unsigned char* element, int size, unsigned char* out)
{
    // Reverses the order of the size bytes: for size 4, element[3] comes out first and element[0]
    // last.
    for (int i = 0; i < size; ++i)
        out[i] = element[size - 1 - i];
}

cFxName<char16_t> valueElementName(const cFxName<char>& name)
{
    // An unnamed value, such as a vector element, is written as the element "e".
    if (name.length() == 0)
        return gDeltaElement;
    return cFxName<char16_t>(cDeltaXmlSerializationStream::escapeName(name));
}

cFxName<char16_t> parentElementName(const cFxName<char>& name)
{
    // The template arguments are cut off before escaping, so "a::b<c>" becomes the element "a-b";
    // the full name travels in the template attribute.
    return cFxName<char16_t>(cDeltaXmlSerializationStream::escapeName(
        cFxName<char>(cDeltaXmlSerializationStream::templateBaseName(name))));
}

// Returned by deltaAttribute for an absent attribute, so callers always get a reference to an
// empty string and never a null one.
const cFxString<char16_t> kNoValue;

// A reflection-namespace attribute's text as read, empty when it is absent.
std::u16string_view deltaText(const cFxXmlReader& reader, const cFxName<char16_t>& name)
{
    // The view points into text owned by the reader, so it is valid only until the reader moves
    // past the current start tag.
    const std::u16string* text = reader.findAttributeText(name, gDeltaNamespace);
    return text != nullptr ? std::u16string_view(*text) : std::u16string_view();
}

long long parseIntText(std::u16string_view text)
{
    return FxStringParseInt(text.data(), int(text.size()), nullptr, -1);
}

std::u16string_view nameText(const cFxBaseString<char16_t>& name)
{
    return std::u16string_view(name.getCStr(), std::size_t(name.length()));
}

// How readVector stores one element token.
enum eElementStore
{
    STORE_NOTHING,
    STORE_SIGNED,
    STORE_UNSIGNED,
    STORE_FLOAT,
    STORE_BOOL,
    STORE_CHAR,
};

// Which elements readVector can store, by kind and declared size: a signed type of size 3 maps to
// STORE_NOTHING, so its elements stay zero in the block.
eElementStore elementStoreFor(const cDeltaType& type)
{
    const int size = type.getDeclaredSize();
    const bool integerSize = size == 1 || size == 2 || size == 4 || size == 8;
    switch (type.getKind())
    {
    case DELTA_KIND_SIGNED:
        return integerSize ? STORE_SIGNED : STORE_NOTHING;
    case DELTA_KIND_UNSIGNED:
        return integerSize ? STORE_UNSIGNED : STORE_NOTHING;
    case DELTA_KIND_FLOAT:
        return size == 4 || size == 8 ? STORE_FLOAT : STORE_NOTHING;
    case DELTA_KIND_BOOL:
        return size == 1 ? STORE_BOOL : STORE_NOTHING;
    case DELTA_KIND_CHAR:
        return size == 1 ? STORE_CHAR : STORE_NOTHING;
    default:
        return STORE_NOTHING;
    }
}

// The low `size` bytes of value in the machine's own order.
void storeLowBytes(unsigned char* at, std::uint64_t value, int size)
{
    // Only sizes 1, 2, 4 and 8 reach this function through elementStoreFor, so the default case
    // stands for 8. Higher bytes are dropped: 300 stored at size 1 gives 44.
    switch (size)
    {
    case 1:
    {
        const std::uint8_t v = static_cast<std::uint8_t>(value);
        std::memcpy(at, &v, 1);
        break;
    }
    case 2:
    {
        const std::uint16_t v = static_cast<std::uint16_t>(value);
        std::memcpy(at, &v, 2);
        break;
    }
    case 4:
    {
        const std::uint32_t v = static_cast<std::uint32_t>(value);
        std::memcpy(at, &v, 4);
        break;
    }
    default:
        std::memcpy(at, &value, 8);
        break;
    }
}

std::uint64_t loadLowBytes(const unsigned char* at, int size, bool isSigned)
{
    // Signed elements are sign-extended to 64 bits, so a one-byte 0xFF reads as -1. Unsigned ones
    // are zero-extended, and 8 bytes are returned as they are.
    switch (size)
    {
    case 1:
    {
        std::uint8_t v;
        std::memcpy(&v, at, 1);
        return isSigned ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(v)))
                        : v;
    }
    case 2:
    {
        std::uint16_t v;
        std::memcpy(&v, at, 2);
        return isSigned ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(v)))
                        : v;
    }
    case 4:
    {
        std::uint32_t v;
        std::memcpy(&v, at, 4);
        return isSigned ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v)))
                        : v;
    }
    default:
    {
        std::uint64_t v;
        std::memcpy(&v, at, 8);
        return v;
    }
    }
}

bool isXmlWhiteSpace(char16_t c)
{
    return cFxXmlReader::isWhiteSpace(c);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

cDeltaXmlSerializationStream::cDeltaXmlSerializationStream(cFxFile& file)
    : cDeltaFileSerializationStream(file), mRootSeen(0), mFeaturePeeked(false),
      mFloatPrecision(kDefaultFloatPrecision)
{
}

// Releases the vector block, the child counts and the template names that this stream may still
// hold.
cDeltaXmlSerializationStream::~cDeltaXmlSerializationStream()
{
    freeVectorData();
    freeElements();
    freeDepthCache();
}

// ---------------------------------------------------------------------------
// Name helpers
// ---------------------------------------------------------------------------

cFxString<char> cDeltaXmlSerializationStream::escapeName(const cFxName<char>& name)
{
    // Each "::" becomes one dash. Because the search restarts one character after a match,
    // overlapping pairs in a run of colons each add a dash: "a::b" gives "a-b" and "a::::b" gives
    // "a---b".
    const std::string text = toStdString(name);
    // A name without "::" is returned unchanged, without building a new string.
    std::size_t match = text.find("::");
    if (match == std::string::npos)
        return cFxString<char>(name);
    std::string result;
    std::size_t start = 0;
    while (match != std::string::npos)
    {
        if (match > start)
            result.append(text, start, match - start);
        result += '-';
        start = match + 2;
        match = text.find("::", match + 1);
    }
    if (start < text.size())
        result.append(text, start, std::string::npos);
    return cFxString<char>(result.c_str(), static_cast<int>(result.size()));
}

cFxString<char> cDeltaXmlSerializationStream::unescapeName(const cFxName<char>& name)
{
    const std::string text = toStdString(name);
    if (text.find('-') == std::string::npos)
        return cFxString<char>(name);
    // Reverses escapeName: "a-b" gives "a::b", and "a---b" gives ":" plus three more, which is
    // "a::::b".
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '-')
        {
            result += text[i];
            continue;
        }
        // The run's first dash stands for two colons, every further one for
        // the one more colon that the overlapping search matched.
        result += ':';
        while (i < text.size() && text[i] == '-')
        {
            result += ':';
            ++i;
        }
        // Steps back onto the run's last dash, so the for loop's ++i lands on the character after
        // the run.
        --i;
    }
    return cFxString<char>(result.c_str(), static_cast<int>(result.size()));
}

cFxString<char> cDeltaXmlSerializationStream::templateBaseName(const cFxName<char>& name)
{
    // "tList<int>" gives "tList", and a name without '<' is returned as it is.
    const int bracket = name.find('<');
    if (bracket < 0)
        return cFxString<char>(name);
    return name.substring(0, bracket);
}

cFxString<char16_t> cDeltaXmlSerializationStream::trimLeadingWhiteSpace(cFxString<char16_t> text)
{
    // A text that is all white space trims to substring(length, length), the empty string.
    const int length = text.length();
    int first = 0;
    while (first < length && isXmlWhiteSpace(text[first]))
        ++first;
    if (first == 0)
        return text;
    return text.substring(first, length);
}

int cDeltaXmlSerializationStream::findWhiteSpace(cFxString<char16_t> text)
{
    // The index of the first XML white-space character, or -1 when there is none.
    const int length = text.length();
    for (int i = 0; i < length; ++i)
    {
        if (isXmlWhiteSpace(text[i]))
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

void cDeltaXmlSerializationStream::getNextFeatureFromReader()
{
    // A feature peeked by isInCharacterValueChunk is handed out once more instead of reading a new
    // one. This is how one feature of lookahead is undone.
    if (mFeaturePeeked)
    {
        mFeaturePeeked = false;
        return;
    }
    mReader.readNextFeature();
}

void cDeltaXmlSerializationStream::beginReading()
{
    // All per-document state is reset, so the same stream can read another document.
    mRootSeen = 0;
    mFeaturePeeked = false;
    freeElements();
    freeDepthCache();

    cFxFile& file = getFile();
    int start = 0;
    // The second pass starts where reading began, not at the start of the file. An unknown
    // position falls back to 0.
    if (!file.getCurrentPosition(start))
        start = 0;
    // The first pass counts elements only: names and values are made in the
    // second.
    mReader.setStructureOnly(true);
    mReader.readProlog(file);
    readElementFirstPass();
    mReader.setStructureOnly(false);
    // After the count pass the file is rewound and the prolog read again, so the reader stands
    // before the root exactly as it did before counting.
    file.seekFromStart(start);
    mReader.readProlog(file);
}

void cDeltaXmlSerializationStream::readElementFirstPass()
{
    // Skips to the root's start tag. A document with no start tag leaves mChildCounts empty, and
    // every element then announces zero children.
    while (mReader.getFeatureKind() != cFxXmlReader::kFeatureStartTag)
    {
        if (mReader.getFeatureKind() == cFxXmlReader::kFeatureEndOfDocument)
            return;
        getNextFeatureFromReader();
    }

    // The counts of the open elements, innermost last. Kept on a stack of
    // our own rather than the call stack, so nesting depth is bounded by
    // memory, not by the thread's stack.
    std::vector<std::size_t> open;
    // One entry per start tag in document order: the root's entry comes first, and each later
    // entry is pushed when its tag opens.
    mChildCounts.push_back(0);
    open.push_back(mChildCounts.size() - 1);
    for (;;)
    {
        getNextFeatureFromReader();
        switch (mReader.getFeatureKind())
        {
        case cFxXmlReader::kFeatureEndOfDocument:
            return;
        case cFxXmlReader::kFeatureEndTag:
            // The end tag that empties open closes the root, so nothing after the root is counted.
            open.pop_back();
            if (open.empty())
                return;
            break;
        case cFxXmlReader::kFeatureStartTag:
            // The parent's count grows by one for each direct child. For
            // <r><a></a><b><c></c></b></r> the counts are 2, 0, 1 and 0, in start-tag order.
            mChildCounts[open.back()] += 1;
            mChildCounts.push_back(0);
            open.push_back(mChildCounts.size() - 1);
            // A value inside the deepest parent the loader takes is one
            // element deeper still. Refused here, before a hostile document
            // fills memory with counts.
            if (open.size() > std::size_t(kMaxNestingDepth) + 1)
                cDeltaSerializationException::raise("(%d): Elements nested more than %d deep",
                                                    mReader.getLine(), kMaxNestingDepth + 1);
            break;
        default:
            break;
        }
    }
}

void cDeltaXmlSerializationStream::readNextChunk()
{
    // Text between elements is skipped. The end of the document returns the chunk as resetChunk
    // left it, and any other feature stops the load.
    resetChunk();
    for (;;)
    {
        getNextFeatureFromReader();
        switch (mReader.getFeatureKind())
        {
        case cFxXmlReader::kFeatureCharacters:
            continue;
        case cFxXmlReader::kFeatureEndOfDocument:
            return;
        case cFxXmlReader::kFeatureEndTag:
            readEndChunk();
            return;
        case cFxXmlReader::kFeatureStartTag:
            readStartChunk();
            return;
        default:
            cDeltaSerializationException::raise("(%d): Unexpected XML feature", mReader.getLine());
        }
    }
}

const cFxString<char16_t>& cDeltaXmlSerializationStream::deltaAttribute(const cFxName<char16_t>& name) const
{
    // Only attributes in the reflection namespace are looked up; the same local name under another
    // prefix is not found.
    const cFxString<char16_t>* value = mReader.findAttributeValue(name, gDeltaNamespace);
    return value != nullptr ? *value : kNoValue;
}

const cFxName<char>& cDeltaXmlSerializationStream::chunkName(const cFxName<char16_t>& elementName)
{
    // The ring of recent names is tried first, comparing interned element names, before the map is
    // searched by text.
    for (int i = 0; i < mRecentChunkNameCount; ++i)
    {
        if (mRecentChunkNames[i].mElementName == elementName)
            return *mRecentChunkNames[i].mChunkName;
    }
    // mKey is reused as the lookup key, so a repeated name costs no new string.
    mKey.assign(elementName.getCStr(), std::size_t(elementName.length()));
    auto found = mChunkNames.find(mKey);
    if (found == mChunkNames.end())
    {
        // The low byte of each character, unescaped.
        const cFxName<char> name(unescapeName(cFxName<char>(elementName)));
        found = mChunkNames.emplace(mKey, name).first;
    }
    // The ring overwrites its oldest entry once it holds kRecentChunkNames names.
    sRecentChunkName& recent = mRecentChunkNames[mNextRecentChunkName];
    mNextRecentChunkName = (mNextRecentChunkName + 1) % kRecentChunkNames;
    if (mRecentChunkNameCount < kRecentChunkNames)
        ++mRecentChunkNameCount;
    recent.mElementName = elementName;
    // The ring keeps the address of the map entry, so it relies on entries of mChunkNames staying
    // where they are as more are added.
    recent.mChunkName = &found->second;
    return found->second;
}

const cDeltaType& cDeltaXmlSerializationStream::valueType(std::u16string_view typeName)
{
    // Each type name met builds its cDeltaType once per stream; later values of the same type
    // reuse it.
    mKey.assign(typeName);
    auto found = mValueTypes.find(mKey);
    if (found == mValueTypes.end())
    {
        const cFxString<char16_t> text = typeName.empty()
                                             ? cFxString<char16_t>()
                                             : cFxString<char16_t>(typeName.data(), int(typeName.size()));
        found = mValueTypes.emplace(mKey, cDeltaType(cFxName<char>(text))).first;
    }
    return found->second;
}

void cDeltaXmlSerializationStream::readEndChunk()
{
    // Only default-namespace end tags close parents and values; the nil and blob end tags are
    // consumed where those chunks are read.
    if (mReader.getFeatureNamespace().length() != 0)
        cDeltaSerializationException::raise("(%d): End tag should be in default namespace",
                                            mReader.getLine());
    setKind(CHUNK_END_PARENT);

    cFxName<char> templateName;
    bool closesTemplate = false;
    {
        cFxCompactingMemoryLock lock(xmlCompactingMemory());
        // A template parent's node records the depth of its start tag, and its end tag is met at
        // one less than that depth. Only the last node is checked, because templates nest like the
        // elements that carry them.
        sDepthCacheNode* last = mDepthCache.getLast();
        if (last != nullptr && last->mDepth == mReader.getDepth() + 1)
        {
            // templateName keeps the name held, so deleting the node releases
            // no last holder under this lock.
            templateName = last->mName;
            closesTemplate = true;
            mDepthCache.remove(*last);
            delete last;
        }
    }
    if (closesTemplate)
        setName(templateName);
    else
        setNameView(chunkName(mReader.getFeatureName()));
}

void cDeltaXmlSerializationStream::readStartChunk()
{
    // Only the root must carry the version attribute, and a missing one compares as the empty
    // string, so it stops the load.
    if (mRootSeen == 0)
    {
        if (deltaAttribute(gDeltaVersion) != kFormatVersion)
            cDeltaSerializationException::raise("(%d): Unknown file format", mReader.getLine());
        mRootSeen = 1;
    }

    // Start tags come in the order the first pass recorded them. Elements
    // after the root were not recorded; they have no children to announce.
    int childCount = 0;
    // The child count is taken before the element kind is known, so every start tag, including
    // vectors, blobs and nils, uses up its entry in the order the first pass recorded it.
    if (mNextChildCount < mChildCounts.size())
        childCount = mChildCounts[mNextChildCount++];
    setChildCount(childCount);

    // A numElements attribute marks a vector before any other test, so a vector is never taken for
    // a parent or a value.
    const cFxString<char16_t>& numElements = deltaAttribute(gDeltaNumElements);
    if (numElements.length() != 0)
    {
        setKind(CHUNK_VECTOR);
        setNameView(chunkName(mReader.getFeatureName()));
        readVector(static_cast<unsigned int>(numElements.parseUInt(nullptr, -1)));
        return;
    }

    const cFxName<char16_t>& elementName = mReader.getFeatureName();
    const cFxName<char16_t>& elementNamespace = mReader.getFeatureNamespace();
    if (elementName == gDeltaBlob && elementNamespace == gDeltaNamespace)
    {
        setKind(CHUNK_BLOB);
        // Only the size is read here; the hex bytes are read later by readBlobData.
        setBlobSize(static_cast<int>(deltaAttribute(gDeltaSize).parseInt(nullptr, -1)));
        return;
    }
    if (elementName == gDeltaNil && elementNamespace == gDeltaNamespace)
    {
        setKind(CHUNK_NIL);
        // The nil element must hold a characters feature and then its own end tag; anything else
        // stops the load.
        getNextFeatureFromReader();
        if (mReader.getFeatureKind() == cFxXmlReader::kFeatureCharacters)
        {
            getNextFeatureFromReader();
            if (mReader.getFeatureKind() == cFxXmlReader::kFeatureEndTag &&
                mReader.getFeatureName() == gDeltaNil && mReader.getFeatureNamespace() == gDeltaNamespace)
                return;
        }
        cDeltaSerializationException::raise("(%d): Expected nil end tag", mReader.getLine());
    }
    // After the vector, blob and nil forms, any prefixed start tag is refused.
    if (elementNamespace.length() != 0)
        cDeltaSerializationException::raise("(%d): Start tag should be in default namespace",
                                            mReader.getLine());

    setNameView(chunkName(elementName));
    const std::u16string_view id = deltaText(mReader, gDeltaId);
    // The id is read for every remaining element; only the template and id tests below make it a
    // parent's id.
    setId(static_cast<int>(parseIntText(id)));

    // The element name is only the template's base name, so the full name from the attribute
    // replaces it. The node is pushed so that readEndChunk can give the end chunk the same name.
    if (!deltaText(mReader, gDeltaTemplate).empty())
    {
        const cFxName<char> fullName(deltaAttribute(gDeltaTemplate));
        bool recorded = false;
        {
            cFxCompactingMemoryLock lock(xmlCompactingMemory());
            if (sDepthCacheNode* node = new sDepthCacheNode)
            {
                node->mDepth = mReader.getDepth();
                node->mName = fullName;
                mDepthCache.insertLast(*node);
                recorded = true;
            }
        }
        // The exception is raised after the compacting-memory lock is released, as in readVector.
        if (!recorded)
            cDeltaSerializationException::raise("(%d): out of memory reading XML stream", mReader.getLine());
        setName(fullName);
        setKind(CHUNK_BEGIN_PARENT);
        return;
    }
    // An element with an id is an object, so it is a parent even when it has no children.
    if (!id.empty())
    {
        setKind(CHUNK_BEGIN_PARENT);
        return;
    }

    // All are read now: the attributes are gone once the content is read.
    mTypeText.assign(deltaText(mReader, gDeltaType));
    mHexText.assign(deltaText(mReader, gDeltaHex));
    mPrecisionText.assign(deltaText(mReader, gDeltaPrecision));
    // A typed element must hold text. Testing it peeks one feature, so the type attributes were
    // copied beforehand.
    if (!mTypeText.empty())
    {
        if (!isInCharacterValueChunk())
            cDeltaSerializationException::raise("(%d): Expected value", mReader.getLine());
        processCharacterValueChunk(mTypeText, mHexText, mPrecisionText);
        return;
    }
    // An untyped leaf with text is a string value.
    if (isInCharacterValueChunk())
    {
        processCharacterValueChunk(kStringTypeName, std::u16string_view(), std::u16string_view());
        return;
    }
    // What is left is a parent: an element with children, or an empty element with no type.
    setKind(CHUNK_BEGIN_PARENT);
}

bool cDeltaXmlSerializationStream::isInCharacterValueChunk()
{
    if (getChildCount() > 0)
        return false;
    getNextFeatureFromReader();
    if (mReader.getFeatureKind() == cFxXmlReader::kFeatureCharacters &&
        mReader.mTokenKind != cFxXmlReader::kTokenEmptyTagEnd)
        return true;
    mFeaturePeeked = true;
    return false;
}

void cDeltaXmlSerializationStream::processCharacterValueChunk(std::u16string_view type,
                                                              std::u16string_view hex,
                                                              std::u16string_view precision)
{
    // For example, an element with d:type="ref" and the text "12" becomes a reference to the
    // object with id 12.
    if (type == nameText(gDeltaRef))
    {
        setKind(CHUNK_REFERENCE);
        setReference(static_cast<int>(parseIntText(mReader.getCharacterText())));
    }
    else
    {
        const cDeltaType valueType = this->valueType(type);
        const int kind = valueType.getKind();
        // Filled in place: no finished value is copied into the chunk.
        cDeltaVariant& value = startValue(valueType);
        // Bool values are parsed as whole numbers too, so their text is a number such as 0 or 1.
        if (kind == DELTA_KIND_SIGNED || kind == DELTA_KIND_UNSIGNED || kind == DELTA_KIND_BOOL)
        {
            // Whole numbers are parsed from the reader's text as assignString
            // parses a string of it, without making the string.
            const std::u16string& text = mReader.getCharacterText();
            if (kind == DELTA_KIND_UNSIGNED)
                value.assignUInt(FxStringParseUInt(text.data(), int(text.size()), nullptr, -1));
            else
                value.assignInt(FxStringParseInt(text.data(), int(text.size()), nullptr, -1));
        }
        else
        {
            cFxString<char16_t> characters = mReader.getCharacters();
            if (!cDeltaVariant::isValidVariantType(valueType))
            {
                // A class, pointer or vector-like type has no text form: the
                // accessor's conversion stops with its own message before
                // touching any storage.
                cDeltaAccessor(valueType, nullptr).assignString(characters);
            }
            // A hex attribute takes precedence over the element text. A hex precision decodes the
            // trimmed text, and any other float is parsed from its decimal text by assignString.
            if (!hex.empty() && valueType.getIsFloat())
                value.assignFloat(
                    cFxHexConverter::hexToFloat64(cFxString<char16_t>(hex.data(), int(hex.size()))));
            else if (precision == nameText(gDeltaHexPrecision) && valueType.getIsFloat())
                value.assignFloat(cFxHexConverter::hexToFloat64(trimLeadingWhiteSpace(characters)));
            else
                value.assignString(std::move(characters));
        }
        setKind(CHUNK_VALUE);
    }

    // Every value and reference must be closed by a default-namespace end tag whose chunk name
    // equals the start's name.
    getNextFeatureFromReader();
    if (mReader.getFeatureKind() != cFxXmlReader::kFeatureEndTag ||
        mReader.getFeatureNamespace().length() != 0 || chunkName(mReader.getFeatureName()) != getName())
        cDeltaSerializationException::raise("(%d): Expected matching end tag", mReader.getLine());
}

void cDeltaXmlSerializationStream::readVector(unsigned int count)
{
    const cFxString<char16_t> none;
    // The element type comes from its name in elementType. An unknown name still yields a type,
    // whose declared size decides the block size.
    const cDeltaType elementType{cFxName<char>(deltaAttribute(gDeltaElementType))};
    // A missing precision attribute counts as "string", so only an explicit "hex" switches the
    // tokens to hex floats.
    const bool hex = mReader.getAttributeValue(gDeltaPrecision, cFxString<char16_t>(u"string"),
                                               gDeltaNamespace) == gDeltaHexPrecision;

    cFxCompactingMemoryManager& manager = xmlCompactingMemory();
    // A negative declared size counts as 0, so no block is made for it.
    const int elementSize = elementType.getDeclaredSize() > 0 ? elementType.getDeclaredSize() : 0;
    // The product is taken in 64 bits, so a large count from the file cannot wrap the size:
    // 1,000,000 doubles need 8,000,000 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(elementSize);
    FxCompactingHandle block = cFxCompactingMemoryManager::getNullHandle();
    // A zero count or size makes no block: the null handle is handed to setVectorPayload, and no
    // tokens are stored.
    if (bytes != 0)
    {
        {
            cFxCompactingMemoryLock lock(manager);
            void* data = manager.allocateArray(static_cast<unsigned long>(bytes));
            // Elements of a kind the format does not store read as zero.
            if (data != nullptr)
                std::memset(data, 0, static_cast<std::size_t>(bytes));
            // The block is kept as a handle, not an address, because the compacting memory may
            // move it.
            block = cFxCompactingMemoryManager::findHandle(data);
        }
        // The count comes from the file; a block the compacting memory cannot
        // give is refused here rather than written through a null address,
        // and outside its lock, which is always taken after the format mutex
        // that the report takes.
        if (block == cFxCompactingMemoryManager::getNullHandle())
            cDeltaSerializationException::raise("(%d): out of memory reading XML stream", mReader.getLine());
    }
    setVectorPayload(block, elementType, count);

    getNextFeatureFromReader();
    // The vector's text arrives as one characters feature after the start tag.
    const cFxString<char16_t> content = mReader.getCharacters();
    const eElementStore store = elementStoreFor(elementType);
    if (store != STORE_NOTHING && block != cFxCompactingMemoryManager::getNullHandle())
    {
        // A private copy of the text: parsing a token allocates, which may
        // move the record (and the vector block), so nothing holds a
        // compacting-memory address across a parse.
        const std::u16string text(content.getCStr() != nullptr ? content.getCStr() : u"",
                                  static_cast<std::size_t>(content.length()));
        std::size_t position = 0;
        while (position < text.size() && isXmlWhiteSpace(text[position]))
            ++position;
        // Once the text is used up every further token is empty, which
        // stores 0, as the zero-filled block already holds.
        for (unsigned int i = 0; i < count && position < text.size(); ++i)
        {
            std::size_t end = position;
            while (end < text.size() && !isXmlWhiteSpace(text[end]))
                ++end;
            const cFxString<char16_t> token(text.data() + position, static_cast<int>(end - position));
            // Each token is built in host byte order in this zeroed buffer first, so only
            // elementSize bytes are copied into the block.
            unsigned char value[8] = {};
            switch (store)
            {
            case STORE_SIGNED:
                // The parsed value is cut to the element's size: "-1" for a 2-byte signed element
                // stores 0xFFFF.
                storeLowBytes(value, static_cast<std::uint64_t>(token.parseInt(nullptr, -1)), elementSize);
                break;
            case STORE_UNSIGNED:
                storeLowBytes(value, token.parseUInt(nullptr, -1), elementSize);
                break;
            case STORE_FLOAT:
                if (elementSize == 4)
                {
                    const float f = hex ? cFxHexConverter::hexToFloat32(token)
                                        : static_cast<float>(token.parseFloat(nullptr));
                    std::memcpy(value, &f, 4);
                }
                else
                {
                    const double d = hex ? cFxHexConverter::hexToFloat64(token) : token.parseFloat(nullptr);
                    std::memcpy(value, &d, 8);
                }
                break;
            case STORE_BOOL:
                // Any non-zero number stores 1, so "5" and "1" read back alike.
                value[0] = token.parseInt(nullptr, -1) != 0 ? 1 : 0;
                break;
            case STORE_CHAR:
                // A char element keeps only the low byte of the token's first character.
                value[0] = token.length() != 0 ? static_cast<unsigned char>(token[0] & 0xFF) : 0;
                break;
            case STORE_NOTHING:
                break;
            }
            // The lock is taken for each element and the address looked up again, because the
            // block may have moved since the last one.
            cFxCompactingMemoryLock lock(manager);
            unsigned char* data = static_cast<unsigned char*>(manager.getAddress(block));
            std::memcpy(data + static_cast<std::size_t>(i) * static_cast<std::size_t>(elementSize), value,
                        static_cast<std::size_t>(elementSize));

            position = end;
            while (position < text.size() && isXmlWhiteSpace(text[position]))
                ++position;
        }
    }

    // Anything but an end tag here would be a child element taken for the
    // vector's end, and every later child count would belong to another
    // element.
    getNextFeatureFromReader();
    if (mReader.getFeatureKind() != cFxXmlReader::kFeatureEndTag)
        cDeltaSerializationException::raise("(%d): Expected matching end tag", mReader.getLine());
}

int cDeltaXmlSerializationStream::readBlobData(void* dest, int size)
{
    // With no destination the hex text is still read past, but nothing is stored.
    if (dest == nullptr)
        size = 0;
    const int copied = mReader.readHexDump(dest, size);
    getNextFeatureFromReader();
    // The hex dump must be followed directly by the blob's end tag.
    if (mReader.getFeatureKind() != cFxXmlReader::kFeatureEndTag || mReader.getFeatureName() != gDeltaBlob ||
        mReader.getFeatureNamespace() != gDeltaNamespace)
        cDeltaSerializationException::raise("(%d): Blob data not followed by end tag.", mReader.getLine());
    return copied;
}

int cDeltaXmlSerializationStream::getCurrentPosition()
{
    // A line number rather than a byte offset, the same one shown in the load's error messages.
    return mReader.getLine();
}

void cDeltaXmlSerializationStream::endReading()
{
    // Counts and template names are dropped once the document has been read, as beginReading also
    // does before the next one.
    freeElements();
    freeDepthCache();
}

void cDeltaXmlSerializationStream::freeElements()
{
    mChildCounts.clear();
    // Resetting the index makes the next document's start tags take counts from the beginning
    // again.
    mNextChildCount = 0;
}

void cDeltaXmlSerializationStream::freeDepthCache()
{
    // The names are dropped after the compacting memory's lock is given up,
    // so the lock is not held across the releases of last holders.
    std::vector<cFxName<char>> released;
    {
        cFxCompactingMemoryLock lock(xmlCompactingMemory());
        // Nodes are taken from the end, the reverse of the order in which they were inserted,
        // until the list is empty.
        while (sDepthCacheNode* last = mDepthCache.getLast())
        {
            released.push_back(last->mName);
            mDepthCache.remove(*last);
            delete last;
        }
    }
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

void cDeltaXmlSerializationStream::beginWriting()
{
    // The reset makes the next begin-parent chunk the root, so it carries the namespace
    // declaration and the version attribute.
    mRootSeen = 0;
    mWriter.writeProlog(getFile());
}

void cDeltaXmlSerializationStream::writeBeginParentChunk(const cFxName<char>& name, int id, int)
{
    mWriter.writeStartTag(parentElementName(name), kNoPrefix);
    if (mRootSeen == 0)
    {
        mWriter.writePrefixedNamespace(gDeltaPrefix, gDeltaNamespace);
        mWriter.writeAttribute(gDeltaVersion, cFxString<char16_t>(kFormatVersion), gDeltaPrefix);
        mRootSeen = 1;
    }
    // An id of 0 writes no attribute, so the element reads back without an id.
    if (id != 0)
        mWriter.writeAttribute(gDeltaId, cFxString<char16_t>::convertInt(id), gDeltaPrefix);
    // Only names containing angle brackets carry the full name, which readStartChunk uses to make
    // the element a template parent.
    if (name.find('<') >= 0 || name.find('>') >= 0)
        mWriter.writeAttribute(gDeltaTemplate, cFxString<char16_t>(name), gDeltaPrefix);
}

void cDeltaXmlSerializationStream::writeEndParentChunk(const cFxName<char>& name)
{
    // The end tag is made the same way as the start tag, so both carry the same base name.
    mWriter.writeEndTag(parentElementName(name), kNoPrefix);
}

void cDeltaXmlSerializationStream::writeNilChunk()
{
    mWriter.writeStartTag(gDeltaNil, gDeltaPrefix);
    mWriter.writeEndTag(gDeltaNil, gDeltaPrefix);
}

cFxString<char16_t> cDeltaXmlSerializationStream::formatFloat(double value) const
{
    if (mFloatPrecision == kHexFloatPrecision)
        return cFxString<char16_t>::format("%f", value);
    char format[32];
    // The precision becomes part of a printf format: precision 3 gives "%.3f", and 1.5 is written
    // as "1.500".
    FxSprintfWrapper(format, sizeof format, "%%.%df", static_cast<int>(mFloatPrecision));
    return cFxString<char16_t>::format(format, value);
}

void cDeltaXmlSerializationStream::writeValueChunk(const cFxName<char>& name, const cDeltaVariant& value)
{
    const cFxName<char16_t> elementName = valueElementName(name);
    mWriter.writeStartTag(elementName, kNoPrefix);
    const cDeltaType type = value.getType();
    // Non-numeric values are written with the string type name, which the reader turns back into a
    // string assignment.
    mWriter.writeAttribute(gDeltaType,
                           type.getIsNumeric() ? cFxString<char16_t>(type.getName())
                                               : cFxString<char16_t>(kStringTypeName),
                           gDeltaPrefix);
    if (type.getIsFloat())
    {
        unsigned char bytes[8];
        doubleToBigEndian(value.retrieveFloat(), bytes);
        // With decimal precision the value is written three ways: its 8 big-endian bytes as a hex
        // attribute, a "string" precision and the formatted number as text.
        if (mFloatPrecision != kHexFloatPrecision)
        {
            mWriter.writeAttributeAsHex(gDeltaAltEncoding, bytes, sizeof bytes, gDeltaPrefix);
            mWriter.writeAttribute(gDeltaPrecision, cFxString<char16_t>(gDeltaStringPrecision), gDeltaPrefix);
            mWriter.writeCharacters(formatFloat(value.retrieveFloat()));
        }
        else
        {
            mWriter.writeAttribute(gDeltaAltEncoding, value.retrieveString(), gDeltaPrefix);
            mWriter.writeAttribute(gDeltaPrecision, cFxString<char16_t>(gDeltaHexPrecision), gDeltaPrefix);
            mWriter.writeHexDump(bytes, sizeof bytes);
        }
    }
    else
    {
        mWriter.writeCharacters(value.retrieveString());
    }
    mWriter.writeEndTag(elementName, kNoPrefix);
}

void cDeltaXmlSerializationStream::writeReferenceChunk(const cFxName<char>& name, int id)
{
    const cFxName<char16_t> elementName = valueElementName(name);
    mWriter.writeStartTag(elementName, kNoPrefix);
    // The "ref" type makes processCharacterValueChunk read the text back as an id.
    mWriter.writeAttribute(gDeltaType, cFxString<char16_t>(gDeltaRef), gDeltaPrefix);
    mWriter.writeCharacters(cFxString<char16_t>::convertInt(id));
    mWriter.writeEndTag(elementName, kNoPrefix);
}

void cDeltaXmlSerializationStream::writeBlobChunk(void* data, int size)
{
    mWriter.writeStartTag(gDeltaBlob, gDeltaPrefix);
    // The size attribute is written before the bytes, so readStartChunk learns the blob's length
    // before the data is read.
    mWriter.writeAttribute(gDeltaSize, cFxString<char16_t>::convertInt(size), gDeltaPrefix);
    mWriter.writeHexDump(data, size);
    mWriter.writeEndTag(gDeltaBlob, gDeltaPrefix);
}

void cDeltaXmlSerializationStream::writeCommentChunk(const cFxString<char16_t>& text)
{
    mWriter.writeComment(text);
}

// Control chunks leave nothing in the XML form.
void cDeltaXmlSerializationStream::writeControlChunk(int, int) {}

cFxString<char16_t> cDeltaXmlSerializationStream::getStringForTypedValue(const cDeltaType& type, void* data)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const int size = type.getDeclaredSize();
    const bool integerSize = size == 1 || size == 2 || size == 4 || size == 8;
    switch (type.getKind())
    {
    // Signed elements are sign-extended before formatting: a one-byte 0xFF is written as "-1".
    case DELTA_KIND_SIGNED:
        if (integerSize)
            return cFxString<char16_t>::convertInt(static_cast<long long>(loadLowBytes(bytes, size, true)));
        break;
    case DELTA_KIND_UNSIGNED:
        if (integerSize)
            return cFxString<char16_t>::convertUInt(loadLowBytes(bytes, size, false));
        break;
    case DELTA_KIND_FLOAT:
        if (size == 4)
        {
            float f;
            std::memcpy(&f, bytes, 4);
            return formatFloat(f);
        }
        if (size == 8)
        {
            double d;
            std::memcpy(&d, bytes, 8);
            return formatFloat(d);
        }
        break;
    case DELTA_KIND_BOOL:
        // The byte is written as a number, so a stored 2 is written as "2", not normalized to 1.
        return cFxString<char16_t>::convertInt(bytes[0]);
    case DELTA_KIND_CHAR:
        return cFxString<char16_t>::convertChar(static_cast<char>(bytes[0]));
    default:
        break;
    }
    // Kinds and sizes the format cannot write give the empty string, which readVector reads back
    // as zero.
    return cFxString<char16_t>();
}

void cDeltaXmlSerializationStream::writeVectorChunk(cFxName<char>& name, cDeltaVectorAccessor& vector)
{
    const cDeltaVectorType vectorType = vector.getVectorType();
    const cDeltaType elementType = vectorType.getElementType();
    const int count = vectorType.getNumElements();
    // Hex text is written only for float elements when the stream's precision is the hex one.
    const bool hex = elementType.getIsFloat() && mFloatPrecision == kHexFloatPrecision;

    const cFxName<char16_t> elementName = valueElementName(name);
    mWriter.writeStartTag(elementName, kNoPrefix);
    // The attributes that readVector expects: the count, the element type by name, and the
    // precision that chooses how the tokens are decoded.
    mWriter.writeAttribute(gDeltaNumElements, cFxString<char16_t>::format("%d", count), gDeltaPrefix);
    mWriter.writeAttribute(gDeltaElementType, cFxString<char16_t>(elementType.getName()), gDeltaPrefix);
    mWriter.writeAttribute(
        gDeltaPrecision, cFxString<char16_t>(hex ? gDeltaHexPrecision : gDeltaStringPrecision), gDeltaPrefix);
    if (hex)
        mWriter.writeCharacters(cFxString<char16_t>());

    void (*getElement)(void*, void*, int) = vectorType.getGetElementFunction();
    const int size = elementType.getDeclaredSize();
    // Room for the widest element the format can write (a double); the
    // buffer is only handed out for elements that fit it.
    alignas(8) unsigned char element[8];
    for (int i = 0; i < count; ++i)
    {
        std::memset(element, 0, sizeof element);
        // Elements of size 0 or wider than 8 bytes are never fetched, and are written as empty
        // text.
        const bool fits = size > 0 && size <= static_cast<int>(sizeof element);
        if (fits && getElement != nullptr)
            getElement(vector.getData(), element, i);
        if (hex)
        {
            mWriter.writeCharacters(cFxString<char16_t>());
            if (fits)
            {
                unsigned char ordered[8];
                // The bytes are reversed before the hex is written, as doubleToBigEndian does for
                // single floats.
                elementToBigEndian(element, size, ordered);
                mWriter.writeHexRaw(ordered, size);
            }
        }
        else
        {
            mWriter.writeCharacters(fits ? getStringForTypedValue(elementType, element)
                                         : cFxString<char16_t>());
        }
        // One space separates elements, with none after the last one, which suits readVector's
        // token loop.
        if (i + 1 < count)
            mWriter.writeCharacters(cFxString<char16_t>(u" "));
    }
    mWriter.writeEndTag(elementName, kNoPrefix);
}

void cDeltaXmlSerializationStream::endWriting() {}
