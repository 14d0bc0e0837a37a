/*
 * Drives the streaming XML reader over in-memory documents and checks each feature it reports:
 * kind, local name, namespace, characters, depth and line, gathered into sFeature by current()
 * after each readProlog or readNextFeature call. readProlog must come first and gives the
 * start-of-document feature; each readNextFeature moves on by one feature, and in the sequences
 * checked here every start tag, end tag and processing instruction is followed by a characters
 * feature, empty when there is no text. Badly formed input stops the program, so those cases run
 * as death tests matching the reader's line and the stop message. Other tests place bytes across
 * the reader's 4096-byte input blocks and check namespaces, attributes, hex dumps, line counting
 * and restarting after a seek.
 */
#include "foundation/xml/xml_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "tests/foundation/xml_test_support.h"

namespace
{

using namespace xml_test;

using R = cFxXmlReader;

// What the accessors give for one feature.
struct sFeature
{
    // Feature kind, compared against the R::kFeature constants below.
    int mKind;
    std::u16string mName;
    std::u16string mNamespace;
    std::u16string mCharacters;
    // Depth after the feature: 1 after the root's start tag, 0 after its end tag, and below 0 when
    // end tags outnumber start tags.
    int mDepth;
    // Line of the feature; for characters, the line of their first character.
    int mLine;

