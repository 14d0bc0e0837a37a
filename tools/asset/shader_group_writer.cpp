/*
 * Turns a line-by-line text description into a cHcShaderGroup object stream, XML or binary. parse
 * reads the text into a tree of sNode objects holding sEntry statements, keeping a stack of the
 * objects still open. cWriter then walks that tree against the reflected classes, grouping
 * statements that repeat a property name and checking each value in makeValue, and writes chunks
 * through a stream whose output is the in-memory cByteSink. Any error throws sFailure with its
 * line; writeShaderGroup catches it and turns it into "source:line: message", so `bytes` is only
 * assigned after a complete write.
 */
#include "tools/asset/shader_group_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "foundation/files/file.h"
#include "reflection/binary_stream.h"
#include "reflection/delta_class.h"
#include "reflection/delta_enum.h"
#include "reflection/delta_property.h"
#include "reflection/delta_records.h"
#include "reflection/metadata_setup.h"
#include "reflection/variant.h"
#include "reflection/xml_stream.h"

namespace Asset
{
namespace
{

// Class of the root object and the chunk name it is written under; parse gives it to the root
// node, which has no statement of its own.
constexpr const char* kRootClass = "cHcShaderGroup";

// The output of the object streams: bytes in memory, with the seeks the
// binary stream uses to fill in sizes.
class cByteSink : public cFxFile
{
public:
    // Writes at the current position and grows the buffer only when the write runs past its end,
    // so bytes written after seeking back overwrite in place: with 10 bytes held and the position
    // at 4, writing 8 bytes resizes to 12 and replaces bytes 4 to 11.
    int writeBytes(const void* bytes, int n) override
    {
        if (n <= 0)
            return 0;
        if (mPosition + std::size_t(n) > mBytes.size())
            mBytes.resize(mPosition + std::size_t(n));
        std::memcpy(mBytes.data() + mPosition, bytes, std::size_t(n));
        mPosition += std::size_t(n);
        return n;
    }
    bool getCurrentPosition(int& position) override
    {
        position = static_cast<int>(mPosition);
        return true;
    }
    bool seekFromStart(int position) override { return seekTo(position); }
    bool seekFromCurrentPosition(int offset) override
    {
        return seekTo(static_cast<long long>(mPosition) + offset);
    }
    bool seekFromEnd(int offset) override { return seekTo(static_cast<long long>(mBytes.size()) + offset); }
    bool flush() override { return true; }
    void close() override {}

    // The bytes written so far; writeShaderGroup moves them out once the stream has ended, which
    // is why flush and close have nothing to do.
    std::vector<uint8_t> mBytes;

private:
    // Seeks succeed only to a position from 0 to the current size; a seek beyond the end fails and
    // leaves the position unchanged rather than growing the buffer.
    bool seekTo(long long position)
    {
        if (position < 0 || position > static_cast<long long>(mBytes.size()))
            return false;
        mPosition = std::size_t(position);
        return true;
    }

