#pragma once

// A pull reader for XML documents read from an open cFxFile. The caller asks
// for the next feature and then inspects it: its kind, name, namespace,
// attributes, character content, element depth and line. Element names,
// attribute names and namespace URIs are interned names, so callers compare
// them by identity.
//
// The reader checks lexical form only: end tags are not matched against start
// tags, any number of top-level elements is accepted and the depth may become
// negative. Line ends and attribute values reach the caller unchanged. Input
// is always decoded as UTF-8. A badly formed document is reported through
// cFxXmlException, whose report is the fatal stop: it ends the program.
//
// The reader takes the file's bytes in blocks, so the file stands past the
// character being read; it scans tokens into buffers of its own and makes
// strings only of what it hands out (names, attribute values, and the
// character content when asked for).

#include <cstdint>
#include <string>
#include <unordered_map>

#include "foundation/containers/fixed_array.h"
#include "foundation/debug/exception.h"
#include "foundation/text/name.h"
#include "foundation/text/string.h"

class cFxFile;

// The reader's one error, carrying the line of the offending feature.
class cFxXmlException : public cFxException
{
public:
    cFxXmlException(const cFxString<char>& message, int line);
    ~cFxXmlException() override;

    // "Line %d: " followed by the message. report() still shows the message
    // alone.
    cFxString<char> getMessage() const override;

    std::int32_t mLine;
};

class cFxXmlReader
{
public:
    // Values below 0x10000 are single characters, the value being the code.
    enum eTokenKind : std::int32_t
    {
        kTokenWhiteSpace = 0x10000,
        kTokenName = 0x10001,
        kTokenProcessingStart = 0x10002, // "<?"
        kTokenProcessingEnd = 0x10003,   // "?>"
        kTokenEmptyTagEnd = 0x10004,     // "/>"
        kTokenEndTagStart = 0x10005,     // "</"
        kTokenCommentStart = 0x10006,    // "<!--"
        kTokenEndOfInput = 0x10007,
    };

    enum eFeatureKind : std::int32_t
    {
        kFeatureStartOfDocument = 0,
        kFeatureProcessingInstruction = 1,
        kFeatureStartTag = 2, // also for an empty-element tag
        kFeatureEndTag = 3,   // also the end made up for an empty-element tag
        kFeatureCharacters = 4,
        kFeatureUnused = 5, // never reported
        kFeatureEndOfDocument = 6,
        kFeatureNone = 7,
    };

    struct sAttribute
    {
        // For a start tag the local name after namespace resolution; for a
        // processing instruction or the XML declaration the name as written.
        cFxName<char16_t> mName;
        // Empty when no namespace applies, and always for a processing
        // instruction or the declaration.
        cFxName<char16_t> mNamespace;
        cFxString<char16_t> mValue;
    };

    struct sNamespaceDeclaration
    {
        // The depth before the declaring tag counted: the parent's depth.
        std::int32_t mDepth;
        // Empty for a default declaration ("xmlns").
        cFxName<char16_t> mPrefix;
        cFxName<char16_t> mNamespace;
    };

    static constexpr int kMaxAttributes = 64;
    static constexpr int kMaxNamespaceDeclarations = 32;

    cFxXmlReader();
    ~cFxXmlReader() = default;
    cFxXmlReader(const cFxXmlReader&) = delete;
    cFxXmlReader& operator=(const cFxXmlReader&) = delete;

    // Starts, or starts again, a document at the file's current position. The
    // file is not owned: the reader never opens, seeks or closes it.
    void readProlog(cFxFile& file);
    void readNextFeature();
    // Right after a start tag: reads the element's content as hexadecimal byte
    // pairs, storing at most size bytes and reading past the rest. Returns the
    // number of bytes stored; the markup that ended the text comes next.
    int readHexDump(void* buffer, int size);
    // When on, features carry their kind, depth and line only: no names,
    // attribute values or character content are made, for a pass that only
    // walks the document's structure. Every check of well-formedness stays.
    void setStructureOnly(bool structureOnly) { mStructureOnly = structureOnly; }