    // The defaulted equality compares all six fields, so an expected vector matches only when
    // every field of every feature agrees.
    bool operator==(const sFeature&) const = default;
};

// gtest finds this PrintTo by argument-dependent lookup, so a failed comparison shows each field
// by name instead of raw bytes.
void PrintTo(const sFeature& f, std::ostream* os)
{
    *os << "{kind " << f.mKind << ", name " << ::testing::PrintToString(f.mName) << ", ns "
        << ::testing::PrintToString(f.mNamespace) << ", chars " << ::testing::PrintToString(f.mCharacters)
        << ", depth " << f.mDepth << ", line " << f.mLine << "}";
}

// Names and namespaces are turned into u16string by u16, so features compare by text.
sFeature current(const cFxXmlReader& reader)
{
    return {reader.getFeatureKind(),
            u16(reader.getFeatureName()),
            u16(reader.getFeatureNamespace()),
            u16(reader.getCharacters()),
            reader.getDepth(),
            reader.getLine()};
}

// Every feature from the start of document up to and including the end of
// document.
std::vector<sFeature> readAll(cFxXmlReader& reader, cFxFile& file)
{
    std::vector<sFeature> features;
    reader.readProlog(file);
    features.push_back(current(reader));
    // The cap of 100 features ends the loop if the reader never reaches end of document, so a
    // failing test stops instead of running on.
    while (features.back().mKind != R::kFeatureEndOfDocument && features.size() < 100)
    {
        reader.readNextFeature();
        features.push_back(current(reader));
    }
    return features;
}

// Reads a whole in-memory document with a fresh reader.
std::vector<sFeature> readAll(const std::string& document)
{
    cStringFile file(document);
    cFxXmlReader reader;
    return readAll(reader, file.file());
}

// Reads features until the first start tag, which stays current.
void readToStartTag(cFxXmlReader& reader, cFxFile& file)
{
    // readProlog must come before readNextFeature. ASSERT_NE returns from this helper only, so on
    // reaching end of document without a start tag the caller goes on with the reader at the end.
    reader.readProlog(file);
    while (reader.getFeatureKind() != R::kFeatureStartTag)
    {
        ASSERT_NE(reader.getFeatureKind(), R::kFeatureEndOfDocument);
        reader.readNextFeature();
    }
}

// Short names for the feature kinds used in the expected sequences.
constexpr int kStart = R::kFeatureStartOfDocument;
constexpr int kPi = R::kFeatureProcessingInstruction;
constexpr int kTag = R::kFeatureStartTag;
constexpr int kXmlReaderEnd = R::kFeatureEndTag;
constexpr int kText = R::kFeatureCharacters;
constexpr int kDone = R::kFeatureEndOfDocument;

TEST(XmlReader, ElementWithTextGivesTheFeatureSequenceAndEndOfDocumentStays)
{
    cStringFile file("<a>x</a>");
    cFxXmlReader reader;
    const std::vector<sFeature> expected = {
        {kStart, u"", u"", u"", 0, 1}, {kTag, u"a", u"", u"", 1, 1}, {kText, u"", u"", u"x", 1, 1},
        {kXmlReaderEnd, u"a", u"", u"", 0, 1},  {kText, u"", u"", u"", 0, 1}, {kDone, u"", u"", u"", 0, 1},
    };
    EXPECT_EQ(readAll(reader, file.file()), expected);
    // Further readNextFeature calls past the end must leave the end-of-document feature unchanged.
    for (int i = 0; i < 3; ++i)
    {
        reader.readNextFeature();
        EXPECT_EQ(current(reader), expected.back());
    }
}

TEST(XmlReader, EmptyElementTagGivesStartEmptyCharactersAndEnd)
{
    cStringFile file("<a b='1'/>z");
    cFxXmlReader reader;
    reader.readProlog(file.file());

    reader.readNextFeature();
    EXPECT_EQ(current(reader), (sFeature{kTag, u"a", u"", u"", 1, 1}));
    // The attribute b='1' comes with the start tag.
    EXPECT_EQ(reader.getAttributeCount(), 1);

    // The made-up characters keep the tag's name and attributes, and the
    // current token is still "/>".
    reader.readNextFeature();
    EXPECT_EQ(current(reader), (sFeature{kText, u"a", u"", u"", 1, 1}));
    EXPECT_EQ(reader.mTokenKind, 0x10004);
    ASSERT_EQ(reader.getAttributeCount(), 1);
    EXPECT_EQ(u16(reader.getAttributeValue(0)), u"1");

    reader.readNextFeature();
    EXPECT_EQ(current(reader), (sFeature{kXmlReaderEnd, u"a", u"", u"", 0, 1}));
    // The end tag drops the attributes that the made-up characters still carried.
    EXPECT_EQ(reader.getAttributeCount(), 0);

    reader.readNextFeature();
    // Text after the root is still read, as characters at depth 0.
    EXPECT_EQ(current(reader), (sFeature{kText, u"", u"", u"z", 0, 1}));
}

TEST(XmlReader, ElementWrittenWithEndTagHasEmptyCharactersEndedByTheEndTagToken)
{
    cStringFile file("<a></a>");
    cFxXmlReader reader;
    reader.readProlog(file.file());
    reader.readNextFeature();
    reader.readNextFeature();
    EXPECT_EQ(current(reader), (sFeature{kText, u"", u"", u"", 1, 1}));
    // The token kind here differs from the one left by "/>" in the empty element tag above, which
    // tells the two ways of writing an empty element apart.
    EXPECT_EQ(reader.mTokenKind, 0x10005);
    reader.readNextFeature();
    EXPECT_EQ(current(reader), (sFeature{kXmlReaderEnd, u"a", u"", u"", 0, 1}));
}

TEST(XmlReader, DeclarationIsTheStartOfDocumentAndIsFollowedByItsCharacters)
{
    cStringFile file("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a/>");
    cFxXmlReader reader;
    reader.readProlog(file.file());
    // A leading "<?xml" declaration becomes the start-of-document feature itself, named "xml",
    // with its pseudo-attributes as the attribute list.
    EXPECT_EQ(current(reader), (sFeature{kStart, u"xml", u"", u"", 0, 1}));
    ASSERT_EQ(reader.getAttributeCount(), 2);
    EXPECT_EQ(u16(reader.getAttributeName(0)), u"version");
    EXPECT_EQ(u16(reader.getAttributeValue(0)), u"1.0");
    EXPECT_EQ(u16(reader.getAttributeName(1)), u"encoding");
    EXPECT_EQ(u16(reader.getAttributeValue(1)), u"utf-8");

    reader.readNextFeature();
    // Characters take the line of their first character, whose line end has
    // been counted already.
    EXPECT_EQ(current(reader), (sFeature{kText, u"", u"", u"\r\n", 0, 2}));
    reader.readNextFeature();
    EXPECT_EQ(current(reader), (sFeature{kTag, u"a", u"", u"", 1, 2}));
}

TEST(XmlReader, ProcessingInstructionsAfterTheStartAreReportedWithTheirPairs)
{
    // White space before "<?xml" makes it an ordinary processing instruction.
    const std::vector<sFeature> expected = {
        {kStart, u"", u"", u"", 0, 1}, {kPi, u"xml", u"", u"", 0, 1}, {kText, u"", u"", u"", 0, 1},
        {kTag, u"r", u"", u"", 1, 1},  {kText, u"", u"", u"", 1, 1},  {kPi, u"other", u"", u"", 1, 1},
        {kText, u"", u"", u"", 1, 1},  {kXmlReaderEnd, u"r", u"", u"", 0, 1},  {kText, u"", u"", u"", 0, 1},
        {kDone, u"", u"", u"", 0, 1},
    };
    // The processing instruction inside r reports only its name, and its xmlns:p pair does not
    // stop the reading.
    EXPECT_EQ(readAll(" <?xml version='1.0'?><r><?other a='1' xmlns:p=\"u\"?></r>"), expected);

    cStringFile file("<r><?other a='1'?></r>");
    cFxXmlReader reader;
    // readToStartTag stops at r; the next two calls pass r's empty characters and reach the
    // processing instruction, whose pair a='1' is checked.
    readToStartTag(reader, file.file());
    reader.readNextFeature();
    reader.readNextFeature();
    ASSERT_EQ(reader.getFeatureKind(), kPi);
    ASSERT_EQ(reader.getAttributeCount(), 1);
    EXPECT_EQ(u16(reader.getAttributeName(0)), u"a");
    EXPECT_EQ(u16(reader.getAttributeNamespace(0)), u"");
    EXPECT_EQ(u16(reader.getAttributeValue(0)), u"1");
}

// The reader's error stops the program; its line is printed by an assertion
// hook that lets the stop go on, and the stop text by the tidy-up.
const cFxXmlReader* gFailingReader = nullptr;

// Prints the line of gFailingReader, which must be set before this hook can run.
int printFailingLine(const char*, const char*)
{
    std::fprintf(stderr, "reader line %d\n", gFailingReader->getLine());
    return 0;
}

void printStopTextInXmlReader()
{
    // Runs as the tidy-up step and prints the stop buffer between "STOP[" and "]".
    std::fprintf(stderr, "STOP[%s]\n", cDebugStream::mStopBuf);
}

// The hook, the failing reader and the tidy-up are set before reading, so they are in place when
// the error stops the child. If reading ends without error, "no error" is printed and the child
// returns instead of exiting, which fails the death test.
void readToTheEnd(const std::string& document)
{
    cStringFile file(document);
    cFxXmlReader reader;
    gFailingReader = &reader;
    gExAssertHandlerFunction = &printFailingLine;
    cDebugStream::mTidyupCallback = &printStopTextInXmlReader;
    readAll(reader, file.file());
    std::fprintf(stderr, "no error\n");
}

// One badly formed document: a description for the printout, the text, and the line the reader
// should report when it stops.
struct sBadCase
{
    const char* mWhat;
    std::string mDocument;
    int mLine;
};

std::string manyAttributes(int n, const char* prefix)
{
    std::string tag = "\n<a";
    for (int i = 0; i < n; ++i)
        tag += " " + std::string(prefix) + std::to_string(i) + "='u'";
    return tag + "/>";
}

void PrintTo(const sBadCase& c, std::ostream* os)
{
    *os << c.mWhat << ": " << ::testing::PrintToString(c.mDocument);
}

class XmlReaderBadFormDeathTest : public ::testing::TestWithParam<sBadCase>
{
};

TEST_P(XmlReaderBadFormDeathTest, StopsWithTheOneMessage)
{
    // The threadsafe style re-runs the test binary in the child instead of forking the running
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const sBadCase& c = GetParam();
    // The regex must match stderr: first the hook's reader line, then the error text, with the '.'
    // of the message escaped.
    EXPECT_EXIT(readToTheEnd(c.mDocument), ::testing::ExitedWithCode(255),
                "reader line " + std::to_string(c.mLine) +
                    "\nERROR: Badly formed XML document\\.\nFILE: cFxException\nLINE:[0-9]+\n");
}

// The expected lines come from where the reader stands when it stops: 2 for the prefixed tag after
// "\n", 3 for "</ a>" after two line ends, and 2 for the manyAttributes tags. The 65 attributes
// and 33 declarations go one past the counts accepted in the next test.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlReaderBadFormDeathTest,
    ::testing::Values(sBadCase{"comment before the root without declaration", "<!-- c --><a/>", 1},
                      sBadCase{"document type declaration", "<!DOCTYPE a>", 1},
                      sBadCase{"CDATA section", "<a><![CDATA[x]]></a>", 1},
                      sBadCase{"repeated attribute", "<a b='1' b='2'/>", 1},
                      sBadCase{"undeclared prefix", "<r>\n<p:a/></r>", 2},
                      sBadCase{"undeclared xml prefix", "<a xml:lang='en'/>", 1},
                      sBadCase{"prefix declared twice in one tag", "<a xmlns:p='1' xmlns:p='2'/>", 1},
                      sBadCase{"white space after the tag's '<'", "< a>", 1},
                      sBadCase{"white space after the end tag's '</'", "<a>\n\n</ a>", 3},
                      sBadCase{"byte-order mark", "\xEF\xBB\xBF<a/>", 1},
                      sBadCase{"declaration target in capitals", "<?XML version='1.0'?><a/>", 1},
                      sBadCase{"processing instruction at the very start", "<?other a='1'?><a/>", 1},
                      sBadCase{"text in a processing instruction", "<a><?pi text?></a>", 1},
                      sBadCase{"end of input inside a start tag", "<a b='1'", 1},
                      sBadCase{"end of input inside an attribute value", "<a b='1", 1},
                      sBadCase{"reference cut off inside an attribute value", "<a b='&amp", 1},
                      sBadCase{"double hyphen inside a comment", "<a><!-- x -- y --></a>", 1},
                      sBadCase{"repeated attribute without white space", "<a b='1'b='2'>", 1},
                      sBadCase{"'/' not followed by '>'", "<a b='1' / >", 1},
                      sBadCase{"attribute without '='", "<a b '1'/>", 1},
                      sBadCase{"attribute value without quotes", "<a b=1/>", 1},
                      sBadCase{"end tag with an attribute", "<a></a b='1'>", 1},
                      sBadCase{"65 attributes in one tag", manyAttributes(65, "b"), 2},
                      sBadCase{"33 namespace declarations in scope", manyAttributes(33, "xmlns:p"), 2}),
    [](const ::testing::TestParamInfo<sBadCase>& info) { return "case" + std::to_string(info.index); });