    std::size_t mPosition = 0;
};

struct sNode;

// One statement: a value, a value array or an object.
struct sEntry
{
    std::string mProperty;
    // Line of the statement, used in every message about it.
    int mLine = 0;
    bool mIsArray = false;
    // One element for a "Property = value" statement (possibly an empty text), the elements for an
    // array, none for an object.
    std::vector<std::string> mValues;
    // Set only for a "Property [Class] {" statement; it owns the nested node, whose address stays
    // fixed while parse keeps a pointer to it.
    std::unique_ptr<sNode> mObject;
};

struct sNode
{
    std::string mClass; // empty: the property's own class
    // Line of the opening brace, reported when the object is never closed; 0 for the root.
    int mLine = 0;
    std::vector<sEntry> mEntries;
};

// The only exception the parser and writer throw; its message already starts with the line number.
struct sFailure
{
    std::string mMessage;
};

// Never returns: every failed check unwinds straight to writeShaderGroup.
[[noreturn]] void fail(int line, const std::string& message)
{
    throw sFailure{std::to_string(line) + ": " + message};
}

std::string trim(const std::string& text)
{
    // Carriage returns are stripped too, so descriptions with CRLF line ends read the same.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Property names are letters, digits, '_' and ':'; an empty name is rejected.
bool isName(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'))
            return false;
    return true;
}

// The line without its comment ("#" outside quotes).
std::string withoutComment(const std::string& line)
{
    bool quoted = false;
    // A quote toggles the quoted state and there is no escape, so a '#' between quotes stays part
    // of the value.
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

std::string unquote(const std::string& text, int line)
{
    // Only a value that both starts and ends with a quote loses them, keeping the blanks inside;
    // any other quote in the value is an error, so a"b fails.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    if (text.find('"') != std::string::npos)
        fail(line, "unbalanced quotes in " + text);
    return text;
}

std::vector<std::string> splitList(const std::string& text, int line)
{
    std::vector<std::string> values;
    std::string current;
    bool quoted = false;
    for (char c : text)
    {
        if (c == '"')
            quoted = !quoted;
        // Commas, spaces and tabs outside quotes all separate, and runs of them make no empty
        // elements: [1, 2 ,3] gives 1, 2 and 3, and ["a b", c] gives a b and c. Quote characters
        // stay in the element until unquote removes them.
        if (!quoted && (c == ',' || c == ' ' || c == '\t'))
        {
            if (!trim(current).empty())
                values.push_back(unquote(trim(current), line));
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted)
        fail(line, "unbalanced quotes");
    if (!trim(current).empty())
        values.push_back(unquote(trim(current), line));
    return values;
}

std::unique_ptr<sNode> parse(const std::string& description)
{
    auto root = std::make_unique<sNode>();
    root->mClass = kRootClass;
    // Stack of the objects still open; the root stays at the bottom and is never popped, so a
    // surplus "}" is caught.
    std::vector<sNode*> open = {root.get()};
    std::istringstream in(description);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw))
    {
        ++line;
        const std::string text = trim(withoutComment(raw));
        if (text.empty())
            continue;
        if (text == "}")
        {
            if (open.size() == 1)
                fail(line, "\"}\" closes nothing");
            open.pop_back();
            continue;
        }
        sEntry entry;
        entry.mLine = line;
        // The first '=' splits the statement, so a value may itself contain '='.
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
        {
            entry.mProperty = trim(text.substr(0, equals));
            const std::string value = trim(text.substr(equals + 1));
            // An empty value is not an array and is stored as one empty text.
            if (!value.empty() && value.front() == '[')
            {
                if (value.back() != ']')
                    fail(line, "a value array ends in \"]\"");
                entry.mIsArray = true;
                entry.mValues = splitList(value.substr(1, value.size() - 2), line);
            }
            else
                entry.mValues.push_back(unquote(value, line));
        }
        else if (text.back() == '{')
        {
            // The text before '{' holds the property and an optional class; a third word fails.
            // With no class the node's class stays empty and the writer uses the property's own.
            std::istringstream words(text.substr(0, text.size() - 1));
            std::string className, extra;
            words >> entry.mProperty >> className >> extra;
            if (!extra.empty())
                fail(line, "expected \"Property [Class] {\"");
            entry.mObject = std::make_unique<sNode>();
            entry.mObject->mClass = className;
            entry.mObject->mLine = line;
        }
        else
            fail(line, "expected \"Property = value\", \"Property [Class] {\" or \"}\"");
        if (!isName(entry.mProperty))
            fail(line, "\"" + entry.mProperty + "\" is not a property name");
        // Taken before the move: the entry's unique_ptr moves into the parent's vector, but the
        // node it owns keeps its address even if that vector reallocates, so the stack can hold
        // it.
        sNode* child = entry.mObject.get();
        open.back()->mEntries.push_back(std::move(entry));
        if (child != nullptr)
            open.push_back(child);
    }
    // Reports the opening line of the innermost object still open.
    if (open.size() > 1)
        fail(open.back()->mLine, "\"{\" is never closed");
    return root;
}

bool parseWhole(const std::string& text, double& number, bool integral)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0, so 0x10 reads as 16 and 010 as 8 (octal); errno flags an out-of-range number, and
    // the whole text must be consumed, so 12abc fails.
    if (integral)
        number = static_cast<double>(std::strtoll(text.c_str(), &end, 0));
    else
        number = std::strtod(text.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0';
}

// A value of the type, checked: enum members by their exact names, numbers
// within the type's range, bools as true or false.
cDeltaVariant makeValue(const cDeltaType& type, const std::string& text, int line)
{
    const std::string typeName = type.getName().getCStr();
    double number = 0;
    switch (type.getKind())
    {
    case DELTA_KIND_ENUM:
        if (!type.getEnum().findMember(cFxName<char>(text.c_str())).getExists())
            fail(line, "\"" + text + "\" is not a member of " + typeName);
        break;
    case DELTA_KIND_SIGNED:
    case DELTA_KIND_UNSIGNED:
    {
        if (!parseWhole(text, number, true))
            fail(line, "\"" + text + "\" is not a whole number");
        // The range comes from the declared size: a 1-byte signed type takes -128 to 127, a 2-byte
        // unsigned one 0 to 65535, and a negative number for an unsigned type fails here.
        const int bits = type.getDeclaredSize() * 8;
        const bool isSigned = type.getKind() == DELTA_KIND_SIGNED;
        const double low = isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
        const double high = isSigned ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
        if (number < low || number > high)
            fail(line, text + " does not fit a " + typeName);
        break;
    }
    case DELTA_KIND_FLOAT:
        if (!parseWhole(text, number, false))
            fail(line, "\"" + text + "\" is not a number");
        break;
    case DELTA_KIND_BOOL:
        if (text != "true" && text != "false")
            fail(line, "a " + typeName + " is true or false, not \"" + text + "\"");
        break;
    case DELTA_KIND_STRING:
        break;
    // Any other kind, a class or a pointer among them, cannot be written as a plain value.
    default:
        fail(line, "a " + typeName + " cannot be given as a value");
    }
    cDeltaVariant value{type};
    // Bools are read from their numeric form.
    const std::string stored = type.getKind() == DELTA_KIND_BOOL ? (text == "true" ? "1" : "0") : text;
    // The variant is assigned from the checked text, each byte widened to one char16_t, rather
    // than from the parsed number.
    const std::u16string wide(stored.begin(), stored.end());
    value.assignString(cFxString<char16_t>(wide.c_str()));
    return value;
}

class cWriter
{
public:
    explicit cWriter(cDeltaSerializationStream& stream) : mStream(stream) {}

    // Writes one parent chunk whose count is the number of distinct property names, then each
    // property in the order it first appears; called again for every nested object.
    void writeObject(const sNode& node, const cDeltaClass& clazz, const char* chunkName)
    {
        const std::vector<std::string> order = propertyOrder(node);
        mStream.writeBeginParentChunk(cFxName<char>(chunkName), 0, static_cast<int>(order.size()));
        for (const std::string& name : order)
            writeProperty(node, clazz, name);
        mStream.writeEndParentChunk(cFxName<char>(chunkName));
    }

private:
    // The property names in the order they first appear; repeats are
    // elements of one list.
    static std::vector<std::string> propertyOrder(const sNode& node)
    {
        std::vector<std::string> order;
        for (const sEntry& entry : node.mEntries)
            if (std::find(order.begin(), order.end(), entry.mProperty) == order.end())
                order.push_back(entry.mProperty);
        return order;
    }

    void writeProperty(const sNode& node, const cDeltaClass& clazz, const std::string& name)
    {
        std::vector<const sEntry*> entries;
        for (const sEntry& entry : node.mEntries)
            if (entry.mProperty == name)
                entries.push_back(&entry);
        // Never empty: the name came from propertyOrder, so at least one entry has it; messages
        // about the whole property use the first statement's line.
        const int line = entries.front()->mLine;
        const cDeltaProperty property = clazz.findProperty(cFxName<char>(name.c_str()));
        if (!property.getExists())
            fail(line, std::string(clazz.getName()) + " has no property " + name);
        const bool isArray = (property.getFlags() & kDeltaPropertyArray) != 0;
        const cDeltaType type = property.getType();
        const cFxName<char> chunk(name.c_str());
        const bool objects = entries.front()->mObject != nullptr;
        for (const sEntry* entry : entries)
            if ((entry->mObject != nullptr) != objects)
                fail(entry->mLine, name + " is given both as values and as objects");
        if (!objects)
        {
            const sEntry& entry = *entries.front();
            // Values allow only one statement, whose brackets must match whether the property is
            // an array; a single value always has exactly one element, since parse always stores
            // one.
            if (entries.size() > 1)
                fail(entries[1]->mLine, name + " is given twice");
            if (entry.mIsArray != isArray)
                fail(line, isArray ? name + " is an array: give [values]" : name + " takes one value");
            if (!isArray)
            {
                mStream.writeValueChunk(chunk, makeValue(type, entry.mValues.front(), line));
                return;
            }
            // An array is a parent chunk with the element count holding one value chunk per
            // element, each named after the property; [] writes an empty one.
            mStream.writeBeginParentChunk(chunk, 0, static_cast<int>(entry.mValues.size()));
            for (const std::string& text : entry.mValues)
                mStream.writeValueChunk(chunk, makeValue(type, text, line));
            mStream.writeEndParentChunk(chunk);
            return;
        }
        if (type.getKind() == DELTA_KIND_CLASS)
        {
            // An embedded object, written as the one child of its property.
            if (entries.size() > 1 || isArray)
                fail(entries.back()->mLine, name + " holds one object");
            const sNode& object = *entries.front()->mObject;
            const cDeltaClass embedded = type.getClass();
            // A named class must be exactly the embedded class; a subclass is rejected here.
            if (!object.mClass.empty() && object.mClass != embedded.getName())
                fail(line, name + " holds a " + embedded.getName());
            mStream.writeBeginParentChunk(chunk, 0, 1);
            writeObject(object, embedded, embedded.getName());
            mStream.writeEndParentChunk(chunk);
            return;
        }
        // Otherwise the property must be a pointer to a class: repeated statements become its
        // elements, and without the array flag only one is allowed.
        if (type.getKind() != DELTA_KIND_POINTER || type.getBaseType().getKind() != DELTA_KIND_CLASS)
            fail(line, name + " does not hold objects");
        if (!isArray && entries.size() > 1)
            fail(entries[1]->mLine, name + " holds one object");
        const cDeltaClass declared = type.getBaseType().getClass();
        mStream.writeBeginParentChunk(chunk, 0, static_cast<int>(entries.size()));
        for (const sEntry* entry : entries)
        {
            const sNode& object = *entry->mObject;
            // With no class named the declared class is used; a named class must exist, derive
            // from it and not be abstract, so an abstract declared class has to be named. Each
            // object chunk is named after its actual class.
            const cDeltaClass actual =
                object.mClass.empty() ? declared : cDeltaClass(cFxName<char>(object.mClass.c_str()));
            if (!actual.getExists())
                fail(entry->mLine, "no class is named " + object.mClass);
            if (!actual.isA(declared))
                fail(entry->mLine, std::string(actual.getName()) + " is not a " + declared.getName());
            if ((actual.getRecord()->mFlags & kDeltaClassAbstract) != 0)
                fail(entry->mLine, std::string(actual.getName()) + " is abstract: name the class of " + name);
            writeObject(object, actual, actual.getName());
        }
        mStream.writeEndParentChunk(chunk);
    }

    cDeltaSerializationStream& mStream;
};

} // namespace

bool writeShaderGroup(const std::string& description, const std::string& sourceName, eObjectStream stream,
                      std::vector<uint8_t>& bytes, std::string& error)
{
    // Runs before any class is looked up by name.
    setupDrawMetaData();
    try
    {
        const std::unique_ptr<sNode> root = parse(description);
        const cDeltaClass rootClass{cFxName<char>(kRootClass)};
        // Nothing reaches `bytes` unless the whole description is valid.
        cByteSink sink;
        std::unique_ptr<cDeltaSerializationStream> writer;
        if (stream == eObjectStream::Xml)
            writer = std::make_unique<cDeltaXmlSerializationStream>(sink);
        else
            writer = std::make_unique<cDeltaBinarySerializationStream>(sink);
        // beginWriting and endWriting bracket the one root object chunk.
        writer->beginWriting();
        cWriter(*writer).writeObject(*root, rootClass, kRootClass);
        writer->endWriting();
        bytes = std::move(sink.mBytes);
        return true;
    }
    catch (const sFailure& failure)
    {
        // The message already starts with the line, giving source:line: what.
        error = sourceName + ":" + failure.mMessage;
        return false;
    }
}

} // namespace Asset

namespace Asset
{

int runShadersCommand(int argc, char** argv)
{
    const auto usage = [](const std::string& message)
    {
        std::fprintf(stderr, "asset_tool: %s\nusage: asset_tool shaders DESCRIPTION -o OUT [--binary]\n",
                     message.c_str());
        return 2;
    };
    std::string input, output;
    eObjectStream stream = eObjectStream::Xml;
    // Starts at 2 since argv[1] is the command's name; options and the one description may come in
    // any order, and a repeated -o keeps the last value.
    for (int i = 2; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--binary")
            stream = eObjectStream::Binary;
        else if (argument == "-o")
        {
            if (i + 1 >= argc)
                return usage("missing value after -o");
            output = argv[++i];
        }
        else if (!argument.empty() && argument[0] == '-')
            return usage("unknown option " + argument);
        else if (input.empty())
            input = argument;
        else
            return usage("more than one description");
    }
    if (input.empty())
        return usage("no description");
    if (output.empty())
        return usage("no output file (-o)");

    // Read in binary, so CRLF lines keep their carriage returns for trim to strip.
    std::ifstream in(input, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "asset_tool: %s: cannot read\n", input.c_str());
        return 1;
    }
    const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writeShaderGroup(description, input, stream, bytes, error))
    {
        std::fprintf(stderr, "asset_tool: %s\n", error.c_str());
        return 1;
    }
    // Beside the destination first, so a failed write leaves no partial file
    // under the final name.
    const std::string partial = output + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Checked after close, so a failed final flush counts; on any failure the partial file is
        // removed and the exit status is 1.
        if (!out || std::rename(partial.c_str(), output.c_str()) != 0)
        {
            std::remove(partial.c_str());
            std::fprintf(stderr, "asset_tool: %s: cannot write\n", output.c_str());
            return 1;
        }
    }
    std::printf("%s: shader group, %zu bytes\n", output.c_str(), bytes.size());
    return 0;
}

} // namespace Asset