    eFeatureKind getFeatureKind() const { return mFeatureKind; }
    const cFxName<char16_t>& getFeatureName() const { return mFeatureNamed ? *mFeatureName : kNoFeatureName; }
    const cFxName<char16_t>& getFeatureNamespace() const
    {
        return mFeatureNamed ? mFeatureNamespace : kNoFeatureName;
    }
    cFxString<char16_t> getCharacters() const;
    int getAttributeCount() const { return mAttributes.getCount(); }
    // Indexes from 0 to getAttributeCount() - 1; not checked.
    cFxName<char16_t> getAttributeName(int i) const { return mAttributes[i].mName; }
    cFxName<char16_t> getAttributeNamespace(int i) const { return mAttributes[i].mNamespace; }
    cFxString<char16_t> getAttributeValue(int i) const { return makeAttributeValue(i); }
    // The first attribute in document order with this name and namespace, or
    // the default value.
    cFxString<char16_t> getAttributeValue(const cFxName<char16_t>& name,
                                          const cFxString<char16_t>& defaultValue,
                                          const cFxName<char16_t>& ns) const;
    // The same attribute's value, or null; valid until the next feature.
    const cFxString<char16_t>* findAttributeValue(const cFxName<char16_t>& name,
                                                  const cFxName<char16_t>& ns) const;
    // The same attribute's value as read, or null; valid until the next
    // feature. No string is made for it.
    const std::u16string* findAttributeText(const cFxName<char16_t>& name, const cFxName<char16_t>& ns) const;
    // The character content as read; valid until the next feature.
    const std::u16string& getCharacterText() const { return mCharacterText; }
    int getDepth() const { return mDepth; }
    int getLine() const { return mFeatureLine; }