TEST(XmlReader, LimitsOfAttributesAndDeclarationsAreAccepted)
{
    // 64 attributes and 32 namespace declarations are the largest counts accepted; declarations
    // are not counted as attributes, so the second document gives 0.
    const std::string tag = manyAttributes(64, "b");
    const std::string declarations = manyAttributes(32, "xmlns:p");
    for (const std::string& document : {tag, declarations})
    {
        cStringFile file(document);
        cFxXmlReader reader;
        readToStartTag(reader, file.file());
        EXPECT_EQ(reader.getAttributeCount(), document == tag ? 64 : 0);
    }
    // A declaration after the last attribute slot leaves the attributes as
    // they were.
    std::string full = manyAttributes(64, "b");
    // Inserting at size minus 2, just before the final "/>", puts the declaration after b63.
    full.insert(full.size() - 2, " xmlns:q='urn:q'");
    cStringFile file(full);
    cFxXmlReader reader;
    readToStartTag(reader, file.file());
    ASSERT_EQ(reader.getAttributeCount(), 64);
    EXPECT_EQ(u16(reader.getAttributeName(63)), u"b63");
}

TEST(XmlReader, EndTagsAreNotMatchedAgainstStartTags)
{
    const std::vector<sFeature> expected = {
        {kStart, u"", u"", u"", 0, 1}, {kTag, u"a", u"", u"", 1, 1},  {kText, u"", u"", u"", 1, 1},
        {kXmlReaderEnd, u"b", u"", u"", 0, 1},  {kText, u"", u"", u"", 0, 1},  {kXmlReaderEnd, u"c", u"", u"", -1, 1},
        {kText, u"", u"", u"", -1, 1}, {kDone, u"", u"", u"", -1, 1},
    };
    // "</b >" and "</c>" close nothing that was opened, yet each is reported under its own name
    // while the depth goes on down to -1.
    EXPECT_EQ(readAll("<a></b ></c>"), expected);
}

