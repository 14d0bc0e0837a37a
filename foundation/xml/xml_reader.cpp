#include "foundation/xml/xml_reader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/debug/error.h"
#include "foundation/files/file.h"

namespace
{

const char kBadlyFormed[] = "Badly formed XML document.";

// Names are compared by their records: a name equal to this one holds none.
const cFxName<char16_t> kNoName;

constexpr bool isNameStart(std::int32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 || c == '_' || c == ':';
}

constexpr bool isNameChar(std::int32_t c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// The classes of the single-byte characters, for the scans of runs: a name
// character, a character of text (neither markup nor an entity reference),
// a character of an attribute value (neither quote nor an entity reference).
// Bytes above 0x7F and carriage returns are in none; a line feed only in
// text, whose runs count the lines they cross.
constexpr unsigned char kNameByte = 1;
constexpr unsigned char kTextByte = 2;
constexpr unsigned char kValueByte = 4;

struct sByteClasses
{
    unsigned char mClass[256] = {};

    constexpr sByteClasses()
    {
        for (int c = 0; c < 0x80; ++c)
        {
            if (c == 10 || c == 13)
                continue;
            mClass[c] = static_cast<unsigned char>((isNameChar(c) ? kNameByte : 0) |
                                                   (c != '<' && c != '&' ? kTextByte : 0) |
                                                   (c != '"' && c != '\'' && c != '&' ? kValueByte : 0));
        }
        mClass[10] = kTextByte;
    }
};

constexpr sByteClasses kByteClasses;

// Not a validating conversion: hex dumps are trusted, and any other
// character simply contributes its offset from 'A'.
int hexDigitToInt(char c)
{
    if (c >= '0' && c <= '9')
        return c - 48;
    if (c >= 'a' && c <= 'z')
        return c - 87;
    return c - 55;
}

} // namespace

cFxXmlException::cFxXmlException(const cFxString<char>& message, int line)
    : cFxException(message), mLine(line)
{
}

cFxXmlException::~cFxXmlException() = default;

cFxString<char> cFxXmlException::getMessage() const
{
    return cFxString<char>::format("Line %d: ", mLine) + mMessage;
}

cFxXmlReader::cFxXmlReader()
    : mFeatureKind(kFeatureNone), mFeatureLine(1), mTokenKind(kTokenEndOfInput), mFile(nullptr), mDepth(0),
      mCharactersMade(true), mTokenLine(1), mChar(-1), mLine(1), mEndTagPending(false),
      mCharactersPending(false), mInputPosition(0), mInputCount(0)
{
}

bool cFxXmlReader::refillInput()
{
    const int count = mFile->readBytes(mInput, kInputSize);
    mInputPosition = 0;
    mInputCount = count > 0 ? count : 0;
    return mInputCount > 0;
}

void cFxXmlReader::takeRun(std::u16string& text, unsigned char plain, bool keep)
{
    // Locals rather than members in the loops: the scan is the reader's
    // innermost loop, and nothing it writes can then alias what it reads.
    const unsigned char* const input = mInput;
    const std::int32_t start = mInputPosition;
    const std::int32_t count = mInputCount;
    std::int32_t end = start;
    // Four bytes a step while all four belong to the run, then byte by byte.
    const unsigned char* const classes = kByteClasses.mClass;
    while (end + 4 <= count && (classes[input[end]] & classes[input[end + 1]] & classes[input[end + 2]] &
                                classes[input[end + 3]] & plain) != 0)
        end += 4;
    while (end < count && (classes[input[end]] & plain) != 0)
        ++end;
    if (end > start)
    {
        // As decodeNextChar counts: a line feed right after a carriage
        // return ends no further line (no run holds a carriage return).
        if ((kByteClasses.mClass[10] & plain) != 0)
        {
            const unsigned char* from = input + start;
            const unsigned char* const last = input + end;
            int lines = 0;
            // Most runs of text are a line end and an indentation: a plain
            // count beats a call per line end.
            if (last - from < 64)
            {
                for (const unsigned char* c = from; c != last; ++c)
                    lines += *c == 10 ? 1 : 0;
            }
            else
            {
                while (const void* found = std::memchr(from, 10, std::size_t(last - from)))
                {
                    ++lines;
                    from = static_cast<const unsigned char*>(found) + 1;
                }
            }
            if (input[start] == 10 && mChar == 13)
                --lines;
            mLine += lines;
        }
        if (keep)
        {
            // The look-ahead character first, then the run, in one growth.
            const std::size_t length = text.size();
            text.resize(length + 1 + std::size_t(end - start));
            char16_t* out = text.data() + length;
            *out++ = char16_t(mChar);
            for (std::int32_t i = start; i < end; ++i)
                *out++ = char16_t(input[i]);
        }
        // The last character taken is the one before the next, for counting
        // lines.
        mChar = input[end - 1];
        mInputPosition = end;
    }
    else if (keep)
        text.push_back(char16_t(mChar));
    nextChar();
}

void cFxXmlReader::decodeNextChar()
{
    const std::int32_t previous = mChar;
    // UTF-8 as cFxFile::readUtf8Char decodes it, byte for byte: a sequence
    // that breaks off consumes what it read up to the fault. End of file,
    // read failures and malformed sequences (every character beyond 0xFFFF
    // among them) all end the input.
    std::int32_t c = nextByte();
    if (c >= 0x80)
    {
        bool failed = false;
        if (c < 0xE0)
        {
            const int b1 = nextByte();
            if (b1 < 0x80)
                failed = true;
            if (b1 >= 0 && b1 < 0x80)
                cFxError::setError(kFxErrorFileBadUtf8);
            c = ((c & 0x1F) << 6) | (b1 & 0x3F);
        }
        else if (c >= 0xF0)
        {
            // A 4-byte sequence has no 16-bit unit; one more byte is read.
            cFxError::setError(kFxErrorFileBadUtf8);
            nextByte();
            failed = true;
        }
        else
        {
            const int b1 = nextByte();
            if (b1 < 0)
                failed = true;
            else
            {
                if (b1 < 0x80)
                {
                    cFxError::setError(kFxErrorFileBadUtf8);
                    failed = true;
                }
                const int b2 = nextByte();
                if (b2 < 0x80 && !failed)
                {
                    failed = true;
                    if (b2 >= 0)
                        cFxError::setError(kFxErrorFileBadUtf8);
                }
                c = ((c & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
            }
        }
        if (failed)
            c = -1;
    }
    mChar = c;
    // LF, CR, CR LF and LF CR each count one line.
    if (mChar == 10 && previous != 13)
        ++mLine;
    else if (mChar == 13 && previous != 10)
        ++mLine;
}

void cFxXmlReader::nextToken()
{
    mTokenLine = mLine;
    if (mChar < 0)
    {
        mTokenKind = kTokenEndOfInput;
        return;
    }
    if (isWhiteSpace(char16_t(mChar)))
    {
        do
            nextChar();
        while (mChar >= 0 && isWhiteSpace(char16_t(mChar)));
        mTokenKind = kTokenWhiteSpace;
        return;
    }
    if (isNameStart(mChar))
    {
        mTokenText.clear();
        do
            takeRun(mTokenText, kNameByte);
        while (isNameChar(mChar));
        mTokenKind = kTokenName;
        return;
    }

    const std::int32_t c = mChar;
    nextChar();
    const std::int32_t n = mChar;
    if (c == '<' && n == '?')
    {
        nextChar();
        mTokenKind = kTokenProcessingStart;
    }
    else if (c == '<' && n == '!')
    {
        // Comments are the only "<!" construct accepted.
        nextChar();
        if (mChar != '-')
            badForm();
        nextChar();
        if (mChar != '-')
            badForm();
        nextChar();
        mTokenKind = kTokenCommentStart;
    }
    else if (c == '?' && n == '>')
    {
        nextChar();
        mTokenKind = kTokenProcessingEnd;
    }
    else if (c == '/' && n == '>')
    {
        nextChar();
        mTokenKind = kTokenEmptyTagEnd;
    }
    else if (c == '<' && n == '/')
    {
        nextChar();
        mTokenKind = kTokenEndTagStart;
    }
    else
    {
        mTokenKind = eTokenKind(c);
    }
}

void cFxXmlReader::skipWhiteSpace()
{
    while (mTokenKind == kTokenWhiteSpace)
        nextToken();
}

void cFxXmlReader::clearFeature()
{
    mFeatureKind = kFeatureNone;
    mFeatureNamed = false;
    forgetNamesIfFull();
    mAttributes.removeAll();
    setCharacters(true);
}

void cFxXmlReader::setCharacters(bool empty)
{
    // mCharacters holds a record only once made from text that is not empty.
    if (mCharactersMade && !mCharacterText.empty())
        mCharacters = cFxString<char16_t>();
    if (empty)
        mCharacterText.clear();
    mCharactersMade = empty;
}

cFxString<char16_t> cFxXmlReader::getCharacters() const
{
    if (!mCharactersMade)
    {
        if (!mCharacterText.empty())
            mCharacters = cFxString<char16_t>(mCharacterText.data(), int(mCharacterText.size()));
        mCharactersMade = true;
    }
    return mCharacters;
}

void cFxXmlReader::readProlog(cFxFile& file)
{
    mDepth = 0;
    mFeatureKind = kFeatureNone;
    mFeatureLine = 1;
    mChar = -1;
    mTokenLine = 1;
    mLine = 1;
    mEndTagPending = false;
    mCharactersPending = false;
    mNamespaceDeclarations.removeAll();

    mFile = &file;
    mInputPosition = 0;
    mInputCount = 0;
    nextChar();
    nextToken();
    if (mTokenKind != kTokenProcessingStart)
    {
        skipWhiteSpace();
        mFeatureKind = kFeatureStartOfDocument;
        return;
    }

    // The XML declaration. Attributes left from a feature before a restart
    // would otherwise mix with its pairs and could even be taken for repeats.
    mAttributes.removeAll();
    readTagName();
    readAttributes();
    skipWhiteSpace();
    if (mTokenKind != kTokenProcessingEnd)
        badForm();
    // The namespace stays as the feature before left it.
    nameFeature(getFeatureNamespace(), internName(mTagName, 0));
    nameAttributes(false);
    mCharactersPending = true;
    if (mTagName != u"xml")
        badForm();
    mFeatureKind = kFeatureStartOfDocument;
}

void cFxXmlReader::readNextFeature()
{
    if (mEndTagPending && mCharactersPending)
    {
        // The always empty content of an empty-element tag; the tag's name,
        // namespace and attributes stay current.
        mCharactersPending = false;
        setCharacters(true);
        mFeatureKind = kFeatureCharacters;
        return;
    }
    if (mEndTagPending)
    {
        --mDepth;
        mEndTagPending = false;
        mCharactersPending = true;
        mFeatureKind = kFeatureEndTag;
        mAttributes.removeAll();
        endNamespaceScope();
        return;
    }

    clearFeature();
    if (mCharactersPending)
    {
        mCharactersPending = false;
        const std::int32_t line = mLine;
        readCharacters();
        mFeatureLine = line;
        mFeatureKind = kFeatureCharacters;
        return;
    }

    mFeatureLine = mTokenLine;
    // Single characters are token kinds too, outside the named ones.
    switch (std::int32_t(mTokenKind))
    {
    case kTokenProcessingStart:
        readProcessingInstruction();
        break;
    case '<':
        readStartTag();
        break;
    case kTokenEndTagStart:
        readEndTag();
        break;
    case kTokenEndOfInput:
        mFeatureKind = kFeatureEndOfDocument;
        break;
    default:
        badForm();
    }
}

void cFxXmlReader::readTagName()
{
    nextToken();
    if (mTokenKind != kTokenName)
        badForm();
    mTagName.swap(mTokenText);
    nextToken();
}

namespace
{

constexpr bool isTagSpace(unsigned char c)
{
    return c == ' ' || c == '\t';
}

void assignBytes(std::u16string& text, const unsigned char* begin, const unsigned char* end)
{
    text.resize(std::size_t(end - begin));
    char16_t* out = text.data();
    while (begin != end)
        *out++ = char16_t(*begin++);
}

} // namespace

void cFxXmlReader::finishScannedTag(std::int32_t close, eTokenKind token)
{
    // As nextToken leaves a '>' (or "/>") token: its line is the line it
    // starts on, and the look-ahead is read with '>' as the character before.
    mTokenLine = mLine;
    mTokenKind = token;
    mChar = '>';
    mInputPosition = close + 1;
    nextChar();
}

bool cFxXmlReader::scanTagName(std::int32_t& nameStart, std::int32_t& nameEnd) const
{
    // The look-ahead is the name's first character, the byte just taken.
    if (mChar < 0 || mChar >= 0x80 || !isNameStart(mChar) || mInputPosition < 1)
        return false;
    const unsigned char* const classes = kByteClasses.mClass;
    std::int32_t at = mInputPosition - 1;
    if (mInput[at] != mChar)
        return false;
    nameStart = at;
    while (at < mInputCount && (classes[mInput[at]] & kNameByte) != 0)
        ++at;
    nameEnd = at;
    return true;
}

bool cFxXmlReader::scanStartTag()
{
    std::int32_t nameStart = 0, nameEnd = 0;
    if (!scanTagName(nameStart, nameEnd))
        return false;
    const unsigned char* const input = mInput;
    const unsigned char* const classes = kByteClasses.mClass;
    const std::int32_t count = mInputCount;
    std::int32_t at = nameEnd;

    struct sSpan
    {
        std::int32_t mName, mNameEnd, mValue, mValueEnd;
    };
    sSpan spans[kMaxAttributes];
    int attributes = 0;
    std::int32_t close = 0;
    eTokenKind token = eTokenKind('>');
    for (;;)
    {
        while (at < count && isTagSpace(input[at]))
            ++at;
        if (at >= count)
            return false;
        const unsigned char c = input[at];
        if (c == '>')
        {
            close = at;
            break;
        }
        if (c == '/')
        {
            if (at + 1 >= count || input[at + 1] != '>')
                return false;
            close = at + 1;
            token = kTokenEmptyTagEnd;
            break;
        }
        if (c >= 0x80 || !isNameStart(c) || attributes == kMaxAttributes)
            return false;
        sSpan& span = spans[attributes];
        span.mName = at;
        while (at < count && (classes[input[at]] & kNameByte) != 0)
            ++at;
        span.mNameEnd = at;
        while (at < count && isTagSpace(input[at]))
            ++at;
        if (at >= count || input[at] != '=')
            return false;
        ++at;
        while (at < count && isTagSpace(input[at]))
            ++at;
        if (at >= count || (input[at] != '"' && input[at] != '\''))
            return false;
        const unsigned char quote = input[at++];
        span.mValue = at;
        while (at < count && input[at] != quote && (classes[input[at]] & kValueByte) != 0)
            ++at;
        // The other quote is a plain character of the value.
        while (at < count && input[at] != quote)
        {
            const unsigned char v = input[at];
            if (v != '"' && v != '\'')
                return false;
            ++at;
            while (at < count && input[at] != quote && (classes[input[at]] & kValueByte) != 0)
                ++at;
        }
        if (at >= count)
            return false;
        span.mValueEnd = at++;
        const std::int32_t length = span.mNameEnd - span.mName;
        if (length >= 5 && std::memcmp(input + span.mName, "xmlns", 5) == 0 &&
            (length == 5 || input[span.mName + 5] == ':'))
            return false;
        for (int i = 0; i < attributes; ++i)
        {
            if (spans[i].mNameEnd - spans[i].mName == length &&
                std::memcmp(input + spans[i].mName, input + span.mName, std::size_t(length)) == 0)
                return false;
        }
        ++attributes;
    }

    assignBytes(mTagName, input + nameStart, input + nameEnd);
    for (int i = 0; i < attributes; ++i)
    {
        assignBytes(mAttributeNames[i], input + spans[i].mName, input + spans[i].mNameEnd);
        mAttributes.addSlot();
        // The structure-only pass keeps no values, as readAttributeContent.
        if (mStructureOnly)
            mAttributeValues[i].clear();
        else
            assignBytes(mAttributeValues[i], input + spans[i].mValue, input + spans[i].mValueEnd);
        mAttributeValueMade[i] = false;
    }
    finishScannedTag(close, token);
    return true;
}

bool cFxXmlReader::scanEndTag()
{
    std::int32_t nameStart = 0, nameEnd = 0;
    if (!scanTagName(nameStart, nameEnd))
        return false;
    const unsigned char* const input = mInput;
    const std::int32_t count = mInputCount;
    std::int32_t at = nameEnd;
    while (at < count && isTagSpace(input[at]))
        ++at;
    if (at >= count || input[at] != '>')
        return false;
    assignBytes(mTagName, input + nameStart, input + nameEnd);
    finishScannedTag(at, eTokenKind('>'));
    return true;
}

void cFxXmlReader::readStartTag()
{
    if (!scanStartTag())
    {
        readTagName();
        readAttributes();
        skipWhiteSpace();
    }
    if (mTokenKind == kTokenEmptyTagEnd)
        mEndTagPending = true;
    else if (mTokenKind != eTokenKind('>'))
        badForm();

    ++mDepth;
    // Only now, with the whole tag read, so that a declaration applies to
    // every name of the tag that holds it.
    mFeatureName = &resolveNamespace(mTagName, mFeatureNamespace);
    mFeatureNamed = true;
    nameAttributes(true);

    mCharactersPending = true;
    mFeatureKind = kFeatureStartTag;
}

void cFxXmlReader::readEndTag()
{
    if (!scanEndTag())
    {
        readTagName();
        skipWhiteSpace();
    }
    if (mTokenKind != eTokenKind('>'))
        badForm();

    --mDepth;
    // The element's own declarations are still in scope for its end tag.
    mFeatureName = &resolveNamespace(mTagName, mFeatureNamespace);
    mFeatureNamed = true;
    endNamespaceScope();

    mCharactersPending = true;
    mFeatureKind = kFeatureEndTag;
}

void cFxXmlReader::readProcessingInstruction()
{
    readTagName();
    readAttributes();
    skipWhiteSpace();
    if (mTokenKind != kTokenProcessingEnd)
        badForm();
    nameFeature(kNoName, internName(mTagName, 0));
    nameAttributes(false);
    mCharactersPending = true;
    mFeatureKind = kFeatureProcessingInstruction;
}

void cFxXmlReader::readAttributes()
{
    skipWhiteSpace();
    while (mTokenKind == kTokenName)
    {
        // A name beyond the last slot can still be a declaration.
        std::u16string& name =
            mAttributes.getCount() < kMaxAttributes ? mAttributeNames[mAttributes.getCount()] : mSpareName;
        name.swap(mTokenText);
        nextToken();
        skipWhiteSpace();
        if (mTokenKind != eTokenKind('='))
            badForm();
        nextToken();
        skipWhiteSpace();
        if (mTokenKind != eTokenKind('"') && mTokenKind != eTokenKind('\''))
            badForm();
        const bool declaration = name == u"xmlns" || name.compare(0, 6, u"xmlns:") == 0;
        readAttributeContent(mTokenKind, declaration || !mStructureOnly);
        nextToken();

        if (declaration)
        {
            const cFxString<char16_t> value =
                mScratch.empty() ? cFxString<char16_t>()
                                 : cFxString<char16_t>(mScratch.data(), int(mScratch.size()));
            if (name == u"xmlns")
                declareNamespace(cFxName<char16_t>(), cFxName<char16_t>(value));
            else
                declareNamespace(cFxName<char16_t>(name.c_str() + 6), cFxName<char16_t>(value));
        }
        else
            addAttribute();
        skipWhiteSpace();
    }
}

void cFxXmlReader::readAttributeContent(eTokenKind quote, bool keep)
{
    mScratch.clear();
    while (mChar != std::int32_t(quote))
    {
        if (mChar < 0)
            badForm();
        if (mChar == '&')
        {
            const char16_t c = char16_t(decodeEntityReference());
            mScratch.push_back(c);
        }
        else
        {
            // The character and the plain ones after it; the other quote,
            // a line end or a character above 0x7F ends the run and is
            // taken as the next run's first.
            takeRun(mScratch, kValueByte, keep);
        }
    }
    // The closing quote is read as a token.
    nextToken();
    if (!keep)
        mScratch.clear();
}

void cFxXmlReader::addAttribute()
{
    // Names are compared as written: the list is resolved only after the
    // whole tag has been read. The new name already stands in the slot after
    // the last attribute.
    const int count = mAttributes.getCount();
    if (count >= kMaxAttributes)
        badForm();
    for (int i = 0; i < count; ++i)
    {
        if (mAttributeNames[i] == mAttributeNames[count])
            badForm();
    }
    mAttributes.addSlot();
    mAttributeValues[count].swap(mScratch);
    mAttributeValueMade[count] = false;
}

const cFxString<char16_t>& cFxXmlReader::makeAttributeValue(int i) const
{
    if (!mAttributeValueMade[i])
    {
        const std::u16string& text = mAttributeValues[i];
        // The slot may still hold an earlier tag's value.
        if (!text.empty())
            mAttributes[i].mValue = cFxString<char16_t>(text.data(), int(text.size()));
        else
            mAttributes[i].mValue = cFxString<char16_t>();
        mAttributeValueMade[i] = true;
    }
    return mAttributes[i].mValue;
}

int cFxXmlReader::findAttribute(const cFxName<char16_t>& name, const cFxName<char16_t>& ns) const
{
    for (int i = 0; i < mAttributes.getCount(); ++i)
    {
        if (mAttributes[i].mName == name && mAttributes[i].mNamespace == ns)
            return i;
    }
    return -1;
}

const std::u16string* cFxXmlReader::findAttributeText(const cFxName<char16_t>& name,
                                                      const cFxName<char16_t>& ns) const
{
    const int i = findAttribute(name, ns);
    return i >= 0 ? &mAttributeValues[i] : nullptr;
}

void cFxXmlReader::nameAttributes(bool resolve)
{
    for (int i = 0; i < mAttributes.getCount(); ++i)
    {
        if (resolve)
            mAttributes[i].mName = resolveNamespace(mAttributeNames[i], mAttributes[i].mNamespace);
        else
        {
            mAttributes[i].mName = internName(mAttributeNames[i], 0);
            if (mAttributes[i].mNamespace != kNoName)
                mAttributes[i].mNamespace = kNoName;
        }
    }
}

const cFxName<char16_t>& cFxXmlReader::internName(const std::u16string& text, std::size_t start)
{
    const char16_t* chars = text.data() + start;
    const std::size_t length = text.size() - start;
    std::uint32_t hash = std::uint32_t(length);
    for (std::size_t i = 0; i < length; ++i)
        hash = hash * 31u + chars[i];
    sRecentName& recent = mRecentNames[hash % kRecentNames];
    if (recent.mName != nullptr && recent.mText.size() == length &&
        std::memcmp(recent.mText.data(), chars, length * sizeof(char16_t)) == 0)
        return *recent.mName;

    mKey.assign(chars, length);
    auto found = mNames.find(mKey);
    if (found == mNames.end())
        found = mNames.emplace(mKey, cFxName<char16_t>(mKey.c_str())).first;
    recent.mText = mKey;
    recent.mName = &found->second;
    return found->second;
}

void cFxXmlReader::forgetNamesIfFull()
{
    // A document of ever new names must not grow the table without end. No
    // feature is named here, and nothing else holds an entry's address.
    if (mNames.size() < kMaxNames)
        return;
    mNames.clear();
    for (sRecentName& recent : mRecentNames)
    {
        recent.mText.clear();
        recent.mName = nullptr;
    }
}

void cFxXmlReader::nameFeature(const cFxName<char16_t>& ns, const cFxName<char16_t>& name)
{
    mFeatureNamespace = ns;
    mFeatureName = &name;
    mFeatureNamed = true;
}

void cFxXmlReader::declareNamespace(const cFxName<char16_t>& prefix, const cFxName<char16_t>& ns)
{
    for (int i = 0; i < mNamespaceDeclarations.getCount(); ++i)
    {
        const sNamespaceDeclaration& declaration = mNamespaceDeclarations[i];
        if (declaration.mPrefix == prefix && declaration.mDepth == mDepth)
            badForm();
    }
    if (mNamespaceDeclarations.getCount() >= kMaxNamespaceDeclarations)
        badForm();
    mDeclaredPrefixes[mNamespaceDeclarations.getCount()].assign(prefix.getCStr(), std::size_t(prefix.length()));
    mNamespaceDeclarations.add(sNamespaceDeclaration{mDepth, prefix, ns});
}

const cFxName<char16_t>& cFxXmlReader::resolveNamespace(const std::u16string& written, cFxName<char16_t>& ns)
{
    const std::size_t colon = written.find(u':');
    const std::size_t prefixLength = colon == std::u16string::npos ? 0 : colon;
    const cFxName<char16_t>& name =
        mStructureOnly ? kNoName : internName(written, colon == std::u16string::npos ? 0 : colon + 1);
    for (int i = mNamespaceDeclarations.getCount() - 1; i >= 0; --i)
    {
        const std::u16string& prefix = mDeclaredPrefixes[i];
        if (prefix.size() == prefixLength &&
            std::memcmp(prefix.data(), written.data(), prefixLength * sizeof(char16_t)) == 0)
        {
            ns = mNamespaceDeclarations[i].mNamespace;
            return name;
        }
    }
    // No built-in binding, not even for "xml".
    if (prefixLength != 0)
        badForm();
    // Assigned only when it changes: one that is held already changes no
    // count.
    if (ns != kNoName)
        ns = kNoName;
    return name;
}

void cFxXmlReader::endNamespaceScope()
{
    int count = mNamespaceDeclarations.getCount();
    while (count > 0 && mNamespaceDeclarations[count - 1].mDepth >= mDepth)
        --count;
    mNamespaceDeclarations.resize(count);
}

void cFxXmlReader::readCharacters()
{
    setCharacters(true);
    mCharactersMade = false;
    for (;;)
    {
        if (mChar < 0)
        {
            nextToken();
            return;
        }
        if (mChar == '<')
        {
            nextToken();
            if (mTokenKind != kTokenCommentStart)
                return;
            // The text on both sides of a comment is joined.
            skipComment();
        }
        else if (mChar == '&')
        {
            const char16_t c = char16_t(decodeEntityReference());
            if (!mStructureOnly)
                mCharacterText.push_back(c);
        }
        else
        {
            takeRun(mCharacterText, kTextByte, !mStructureOnly);
        }
    }
}

void cFxXmlReader::skipComment()
{
    while (mChar >= 0)
    {
        if (mChar != '-')
        {
            nextChar();
            continue;
        }
        nextChar();
        if (mChar != '-')
            continue;
        nextChar();
        if (mChar != '>')
            badForm();
        nextChar();
        return;
    }
}

int cFxXmlReader::decodeEntityReference()
{
    std::u16string name;
    nextChar();
    // The end of input ends the reference too: what was gathered is decoded,
    // and the end of input then ends the content (or, inside an attribute
    // value, makes the document badly formed).
    while (mChar >= 0 && mChar != ';')
    {
        name.push_back(char16_t(mChar));
        nextChar();
    }
    if (mChar == ';')
        nextChar();

    if (name == u"amp")
        return '&';
    if (name == u"apos")
        return '\'';
    if (name == u"gt")
        return '>';
    if (name == u"lt")
        return '<';
    if (name == u"quot")
        return '"';

    const char16_t* s = name.c_str();
    const int length = int(name.size());
    if (length > 0 && s[0] == '#')
    {
        // A character reference: decimal, or hexadecimal after "#x"; reading
        // stops at the first character that is no digit of the base.
        std::uint32_t value = 0;
        if (length > 1 && s[1] == 'x')
        {
            for (int i = 2; i < length; ++i)
            {
                const char16_t c = s[i];
                std::uint32_t digit;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    break;
                value = value * 16 + digit;
            }
        }
        else
        {
            for (int i = 1; i < length && s[i] >= '0' && s[i] <= '9'; ++i)
                value = value * 10 + std::uint32_t(s[i] - '0');
        }
        return int(value & 0xFFFF);
    }
    // Any other name is read as a number with automatic base, so an unknown
    // entity gives the character 0.
    const cFxString<char16_t> text = length > 0 ? cFxString<char16_t>(s, length) : cFxString<char16_t>();
    return int(text.parseInt(nullptr, -1) & 0xFFFF);
}

int cFxXmlReader::readHexDump(void* buffer, int size)
{
    if (mEndTagPending)
        return 0;

    clearFeature();
    mCharactersPending = false;
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    int count = 0;
    bool secondDigit = false;
    int accumulator = 0;
    for (;;)
    {
        if (mChar < 0)
        {
            nextToken();
            return count;
        }
        if (mChar == '<')
        {
            nextToken();
            if (mTokenKind != kTokenCommentStart)
                return count;
            skipComment();
            continue;
        }
        if (mChar <= 255 && std::isspace(mChar))
        {
            nextChar();
            continue;
        }
        // Once the buffer is full the rest of the text is read past.
        if (count < size)
        {
            accumulator = accumulator * 16 + hexDigitToInt(char(mChar & 0xFF));
            if (secondDigit)
            {
                bytes[count++] = static_cast<unsigned char>(accumulator & 0xFF);
                accumulator = 0;
            }
            secondDigit = !secondDigit;
        }
        nextChar();
    }
}

cFxString<char16_t> cFxXmlReader::getAttributeValue(const cFxName<char16_t>& name,
                                                    const cFxString<char16_t>& defaultValue,
                                                    const cFxName<char16_t>& ns) const
{
    const cFxString<char16_t>* value = findAttributeValue(name, ns);
    return value != nullptr ? *value : defaultValue;
}

const cFxString<char16_t>* cFxXmlReader::findAttributeValue(const cFxName<char16_t>& name,
                                                            const cFxName<char16_t>& ns) const
{
    const int i = findAttribute(name, ns);
    return i >= 0 ? &makeAttributeValue(i) : nullptr;
}

void cFxXmlReader::badForm()
{
    cFxXmlException error(cFxString<char>(kBadlyFormed), mFeatureLine);
    cFxException& base = error;
    base.report();
    // An assertion hook suppressed the stop; nothing of the reader can be
    // trusted any more.
    std::abort();
}