    // Tab, line feed, carriage return and space only.
    static bool isWhiteSpace(char16_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

    // Read directly by the XML object stream: mTokenKind tells the empty
    // characters of an empty-element tag (kTokenEmptyTagEnd still current)
    // from the empty content of an element written with an end tag.
    eFeatureKind mFeatureKind;
    std::int32_t mFeatureLine;
    eTokenKind mTokenKind;

private:
    static constexpr int kInputSize = 4096;
    static constexpr std::size_t kMaxNames = 4096;

    int nextByte()
    {
        if (mInputPosition == mInputCount && !refillInput())
            return -1;
        return mInput[mInputPosition++];
    }
    bool refillInput();
    // Most characters are single bytes; a line end among them is counted as
    // decodeNextChar counts it (CR LF and LF CR are one line).
    void nextChar()
    {
        if (mInputPosition < mInputCount)
        {
            const unsigned char c = mInput[mInputPosition];
            if (c < 0x80)
            {
                ++mInputPosition;
                if ((c == 10 && mChar != 13) || (c == 13 && mChar != 10))
                    ++mLine;
                mChar = c;
                return;
            }
        }
        decodeNextChar();
    }
    void decodeNextChar();
    // Appends the look-ahead character and every plain one after it whose
    // byte class (see the .cpp) has a bit of `plain` (never a line end nor a
    // byte above 0x7F), then reads the next look-ahead character.
    void takeRun(std::u16string& text, unsigned char plain, bool keep = true);
    void nextToken();
    void skipWhiteSpace();
    void clearFeature();
    // Reads the name that follows "<", "</" or "<?" into mTagName and moves
    // on to the token after it.
    void readTagName();
    // The rest of a start tag ("name attributes>" or "/>") or of an end tag
    // ("name>"), scanned straight from the input block when the block holds
    // it whole, leaving the reader as the token path leaves it. False, with
    // nothing consumed or changed, for a tag the scan does not take (one
    // that runs past the block, holds a line end, a byte above 0x7F, a
    // reference or a namespace declaration, repeats an attribute, or is
    // badly formed): the token path then reads it.
    bool scanStartTag();
    // The name at the look-ahead, wholly inside the block: [nameStart,
    // nameEnd) of the input; false when the look-ahead starts no name there.
    bool scanTagName(std::int32_t& nameStart, std::int32_t& nameEnd) const;
    bool scanEndTag();
    // After a tag scanned up to its '>' at mInput[close]: the '>' token is
    // current and the character after it is the look-ahead.
    void finishScannedTag(std::int32_t close, eTokenKind token);
    void readStartTag();
    void readEndTag();
    void readProcessingInstruction();
    void readAttributes();
    // Reads an attribute value into mScratch (left empty unless `keep`).
    void readAttributeContent(eTokenKind quote, bool keep);
    // Adds the attribute whose value is in mScratch.
    void addAttribute();
    int findAttribute(const cFxName<char16_t>& name, const cFxName<char16_t>& ns) const;
    // An attribute's value string, made from its text when first asked for.
    const cFxString<char16_t>& makeAttributeValue(int i) const;
    // Names every attribute as written (processing instructions and the
    // declaration), or resolves them (start tags).
    void nameAttributes(bool resolve);
    // The interned name of the text from `start`; names met before come from
    // the reader's own table, without the lock that interning takes.
    const cFxName<char16_t>& internName(const std::u16string& text, std::size_t start);
    // Empties the name table once it holds kMaxNames.
    void forgetNamesIfFull();
    void declareNamespace(const cFxName<char16_t>& prefix, const cFxName<char16_t>& ns);
    // Splits a name as written at its first ':' and looks the prefix up.
    // The local name is the name table's own (see mFeatureName).
    const cFxName<char16_t>& resolveNamespace(const std::u16string& written, cFxName<char16_t>& ns);
    // Gives the current feature its namespace and name.
    void nameFeature(const cFxName<char16_t>& ns, const cFxName<char16_t>& name);
    void endNamespaceScope();
    void setCharacters(bool empty);
    void readCharacters();
    void skipComment();
    int decodeEntityReference();
    [[noreturn]] void badForm();

    cFxFile* mFile;
    std::int32_t mDepth;
    static inline const cFxName<char16_t> kNoFeatureName{};
    // The current feature's name and namespace while mFeatureNamed is set;
    // a feature without them only clears the flag. The name is the entry of
    // the reader's name table (or an empty name of static storage), so that
    // naming a feature changes no holder count: the table keeps its entries
    // in place until clearFeature empties a full table, which is never while
    // a feature is named. A later tag of the same namespace changes no count
    // either.
    const cFxName<char16_t>* mFeatureName = &kNoFeatureName;
    cFxName<char16_t> mFeatureNamespace;
    bool mFeatureNamed = false;
    // The current feature's attributes are the first getCount() slots. A
    // slot past the count keeps the names it held last, so that the next
    // tag's attribute of the same name and namespace (the same attributes
    // come tag after tag) changes no holder count. Value strings are made
    // on demand (see makeAttributeValue).
    struct sAttributeSlots
    {
        int getCount() const { return mCount; }
        sAttribute& operator[](int i) { return mSlots[i]; }
        const sAttribute& operator[](int i) const { return mSlots[i]; }
        // A value string made for an attribute goes with it; names stay.
        void removeAll()
        {
            for (int i = 0; i < mCount; ++i)
            {
                if (mSlots[i].mValue.length() != 0)
                    mSlots[i].mValue = cFxString<char16_t>();
            }
            mCount = 0;
        }
        // The next slot, named and valued by the caller.
        void addSlot() { ++mCount; }

        sAttribute mSlots[kMaxAttributes];
        int mCount = 0;
    };
    mutable sAttributeSlots mAttributes;
    // The attributes' names and values as written, beside mAttributes.
    std::u16string mAttributeNames[kMaxAttributes];
    std::u16string mAttributeValues[kMaxAttributes];
    mutable bool mAttributeValueMade[kMaxAttributes] = {};
    std::u16string mSpareName;
    // The content of a characters feature; made into mCharacters on demand.
    std::u16string mCharacterText;
    mutable cFxString<char16_t> mCharacters;
    mutable bool mCharactersMade;
    std::u16string mTokenText;
    std::u16string mTagName;
    std::u16string mScratch;
    std::u16string mKey;
    // Every name interned so far, by its text; emptied by clearFeature once
    // it holds kMaxNames (an element's names may take it a little past).
    std::unordered_map<std::u16string, cFxName<char16_t>> mNames;
    // The names met last, by a hash of their text, in front of mNames: a
    // document repeats a few names over and over.
    struct sRecentName
    {
        std::u16string mText;
        // The entry of mNames; null while the slot is empty.
        const cFxName<char16_t>* mName = nullptr;
    };
    static constexpr std::size_t kRecentNames = 64;
    sRecentName mRecentNames[kRecentNames];
    std::int32_t mTokenLine;
    // The look-ahead character, -1 at the end of input.
    std::int32_t mChar;
    std::int32_t mLine;
    bool mEndTagPending;
    bool mCharactersPending;
    bool mStructureOnly = false;
    // Innermost last.
    cFxFixedArray<sNamespaceDeclaration, kMaxNamespaceDeclarations> mNamespaceDeclarations;
    // The declarations' prefixes as text, beside them, for the look-ups of
    // every name.
    std::u16string mDeclaredPrefixes[kMaxNamespaceDeclarations];
    // The file's bytes not decoded yet are mInput[mInputPosition, mInputCount).
    std::int32_t mInputPosition;
    std::int32_t mInputCount;
    unsigned char mInput[kInputSize];
};