TEST(XmlReader, CharacterContentDecodesReferencesAndDropsComments)
{
    // Besides the standard entities and numeric references, the cases expect "&65;" and "&0x41;"
    // to read as A, an unknown name and "&#;" each to give a single NUL, comments to vanish from
    // the text, and white space to stay as written.
    struct
    {
        std::string mContent;
        std::u16string mText;
    } cases[] = {
        {"a&lt;b&amp;c", u"a<b&c"},
        {"&gt;&apos;&quot;", u">'\""},
        {"&#65;", u"A"},
        {"&#x41;", u"A"},
        {"&65;", u"A"},
        {"&0x41;", u"A"},
        {"&#233;&#x20AC;", u"\u00E9\u20AC"},
        {"&foo;", std::u16string(1, u'\0')},
        {"&#;", std::u16string(1, u'\0')},
        {"x<!-- c -->y", u"xy"},
        {"x<!-- a - b -->y", u"xy"},
        {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"\r\n\t ", u"\r\n\t "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mContent);
        // Each content is wrapped in r, so its characters feature sits between r's start and end
        // tags.
        cStringFile file("<r>" + c.mContent + "</r>");
        cFxXmlReader reader;
        readToStartTag(reader, file.file());
        reader.readNextFeature();
        // The feature after the characters must be r's end tag, so neither a reference nor a
        // comment may end the content early.
        EXPECT_EQ(reader.getFeatureKind(), kText);
        EXPECT_EQ(u16(reader.getCharacters()), c.mText);
        reader.readNextFeature();
        EXPECT_EQ(reader.getFeatureKind(), kXmlReaderEnd);
        EXPECT_EQ(u16(reader.getFeatureName()), u"r");
    }
}

TEST(XmlReader, AttributeValuesKeepEverythingButReferences)
{
    // b's value holds the other quote, '<', '>' and line ends, all kept as written; only "&amp;"
    // is decoded. c has no white space before d, and d's value is empty.
    cStringFile file("<a b=\"x'<>\r\n\ty&amp;\" c='say \"hi\"'d=''/>");
    cFxXmlReader reader;
    readToStartTag(reader, file.file());
    ASSERT_EQ(reader.getAttributeCount(), 3);
    EXPECT_EQ(u16(reader.getAttributeValue(0)), u"x'<>\r\n\ty&");
    EXPECT_EQ(u16(reader.getAttributeValue(1)), u"say \"hi\"");
    EXPECT_EQ(u16(reader.getAttributeName(2)), u"d");
    EXPECT_EQ(u16(reader.getAttributeValue(2)), u"");
    // The three-argument getAttributeValue looks up by name and namespace and returns its second
    // argument when no attribute matches.
    EXPECT_EQ(u16(reader.getAttributeValue(N(u"c"), S(u"none"), cFxName<char16_t>())), u"say \"hi\"");
    EXPECT_EQ(u16(reader.getAttributeValue(N(u"e"), S(u"none"), cFxName<char16_t>())), u"none");

    // The texts as read, without strings made of them.
    const std::u16string* text = reader.findAttributeText(N(u"b"), cFxName<char16_t>());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, u"x'<>\r\n\ty&");
    // An empty value is still found, as a non-null pointer to an empty text, while a missing
    // attribute gives null.
    ASSERT_NE(reader.findAttributeText(N(u"d"), cFxName<char16_t>()), nullptr);
    EXPECT_EQ(*reader.findAttributeText(N(u"d"), cFxName<char16_t>()), u"");
    EXPECT_EQ(reader.findAttributeText(N(u"e"), cFxName<char16_t>()), nullptr);
    // The empty element's characters keep the tag's attributes; its end
    // takes them away.
    reader.readNextFeature();
    // The first call reaches the empty element's characters, the second its end tag.
    reader.readNextFeature();
    ASSERT_EQ(reader.getFeatureKind(), kXmlReaderEnd);
    EXPECT_EQ(reader.getAttributeCount(), 0);
    EXPECT_EQ(reader.findAttributeText(N(u"b"), cFxName<char16_t>()), nullptr);
}

TEST(XmlReader, CharacterTextIsTheContentAsRead)
{
    // "&#0;" decodes to a NUL inside the text, so both getCharacterText and getCharacters must
    // carry all four units, the NUL included.
    cStringFile file("<a>x&#0;y&lt;</a>");
    cFxXmlReader reader;
    readToStartTag(reader, file.file());
    reader.readNextFeature();
    ASSERT_EQ(reader.getFeatureKind(), kText);
    EXPECT_EQ(reader.getCharacterText(), std::u16string(u"x\0y<", 4));
    EXPECT_EQ(u16(reader.getCharacters()), std::u16string(u"x\0y<", 4));
}

TEST(XmlReader, ReferenceCutOffByTheEndOfInputEndsTheDocument)
{
    const std::vector<sFeature> expected = {
        {kStart, u"", u"", u"", 0, 1},
        {kTag, u"a", u"", u"", 1, 1},
        {kText, u"", u"", u"x&", 1, 1},
        {kDone, u"", u"", u"", 1, 1},
    };
    // End of input inside "&amp" keeps "x&" as characters and ends the document at depth 1 with no
    // end tag.
    EXPECT_EQ(readAll("<a>x&amp"), expected);
}

TEST(XmlReader, DefaultNamespaceAppliesToElementAndUnprefixedAttributes)
{
    // xmlns='u' and xmlns:p='v' are declarations, not attributes, so only b and p:c are counted;
    // the unprefixed b takes the default namespace u.
    cStringFile file("<a xmlns='u' b='1' xmlns:p='v' p:c='2'/>");
    cFxXmlReader reader;
    readToStartTag(reader, file.file());
    EXPECT_EQ(reader.getFeatureNamespace(), N(u"u"));
    ASSERT_EQ(reader.getAttributeCount(), 2);
    EXPECT_EQ(reader.getAttributeName(0), N(u"b"));
    EXPECT_EQ(reader.getAttributeNamespace(0), N(u"u"));
    EXPECT_EQ(reader.getAttributeName(1), N(u"c"));
    EXPECT_EQ(reader.getAttributeNamespace(1), N(u"v"));
    EXPECT_EQ(u16(reader.getAttributeValue(N(u"c"), S(u""), N(u"v"))), u"2");
    // Asking for c with the empty namespace gives the fallback "-", since c is in v.
    EXPECT_EQ(u16(reader.getAttributeValue(N(u"c"), S(u"-"), cFxName<char16_t>())), u"-");
}

TEST(XmlReader, SameLocalNameWithDifferentPrefixesIsAccepted)
{
    cStringFile file("<a xmlns:p='1' xmlns:q='2' p:b='x' q:b='y'/>");
    cFxXmlReader reader;
    readToStartTag(reader, file.file());
    ASSERT_EQ(reader.getAttributeCount(), 2);
    // p:b and q:b share the local name b but differ in namespace, so they are not a repeated
    // attribute.
    EXPECT_EQ(u16(reader.getAttributeValue(N(u"b"), S(u""), N(u"1"))), u"x");
    EXPECT_EQ(u16(reader.getAttributeValue(N(u"b"), S(u""), N(u"2"))), u"y");
}

TEST(XmlReader, DeclarationsShadowOuterOnesAndEndWithTheirElement)
{
    // The inner xmlns:p='2' hides the outer one for c; once b ends, d sees '1' again. a and b have
    // no prefix and no default namespace, so their namespace is empty.
    const std::vector<sFeature> nested = readAll("<a xmlns:p='1'><b xmlns:p='2'><p:c/></b><p:d/></a>");
    std::vector<std::pair<std::u16string, std::u16string>> tags;
    for (const sFeature& f : nested)
        if (f.mKind == kTag || f.mKind == kXmlReaderEnd)
            tags.emplace_back(f.mName, f.mNamespace);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"a", u""}, {u"b", u""},  {u"c", u"2"}, {u"c", u"2"},
        {u"b", u""}, {u"d", u"1"}, {u"d", u"1"}, {u"a", u""},
    };
    EXPECT_EQ(tags, expected);

    // The declaration of an empty element ends with it, so a sibling may
    // declare the same prefix.
    const std::vector<sFeature> siblings = readAll("<r><a xmlns:p='1'/><b xmlns:p='2'/></r>");
    EXPECT_EQ(siblings.back().mKind, kDone);
}

TEST(XmlReader, LinesCountEachLineEndOnce)
{
    struct
    {
        std::string mBefore;
        int mLine;
    } cases[] = {
        {"\n\n", 3}, {"\r\n", 2}, {"\r\n\r\n", 2}, {"\r\r", 3},   {"\n\r", 2},
        {"\r", 2},   {"", 1},     {"\n\t\t\n", 3}, {"\n\r\n", 2}, {"\r\n\n\t", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.mBefore));
        cStringFile file(c.mBefore + "<a/>");
        cFxXmlReader reader;
        reader.readProlog(file.file());
        EXPECT_EQ(reader.getLine(), 1);
        reader.readNextFeature();
        EXPECT_EQ(reader.getFeatureKind(), kTag);
        EXPECT_EQ(reader.getLine(), c.mLine);

        // The same line ends inside character content, after text and after
        // markup, count alike.
        for (const std::string before : {"x", "", "x\t"})
        {
            // Six features: start, r, characters, r's end tag, characters, end of document;
            // features[3], the end tag, takes the line after the line ends.
            const std::vector<sFeature> features = readAll("<r>" + before + c.mBefore + "</r>");
            ASSERT_EQ(features.size(), 6u);
            EXPECT_EQ(features[2].mCharacters, std::u16string(before.begin(), before.end()) +
                                                   std::u16string(c.mBefore.begin(), c.mBefore.end()));
            EXPECT_EQ(features[3].mLine, c.mLine);
        }
    }

    // A characters feature takes the line of its first character.
    std::vector<sFeature> features = readAll("<a>\nx\n</a>");
    EXPECT_EQ(features[2], (sFeature{kText, u"", u"", u"\nx\n", 1, 2}));
    EXPECT_EQ(features[3], (sFeature{kXmlReaderEnd, u"a", u"", u"", 0, 3}));
    features = readAll("<a>x\n</a>");
    EXPECT_EQ(features[2], (sFeature{kText, u"", u"", u"x\n", 1, 1}));
    EXPECT_EQ(features[3], (sFeature{kXmlReaderEnd, u"a", u"", u"", 0, 2}));
}

TEST(XmlReader, HexDumpReadsBytePairsAcrossSpaceAndComments)
{
    cStringFile file("<h>0A ff\r\n1<!-- c -->2</h>");
    cFxXmlReader reader;
    readToStartTag(reader, file.file());
    unsigned char bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // Hex pairs run across the line end and the comment, so "1" and "2" join into 0x12. Three
    // bytes fill four slots, so bytes[3] keeps its 0xEE marker.
    EXPECT_EQ(reader.readHexDump(bytes, 4), 3);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0xEE);
    reader.readNextFeature();
    EXPECT_EQ(current(reader), (sFeature{kXmlReaderEnd, u"h", u"", u"", 0, 2}));
}

TEST(XmlReader, HexDumpReadsPastWhatDoesNotFitAndDropsAnOddDigit)
{
    struct
    {
        const char* mDocument;
        // Buffer size passed to readHexDump; digits beyond it are read and skipped.
        int mSize;
        std::vector<unsigned char> mBytes;
    } cases[] = {
        {"<h>0A ff\r\n12</h>", 2, {0x0A, 0xFF}},
        {"<h>0A ff\r\n12</h>", 0, {}},
        {"<h>0aF</h>", 4, {0x0A}},
        {"<h></h>", 4, {}},
    };
    // Size 2 keeps 0x0A and 0xFF and skips "12"; size 0 stores nothing; "0aF" gives 0x0A and drops
    // the lone F; empty content gives 0 bytes. Each case still reaches h's end tag.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mDocument);
        cStringFile file(c.mDocument);
        cFxXmlReader reader;
        readToStartTag(reader, file.file());
        std::vector<unsigned char> bytes(4, 0xEE);
        const int count = reader.readHexDump(bytes.data(), c.mSize);
        ASSERT_EQ(count, int(c.mBytes.size()));
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + count), c.mBytes);
        // The byte after the last one written keeps 0xEE, so nothing lands past the count.
        EXPECT_EQ(bytes[std::size_t(count)], 0xEE);
        reader.readNextFeature();
        EXPECT_EQ(reader.getFeatureKind(), kXmlReaderEnd);
        EXPECT_EQ(u16(reader.getFeatureName()), u"h");
    }
}

TEST(XmlReader, HexDumpOfAnEmptyElementTagReadsNothing)
{
    cStringFile file("<h/>");
    cFxXmlReader reader;
    readToStartTag(reader, file.file());
    unsigned char byte = 0xEE;
    // The empty element tag has no content to read, and afterwards the usual made-up characters
    // and end tag follow.
    EXPECT_EQ(reader.readHexDump(&byte, 1), 0);
    EXPECT_EQ(byte, 0xEE);
    reader.readNextFeature();
    EXPECT_EQ(current(reader), (sFeature{kText, u"h", u"", u"", 1, 1}));
    reader.readNextFeature();
    EXPECT_EQ(current(reader), (sFeature{kXmlReaderEnd, u"h", u"", u"", 0, 1}));
}

TEST(XmlReader, EndOfInputInContentOrCommentEndsTheDocument)
{
    // End of input inside content or an open comment keeps the text read so far and ends the
    // document at depth 1; "te<!-- x -" ends the same way on its lone hyphen.
    struct
    {
        const char* mDocument;
        std::u16string mText;
    } cases[] = {{"<a>text", u"text"}, {"<a>te<!-- open comment", u"te"}, {"<a>te<!-- x -", u"te"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mDocument);
        const std::vector<sFeature> features = readAll(c.mDocument);
        ASSERT_EQ(features.size(), 4u);
        EXPECT_EQ(features[2], (sFeature{kText, u"", u"", c.mText, 1, 1}));
        EXPECT_EQ(features[3].mKind, kDone);
    }
}

TEST(XmlReader, CharacterBeyond16BitsEndsTheDocument)
{
    // U+1F600 needs four UTF-8 bytes, which the file reads as malformed.
    const std::vector<sFeature> features = readAll("<a>ab\xF0\x9F\x98\x80"
                                                   "cd</a>");
    // Four features: start, a, characters "ab", end of document; "cd" and the end tag are never
    // reported.
    ASSERT_EQ(features.size(), 4u);
    EXPECT_EQ(features[2], (sFeature{kText, u"", u"", u"ab", 1, 1}));
    EXPECT_EQ(features[3].mKind, kDone);
}

// The reader decodes its blocks of bytes as the file reads a character at a
// time: the content of an element is every character the file decodes up to
// its first failure, wherever the bytes fall against the reader's blocks.
TEST(XmlReader, ContentDecodesAsTheFileDoesAcrossBlocks)
{
    const std::string sequences[] = {
        "plain",
        "\xC3\xA9\xE2\x82\xAC",
        "\xC3",
        "\xC3\x41tail",
        "\xE2\x41\x42tail",
        "\xE2\x82\x41tail",
        "\xE2\x82",
        "\xF0\x9F\x98\x80tail",
        "\x80tail",
        "\xDF\xBF\xEF\xBF\xBF",
    };
    for (const std::string& sequence : sequences)
    {
        // "<a>" takes 3 bytes, so padding 4092 puts the sequence's first byte at offset 4095, the
        // last of the first block, splitting any multi-byte sequence after its first byte; 4090
        // starts it at 4093, splitting only sequences longer than three bytes; 4093 starts it in
        // the second block.
        for (const std::size_t padding :
             {std::size_t(0), std::size_t(4090), std::size_t(4092), std::size_t(4093)})
        {
            const std::string content = std::string(padding, 'x') + sequence + "yz";
            SCOPED_TRACE(::testing::PrintToString(sequence) + " after " + std::to_string(padding));
            cStringFile reference(content);
            std::u16string expected;
            // The expected text is what readUtf8Char returns, one character at a time from a
            // separate copy of the same bytes, up to its first failure.
            for (;;)
            {
                bool failed = false;
                const char16_t c = reference.file().readUtf8Char(failed);
                if (failed)
                    break;
                expected.push_back(c);
            }
            // No end tag follows, so features[2] is the only characters feature and ends where
            // decoding fails or the input ends.
            const std::vector<sFeature> features = readAll("<a>" + content);
            ASSERT_GE(features.size(), 3u);
            EXPECT_EQ(features[2].mCharacters, expected);
        }
    }
    // A line end split across two blocks counts once.
    const std::vector<sFeature> features = readAll("<a>" + std::string(4092, 'x') + "\r\n<b/>");
    ASSERT_GE(features.size(), 4u);
    EXPECT_EQ(features[3], (sFeature{kTag, u"b", u"", u"", 2, 2}));
}

// A tag read whole from one input block and the same tag split across two
// blocks give the same features, attributes and lines.
TEST(XmlReader, TagsReadTheSameWhereverTheInputBlockEnds)
{
    // The tags hold a tab before d, spaces around '=', a space before the end tag's '>' and an
    // empty value, and r's end tag closes the root.
    const std::string tags = "<a b='1' c=\"v'w\"\td = 'x' >t</a >\n<e k=''/></r>";
    // The paddings put every byte of the tags at the last position of the
    // first 4,096-byte block in turn, and the tags wholly in it.
    for (std::size_t padding = 4096 - 3 - tags.size() - 1; padding <= 4096 - 3; ++padding)
    {
        SCOPED_TRACE("after " + std::to_string(padding));
        // "<r>" takes 3 bytes, so the tags start at offset 3 + padding: the lowest padding, 4092
        // minus tags.size(), ends them at offset 4094, wholly in the first block, and 4093 starts
        // them at 4096, wholly in the second.
        cStringFile file("<r>" + std::string(padding, ' ') + tags);
        cFxXmlReader reader;
        readToStartTag(reader, file.file());
        // These two calls pass r's characters, the padding spaces, and reach a at depth 2.
        reader.readNextFeature();
        reader.readNextFeature();
        ASSERT_EQ(current(reader), (sFeature{kTag, u"a", u"", u"", 2, 1}));
        ASSERT_EQ(reader.getAttributeCount(), 3);
        EXPECT_EQ(u16(reader.getAttributeName(0)), u"b");
        EXPECT_EQ(u16(reader.getAttributeValue(0)), u"1");
        EXPECT_EQ(u16(reader.getAttributeName(1)), u"c");
        EXPECT_EQ(u16(reader.getAttributeValue(1)), u"v'w");
        EXPECT_EQ(u16(reader.getAttributeName(2)), u"d");
        EXPECT_EQ(u16(reader.getAttributeValue(2)), u"x");
        const sFeature rest[] = {{kText, u"", u"", u"t", 2, 1},  {kXmlReaderEnd, u"a", u"", u"", 1, 1},
                                 {kText, u"", u"", u"\n", 1, 2}, {kTag, u"e", u"", u"", 2, 2},
                                 {kText, u"e", u"", u"", 2, 2},  {kXmlReaderEnd, u"e", u"", u"", 1, 2},
                                 {kText, u"", u"", u"", 1, 2},   {kXmlReaderEnd, u"r", u"", u"", 0, 2},
                                 {kText, u"", u"", u"", 0, 2},   {kDone, u"", u"", u"", 0, 2}};
        for (const sFeature& expected : rest)
        {
            reader.readNextFeature();
            ASSERT_EQ(current(reader), expected);
            if (expected.mKind == kTag)
            {
                ASSERT_EQ(reader.getAttributeCount(), 1);
                EXPECT_EQ(u16(reader.getAttributeName(0)), u"k");
                EXPECT_EQ(u16(reader.getAttributeValue(0)), u"");
            }
        }
    }
}

// Tags holding what only the token path reads (a reference, a line end, a
// character above 0x7F, a namespace declaration) give what they say.
TEST(XmlReader, TagsWithReferencesLineEndsAndWideCharactersReadWhole)
{
    struct sCase
    {
        const char* mDocument;
        std::u16string mName;
        std::u16string mValue;
        int mNextLine; // of the characters after the start tag
    };
    const sCase cases[] = {
        {"<a b='x&lt;y'>", u"a", u"x<y", 1},        {"<a\n b='1'\n>", u"a", u"1", 3},
        {"<a b='\xC3\xA9'>", u"a", u"\u00E9", 1},   {"<\xC3\xA9 b='1'>", u"\u00E9", u"1", 1},
        {"<a xmlns='urn:x' b='1'>", u"a", u"1", 1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.mDocument);
        cStringFile file(c.mDocument);
        cFxXmlReader reader;
        readToStartTag(reader, file.file());
        EXPECT_EQ(u16(reader.getFeatureName()), c.mName);
        ASSERT_EQ(reader.getAttributeCount(), 1);
        EXPECT_EQ(u16(reader.getAttributeName(0)), u"b");
        EXPECT_EQ(u16(reader.getAttributeValue(0)), c.mValue);
        // The feature after the start tag is its characters, whose line shows where the tag ended.
        reader.readNextFeature();
        EXPECT_EQ(reader.getFeatureKind(), kText);
        EXPECT_EQ(reader.getLine(), c.mNextLine);
    }
}

TEST(XmlReader, RestartAfterSeekingBackGivesTheSameFeatures)
{
    cStringFile file("<?xml version='1.0'?>\n<r xmlns:d='u' version='2'><d:a>x</d:a>\n<b/></r>");
    cFxXmlReader reader;
    const std::vector<sFeature> first = readAll(reader, file.file());
    ASSERT_EQ(first.back().mKind, kDone);
    // Seeking to the start and calling readProlog on the same reader restarts it, and the second
    // pass must equal the first.
    ASSERT_TRUE(file.file().seekFromStart(0));
    EXPECT_EQ(readAll(reader, file.file()), first);

    // Also when restarting in the middle, with a start tag's attributes
    // current: the declaration's pairs are not mixed with them (nor is its
    // "version" taken for a repeat of the root's).
    ASSERT_TRUE(file.file().seekFromStart(0));
    readToStartTag(reader, file.file());
    ASSERT_TRUE(file.file().seekFromStart(0));
    reader.readProlog(file.file());
    // The declaration has one pair, version='1.0'; a count of 2 would mean r's version='2' was
    // kept alongside it.
    EXPECT_EQ(reader.getAttributeCount(), 1);
    ASSERT_TRUE(file.file().seekFromStart(0));
    // After the interrupted pass, a full restart still gives the first sequence.
    EXPECT_EQ(readAll(reader, file.file()), first);
}

TEST(XmlReader, NamesAreInternedAndKeepHyphensAndDots)
{
    cStringFile file("<a-b.c_1 x-y='1'/>");
    cFxXmlReader reader;
    readToStartTag(reader, file.file());
    // Hyphens, dots, underscores and digits stay in element and attribute names.
    EXPECT_EQ(reader.getFeatureName(), N(u"a-b.c_1"));
    EXPECT_EQ(reader.getAttributeName(0), N(u"x-y"));
}

TEST(XmlException, MessageCarriesTheLine)
{
    const cFxXmlException error(cFxString<char>("Badly formed XML document."), 12);
    EXPECT_STREQ(error.getMessage().getCStr(), "Line 12: Badly formed XML document.");
    EXPECT_EQ(error.mLine, 12);
}

} // namespace

// Far more names than the reader keeps at hand, each met again after many
// others: every one still comes back as the name of its own text.
TEST(XmlReader, ManyNamesMetAgainKeepTheirText)
{
    // i * 7919 % 1000 gives 300 different element names, since 7919 and 1000 share no factor: i =
    // 1 gives n919 and i = 2 gives n838. The second round repeats the same 300 tags in the same
    // order.
    std::string document = "<r>";
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 300; ++i)
            document += "<n" + std::to_string(i * 7919 % 1000) + " a" + std::to_string(i) + "='v'/>";
    document += "</r>";
    cStringFile file(document);
    cFxXmlReader reader;
    reader.readProlog(file.file());
    int tags = 0;
    for (reader.readNextFeature(); reader.getFeatureKind() != R::kFeatureEndOfDocument;
         reader.readNextFeature())
    {
        // Only the n elements at depth 2 are checked; r at depth 1 and the characters after each
        // empty element are skipped.
        if (reader.getFeatureKind() != R::kFeatureStartTag || reader.getDepth() != 2)
            continue;
        // tags runs from 0 to 599, so i repeats 0 to 299 in the second round, where every name is
        // met again.
        const int i = tags++ % 300;
        const std::string element = "n" + std::to_string(i * 7919 % 1000);
        const std::string attribute = "a" + std::to_string(i);
        EXPECT_EQ(reader.getFeatureName(), N(std::u16string(element.begin(), element.end()).c_str()));
        ASSERT_EQ(reader.getAttributeCount(), 1);
        EXPECT_EQ(reader.getAttributeName(0), N(std::u16string(attribute.begin(), attribute.end()).c_str()));
    }
    // 600 is 2 rounds of 300 tags.
    EXPECT_EQ(tags, 600);
}
