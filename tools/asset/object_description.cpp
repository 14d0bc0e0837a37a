/*
 * Turns a text description of an object tree into the engine's reflected serialization stream, as
 * XML or binary. parse reads the lines into a tree of sNode objects holding sEntry statements.
 * cWriter then runs in three steps: it gives ids to labelled objects, writes each object against
 * its reflected class while checking values, element counts and property kinds, and checks
 * references after the tree is written. Primitive sets are turned into blobs instead of being
 * written as plain properties. Every error throws sFailure with a line number, which
 * writeObjectDescription turns into a message; runDescriptionCommand handles the command line and
 * writes the result through a temporary file.
 */
#include "tools/asset/object_description.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "platform/os/report.h"
#include "reflection/streams/binary_stream.h"
#include "reflection/streams/serialization_stream.h"
#include "reflection/streams/xml_stream.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/delta_enum.h"
#include "reflection/types/delta_property.h"
#include "reflection/types/delta_records.h"
#include "reflection/types/metadata_setup.h"
#include "reflection/values/variant.h"
#include "tools/asset/memory_file.h"
#include "tools/asset/primitive_set_blobs.h"

namespace Asset
{
namespace
{

// The class whose objects are given by vertices and indices.
constexpr const char* kPrimitiveSetClass = "cHcPrimitiveSetDescWii";

// Class names a file may use that the engine's start-up maps to another
// class (the tool runs no start-up, so it knows them itself).
struct sPseudonym
{
    const char* mName;
    const char* mClass;
};
// findClass looks here only when the name is not a registered class itself.
constexpr sPseudonym kPseudonyms[] = {{"cHcMaterial", "cHcAnimatedMaterial"}};

// Properties whose element count the loader expects to equal another's: a
// mismatch stops the game, so the tool refuses it.
struct sCountRule
{
    const char* mClass;
    const char* mLeader;
    // Unused slots are null, and checkCounts stops at the first null: the first rule fills two
    // slots, the second all seven.
    const char* mFollowers[7];
};
constexpr sCountRule kCountRules[] = {
    {"cHcGeometry", "SourceLToPTransform", {"TransformDependency", "TransformName"}},
    {"cHcExplicitStateMaterial",
     "TextureByName",
     {"TextureAddrModeU", "TextureAddrModeV", "TextureAddrModeW", "MagFilter", "MinFilter", "MipFilter",
      "MipLodBias"}},
};

// Declared ahead because sEntry owns its object through a unique_ptr to sNode.
struct sNode;

// One statement: a value, a value array, a reference or an object.
struct sEntry
{
    // The text before "=", or the first word of an object line.
    std::string mProperty;
    int mLine = 0;
    bool mIsArray = false;
    std::string mReference; // the label after "@"; empty for other values
    // One item for a plain value and every item of a value array; empty for references and
    // objects.
    std::vector<std::string> mValues;
    // Set only when the statement opened a "{" block; the nested statements go into this node.
    std::unique_ptr<sNode> mObject;
};

struct sNode
{
    std::string mClass; // empty: the property's own class
    // The label without its "@"; empty when the object is unlabelled, and the root never gets one.
    std::string mLabel;
    int mLine = 0;
    std::vector<sEntry> mEntries;
};

struct sFailure
{
    std::string mMessage;
};

[[noreturn]] void fail(int line, const std::string& message)
{
    // fail(12, "x") throws "12: x", which is reported as "scene.txt:12: x" when the source is
    // scene.txt.
    throw sFailure{std::to_string(line) + ": " + message};
}

std::string trim(const std::string& text)
{
    // Only spaces, tabs and carriage returns are trimmed; the file is read in binary, so Windows
    // line ends keep their carriage return until this point. An all-blank line gives an empty
    // string.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool isName(const std::string& text)
{
    if (text.empty())
        return false;
    // Letters, digits, underscores and colons are allowed; property names and labels are checked
    // with this.
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'))
            return false;
    return true;
}

// The line without its comment ("#" outside quotes).
std::string withoutComment(const std::string& line)
{
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        // Each quote toggles the state, so "#" between quotes is kept; there is no escape for a
        // quote inside a quoted text.
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

std::string unquote(const std::string& text, int line)
{
    // Quotes are removed only when they enclose the whole text: "ab" gives ab, but a"b fails.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    if (text.find('"') != std::string::npos)
        fail(line, "unbalanced quotes in " + text);
    return text;
}

// Splits at commas, spaces and tabs outside quotes; runs of separators give no empty items, so 1,
// 2  3 gives 1, 2 and 3, while "a b", c gives "a b" and c, and a quoted "" gives one empty value.
std::vector<std::string> splitList(const std::string& text, int line)
{
    std::vector<std::string> values;
    std::string current;
    bool quoted = false;
    for (char c : text)
    {
        // The quote is toggled and then kept in current, so unquote can strip it once the item is
        // complete.
        if (c == '"')
            quoted = !quoted;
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

// Reads one statement per line: "}", "Property = value" or "Property [Class] [@label] {". open is
// a stack whose top is the object that receives new statements; the root is at the bottom and is
// never popped.
std::unique_ptr<sNode> parse(const std::string& description, const char* rootClass)
{
    auto root = std::make_unique<sNode>();
    root->mClass = rootClass;
    // These raw pointers stay valid while entries move into the vectors, because each node lives
    // on the heap behind its entry's unique_ptr.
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
        // The split is at the first "=", so a value may contain further "=" signs; any line with
        // an "=" is read as a value statement.
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
        {
            entry.mProperty = trim(text.substr(0, equals));
            const std::string value = trim(text.substr(equals + 1));
            if (!value.empty() && value.front() == '[')
            {
                if (value.back() != ']')
                    fail(line, "a value array ends in \"]\"");
                entry.mIsArray = true;
                // [1 2 3] passes "1 2 3" to splitList; [] gives an array with no values.
                entry.mValues = splitList(value.substr(1, value.size() - 2), line);
            }
            else if (!value.empty() && value.front() == '@')
            {
                entry.mReference = value.substr(1);
                if (!isName(entry.mReference))
                    fail(line, "\"" + value + "\" is not a label");
            }
            else
                entry.mValues.push_back(unquote(value, line));
        }
        else if (text.back() == '{')
        {
            // The "{" must end the line; the words before it are split at whitespace.
            std::istringstream words(text.substr(0, text.size() - 1));
            std::vector<std::string> parts;
            for (std::string word; words >> word;)
                parts.push_back(word);
            entry.mObject = std::make_unique<sNode>();
            entry.mObject->mLine = line;
            if (!parts.empty())
                entry.mProperty = parts[0];
            std::size_t next = 1;
            // A second word is the class unless it starts with "@": "Material cHcMaterial @m {"
            // gives class cHcMaterial and label m, and "Material @m {" leaves the class empty.
            if (next < parts.size() && parts[next][0] != '@')
                entry.mObject->mClass = parts[next++];
            if (next < parts.size() && parts[next][0] == '@')
            {
                entry.mObject->mLabel = parts[next++].substr(1);
                if (!isName(entry.mObject->mLabel))
                    fail(line, "\"@" + entry.mObject->mLabel + "\" is not a label");
            }
            // A fourth word, or a class written after the label, leaves next short of the word
            // count and fails.
            if (parts.empty() || next != parts.size())
                fail(line, "expected \"Property [Class] [@label] {\"");
        }
        else
            fail(line, "expected \"Property = value\", \"Property [Class] [@label] {\" or \"}\"");
        // Checked for every kind of statement, so "= 5" or a bare "{" fails here.
        if (!isName(entry.mProperty))
            fail(line, "\"" + entry.mProperty + "\" is not a property name");
        // The pointer is taken before the move; the node itself stays where it is, now owned by
        // the entry in the parent's vector.
        sNode* child = entry.mObject.get();
        open.back()->mEntries.push_back(std::move(entry));
        if (child != nullptr)
            open.push_back(child);
    }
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
    // Base 0 accepts hex and octal too: "0x10" gives 16 and "010" gives 8. The result is held as a
    // double, so whole numbers above 2^53 lose precision.
    if (integral)
        number = static_cast<double>(std::strtoll(text.c_str(), &end, 0));
    else
        number = std::strtod(text.c_str(), &end);
    // The whole text must be consumed ("12a" fails), and errno catches values out of range for the
    // conversion.
    return errno == 0 && end != nullptr && *end == '\0';
}

double parseNumber(const std::string& text, int line)
{
    double number = 0;
    // strtod accepts "inf" and "nan", so a finite check is added for vertex values and vector
    // elements.
    if (!parseWhole(text, number, false) || !std::isfinite(number))
        fail(line, "\"" + text + "\" is not a number");
    return number;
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
        // The range comes from the declared size in bytes: one byte gives -128 to 127 when signed
        // and 0 to 255 when unsigned, so "300" for an unsigned byte fails.
        const int bits = type.getDeclaredSize() * 8;
        const bool isSigned = type.getKind() == DELTA_KIND_SIGNED;
        const double low = isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
        const double high = isSigned ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
        if (number < low || number > high)
            fail(line, text + " does not fit a " + typeName);
        break;
    }
    case DELTA_KIND_FLOAT:
        // Floats are checked only to be a number, with no range check.
        if (!parseWhole(text, number, false))
            fail(line, "\"" + text + "\" is not a number");
        break;
    case DELTA_KIND_BOOL:
        if (text != "true" && text != "false")
            fail(line, "a " + typeName + " is true or false, not \"" + text + "\"");
        break;
    case DELTA_KIND_STRING:
        break;
    default:
        // Pointers, classes and vectors end here; writeProperty sends them elsewhere before it
        // reaches makeValue.
        fail(line, "a " + typeName + " cannot be given as a value");
    }
    cDeltaVariant value{type};
    // Bools are read from their numeric form.
    const std::string stored = type.getKind() == DELTA_KIND_BOOL ? (text == "true" ? "1" : "0") : text;
    // The checked text is handed to the variant as text, widened to char16_t one byte at a time.
    const std::u16string wide(stored.begin(), stored.end());
    value.assignString(cFxString<char16_t>(wide.c_str()));
    return value;
}

// The class a description names, through the file pseudonyms.
cDeltaClass findClass(const std::string& name)
{
    // A registered class wins over a pseudonym of the same name; an unknown name returns the
    // default cDeltaClass(), which callers test with getExists or by comparing records.
    const cDeltaClass found{cFxName<char>(name.c_str())};
    if (found.getExists())
        return found;
    for (const sPseudonym& pseudonym : kPseudonyms)
        if (name == pseudonym.mName)
            return cDeltaClass(cFxName<char>(pseudonym.mClass));
    return cDeltaClass();
}

// The number of elements a statement group gives a property of `clazz`:
// the values of one value array, else one a statement (objects, vectors).
std::size_t elementCount(const cDeltaClass& clazz, const std::vector<const sEntry*>& entries)
{
    // Callers pass a non-empty group. [1 2 3] counts 3, three object blocks count 3, and a vector
    // property counts its statements, so a single [0 0 1] counts 1, not 3.
    const sEntry& first = *entries.front();
    const cDeltaProperty property = clazz.findProperty(cFxName<char>(first.mProperty.c_str()));
    const bool vectors = property.getExists() && property.getType().getKind() == DELTA_KIND_VECTOR;
    if (entries.size() == 1 && first.mObject == nullptr && !vectors)
        return first.mIsArray ? first.mValues.size() : 1;
    return entries.size();
}

// Writes the parsed tree to one stream. It keeps three pieces of state: mLabels maps each label to
// its id and node, mClassOf records the class each node was written as, and mReferences holds the
// references still to be checked. collectLabels must run before writeObject, and checkReferences
// after the whole tree is written.
class cWriter
{
public:
    explicit cWriter(cDeltaSerializationStream& stream) : mStream(stream) {}

    // Gives every labelled object its id, in the order the description
    // gives them, before any reference to one is written.
    void collectLabels(const sNode& node)
    {
        for (const sEntry& entry : node.mEntries)
        {
            if (entry.mObject == nullptr)
                continue;
            const sNode& object = *entry.mObject;
            if (!object.mLabel.empty())
            {
                if (mLabels.count(object.mLabel) != 0)
                    fail(object.mLine, "label @" + object.mLabel + " is given twice");
                // Ids start at 1 in depth-first order, with a parent before its children, so @a
                // holding @b gives a = 1 and b = 2; 0 stays for unlabelled objects.
                const int id = static_cast<int>(mLabels.size()) + 1;
                mLabels[object.mLabel] = sLabel{id, &object};
            }
            // Unlabelled objects are walked too, so labels at any depth are found.
            collectLabels(object);
        }
    }

    void writeObject(const sNode& node, const cDeltaClass& clazz, const std::string& chunkName)
    {
        // Recorded before the primitive-set branch, so references to primitive sets are checked as
        // well.
        mClassOf[&node] = clazz;
        // at() throws something other than sFailure for an unknown label, which is why
        // collectLabels must have covered the tree first.
        const int id = node.mLabel.empty() ? 0 : mLabels.at(node.mLabel).mId;
        if (clazz.isA(cDeltaClass(cFxName<char>(kPrimitiveSetClass))))
        {
            writePrimitiveSet(node, clazz, chunkName, id);
            return;
        }
        checkCounts(node, clazz);
        // The chunk's child count is the number of distinct property names, because each property
        // is written as one chunk.
        const std::vector<std::string> order = propertyOrder(node);
        mStream.writeBeginParentChunk(cFxName<char>(chunkName.c_str()), id, static_cast<int>(order.size()));
        for (const std::string& name : order)
            writeProperty(node, clazz, name);
        mStream.writeEndParentChunk(cFxName<char>(chunkName.c_str()));
    }

    // Every reference names a labelled object of the class its property
    // points to (known once the whole tree is written).
    void checkReferences() const
    {
        for (const sReference& reference : mReferences)
        {
            // writeReference has already failed on unknown labels, so the lookup finds the target.
            // A target missing from mClassOf fails like one of the wrong class, and isA lets a
            // subclass of the declared class through.
            const sNode& target = *mLabels.at(reference.mLabel).mNode;
            const auto written = mClassOf.find(&target);
            if (written == mClassOf.end() || !written->second.isA(reference.mDeclared))
                fail(reference.mLine, "@" + reference.mLabel + " is not a " + reference.mDeclared.getName());
        }
    }

private:
    struct sLabel
    {
        int mId = 0;
        const sNode* mNode = nullptr;
    };
    struct sReference
    {
        std::string mLabel;
        int mLine = 0;
        // The class the pointer property points to, taken from its base type.
        cDeltaClass mDeclared;
    };

    // The property names in the order they first appear; repeats are
    // elements of one list.
    static std::vector<std::string> propertyOrder(const sNode& node)
    {
        // Entries A, B, A give the order A, B; entriesOf later gathers both A statements into one
        // group.
        std::vector<std::string> order;
        for (const sEntry& entry : node.mEntries)
            if (std::find(order.begin(), order.end(), entry.mProperty) == order.end())
                order.push_back(entry.mProperty);
        return order;
    }

    static std::vector<const sEntry*> entriesOf(const sNode& node, const std::string& name)
    {
        std::vector<const sEntry*> entries;
        for (const sEntry& entry : node.mEntries)
            if (entry.mProperty == name)
                entries.push_back(&entry);
        return entries;
    }

    static void checkCounts(const sNode& node, const cDeltaClass& clazz)
    {
        // A rule applies to its class and every subclass, and is skipped when its class is not
        // registered.
        for (const sCountRule& rule : kCountRules)
        {
            const cDeltaClass ruled{cFxName<char>(rule.mClass)};
            if (!ruled.getExists() || !clazz.isA(ruled))
                continue;
            const std::vector<const sEntry*> leader = entriesOf(node, rule.mLeader);
            // A missing leader counts 0, so any follower given without it fails, while a missing
            // follower is never checked: TextureByName = [a b] with MagFilter = [x] reports 1
            // element against 2.
            const std::size_t count = leader.empty() ? 0 : elementCount(clazz, leader);
            for (const char* follower : rule.mFollowers)
            {
                // Marks the first unused follower slot.
                if (follower == nullptr)
                    break;
                const std::vector<const sEntry*> entries = entriesOf(node, follower);
                if (!entries.empty() && elementCount(clazz, entries) != count)
                    fail(entries.front()->mLine,
                         std::string(follower) + " has " + std::to_string(elementCount(clazz, entries)) +
                             " elements where " + rule.mLeader + " gives " + std::to_string(count));
            }
        }
    }

    void writeVector(const cFxName<char>& chunk, const cDeltaType& type, const sEntry& entry)
    {
        const cDeltaVectorType vector(type);
        const sDeltaVectorType* record = vector.getRecord();
        const int count = vector.getNumElements();
        // Only vectors of 4-byte float elements that have an element constructor can be built from
        // text; any other vector type fails.
        if (record == nullptr || record->mConstructFromElements == nullptr ||
            !vector.getElementType().getIsFloat() || vector.getElementType().getDeclaredSize() != 4)
            fail(entry.mLine, std::string("a ") + type.getName().getCStr() + " cannot be written");
        // The statement must be a value array with exactly the vector's element count: a 3-element
        // vector given [1 2] asks for [3 numbers].
        if (!entry.mIsArray || static_cast<int>(entry.mValues.size()) != count)
            fail(entry.mLine, entry.mProperty + " is a " + type.getName().getCStr() + ": give [" +
                                  std::to_string(count) + " numbers]");
        std::vector<float> elements;
        for (const std::string& text : entry.mValues)
            elements.push_back(static_cast<float>(parseNumber(text, entry.mLine)));
        alignas(16) unsigned char object[256] = {};
        // The check comes before construction, so an object larger than the 256-byte buffer is
        // never built.
        if (type.getWorkingSize() > static_cast<int>(sizeof object))
            fail(entry.mLine, std::string("a ") + type.getName().getCStr() + " is too large to write");
        record->mConstructFromElements(object, elements.data(), static_cast<unsigned int>(count));
        cDeltaVectorAccessor accessor(type, object);
        cFxName<char> name = chunk;
        mStream.writeVectorChunk(name, accessor);
    }

    void writeProperty(const sNode& node, const cDeltaClass& clazz, const std::string& name)
    {
        // Statements are written in the order their property first appears, not in the class's
        // order. The checks run in a fixed order: mixing values with objects, then references,
        // vectors, plain values and value arrays, embedded objects, and last owning pointers.
        const std::vector<const sEntry*> entries = entriesOf(node, name);
        const int line = entries.front()->mLine;
        const cDeltaProperty property = clazz.findProperty(cFxName<char>(name.c_str()));
        if (!property.getExists())
            fail(line, std::string(clazz.getName()) + " has no property " + name);
        const bool isArray = (property.getFlags() & kDeltaPropertyArray) != 0;
        const bool owning = (property.getFlags() & kDeltaPropertyOwning) != 0;
        const cDeltaType type = property.getType();
        const cFxName<char> chunk(name.c_str());
        const bool objects = entries.front()->mObject != nullptr;
        for (const sEntry* entry : entries)
            if ((entry->mObject != nullptr) != objects)
                fail(entry->mLine, name + " is given both as values and as objects");
        if (!objects)
        {
            const sEntry& entry = *entries.front();
            // A plain value for a non-owning pointer goes here too, and so does "@" on a
            // non-pointer; writeReference then reports either case.
            if (!entry.mReference.empty() || (type.getKind() == DELTA_KIND_POINTER && !owning))
            {
                writeReference(entries, type, owning, isArray, name);
                return;
            }
            if (type.getKind() == DELTA_KIND_VECTOR)
            {
                if (!isArray)
                {
                    // A single vector must be given in one statement.
                    if (entries.size() > 1)
                        fail(entries[1]->mLine, name + " is given twice");
                    writeVector(chunk, type, entry);
                    return;
                }
                // An array of vectors: each statement is one element.
                mStream.writeBeginParentChunk(chunk, 0, static_cast<int>(entries.size()));
                for (const sEntry* element : entries)
                    writeVector(chunk, type, *element);
                mStream.writeEndParentChunk(chunk);
                return;
            }
            if (entries.size() > 1)
                fail(entries[1]->mLine, name + " is given twice");
            // The statement's form must match the property: A = 5 fails for an array, and A = [5]
            // fails for a single value.
            if (entry.mIsArray != isArray)
                fail(line, isArray ? name + " is an array: give [values]" : name + " takes one value");
            if (!isArray)
            {
                mStream.writeValueChunk(chunk, makeValue(type, entry.mValues.front(), line));
                return;
            }
            // Each element becomes a child chunk named like the property; every element error
            // reports the statement's line.
            mStream.writeBeginParentChunk(chunk, 0, static_cast<int>(entry.mValues.size()));
            for (const std::string& text : entry.mValues)
                mStream.writeValueChunk(chunk, makeValue(type, text, line));
            mStream.writeEndParentChunk(chunk);
            return;
        }
        if (type.getKind() == DELTA_KIND_CLASS)
        {
            // Embedded objects, written as the children of their property.
            if (entries.size() > 1 && !isArray)
                fail(entries[1]->mLine, name + " holds one object");
            const cDeltaClass embedded = type.getClass();
            mStream.writeBeginParentChunk(chunk, 0, static_cast<int>(entries.size()));
            for (const sEntry* entry : entries)
            {
                const sNode& object = *entry->mObject;
                if (!object.mClass.empty() && findClass(object.mClass).getRecord() != embedded.getRecord())
                    fail(entry->mLine, name + " holds a " + embedded.getName());
                writeObject(object, embedded, embedded.getName());
            }
            mStream.writeEndParentChunk(chunk);
            return;
        }
        // From here on, only an owning pointer to a class is accepted.
        if (type.getKind() != DELTA_KIND_POINTER || type.getBaseType().getKind() != DELTA_KIND_CLASS)
            fail(line, name + " does not hold objects");
        if (!owning)
            fail(line, name + " refers to an object held elsewhere: give @label");
        if (!isArray && entries.size() > 1)
            fail(entries[1]->mLine, name + " holds one object");
        const cDeltaClass declared = type.getBaseType().getClass();
        mStream.writeBeginParentChunk(chunk, 0, static_cast<int>(entries.size()));
        for (const sEntry* entry : entries)
        {
            const sNode& object = *entry->mObject;
            // An object with no class name takes the declared class. Subclasses are allowed,
            // abstract classes are refused, and with a pseudonym the chunk is named as written: a
            // cHcMaterial block becomes an object of cHcAnimatedMaterial in a chunk named
            // cHcMaterial.
            const cDeltaClass actual = object.mClass.empty() ? declared : findClass(object.mClass);
            if (!actual.getExists())
                fail(entry->mLine, "no class is named " + object.mClass);
            if (!actual.isA(declared))
                fail(entry->mLine, std::string(actual.getName()) + " is not a " + declared.getName());
            if ((actual.getRecord()->mFlags & kDeltaClassAbstract) != 0)
                fail(entry->mLine, std::string(actual.getName()) + " is abstract: name the class of " + name);
            // A pseudonym is written as the description spells it.
            writeObject(object, actual,
                        object.mClass.empty() ? std::string(actual.getName()) : object.mClass);
        }
        mStream.writeEndParentChunk(chunk);
    }

    void writeReference(const std::vector<const sEntry*>& entries, const cDeltaType& type, bool owning,
                        bool isArray, const std::string& name)
    {
        const sEntry& entry = *entries.front();
        // Checks run in order, so the error names the first rule broken; only a single non-owning
        // pointer to a class, given as @label, gets through.
        if (type.getKind() != DELTA_KIND_POINTER || type.getBaseType().getKind() != DELTA_KIND_CLASS)
            fail(entry.mLine, name + " holds no reference: give a value");
        if (owning)
            fail(entry.mLine, name + " owns its objects: give them in place, not by label");
        if (isArray)
            fail(entry.mLine, name + " is an array of references, which the tool does not write");
        if (entries.size() > 1)
            fail(entries[1]->mLine, name + " is given twice");
        if (entry.mReference.empty())
            fail(entry.mLine, name + " refers to an object: give @label");
        const auto label = mLabels.find(entry.mReference);
        if (label == mLabels.end())
            fail(entry.mLine, "no object is labelled @" + entry.mReference);
        // The class check waits for checkReferences, because the target may come after the
        // reference in the description and is not yet in mClassOf.
        mReferences.push_back({entry.mReference, entry.mLine, type.getBaseType().getClass()});
        // Only the label's id is written, never the object.
        mStream.writeReferenceChunk(cFxName<char>(name.c_str()), label->second.mId);
    }

    // Format, Vertex, Strip and Triangles become the description's
    // properties and its two blocks.
    void writePrimitiveSet(const sNode& node, const cDeltaClass& clazz, const std::string& chunkName, int id)
    {
        sPrimitiveSetSource source;
        bool formatGiven = false;
        for (const sEntry& entry : node.mEntries)
        {
            const std::string& what = entry.mProperty;
            // Every statement must be a value array; objects, references and plain values fail.
            if (entry.mObject != nullptr || !entry.mReference.empty() || !entry.mIsArray)
                fail(entry.mLine, "a primitive set is given as Format, Vertex, Strip and Triangles = [...]");
            if (what == "Format")
            {
                if (formatGiven)
                    fail(entry.mLine, "Format is given twice");
                formatGiven = true;
                for (const std::string& field : entry.mValues)
                {
                    // A flag of 0 means the field name is unknown; the known flags are ORed into
                    // one format.
                    const uint32_t flag = vertexFieldFlag(field);
                    if (flag == 0)
                        fail(entry.mLine, "\"" + field + "\" is not a vertex field");
                    source.mFormat |= flag;
                }
            }
            else if (what == "Vertex")
            {
                tVertexValues values;
                for (const std::string& text : entry.mValues)
                    values.push_back(parseNumber(text, entry.mLine));
                // Each Vertex statement is one vertex, in order.
                source.mVertices.push_back(std::move(values));
            }
            else if (what == "Strip" || what == "Triangles")
            {
                sPrimitiveSetSource::sIndexList list;
                list.mIsStrip = what == "Strip";
                for (const std::string& text : entry.mValues)
                {
                    double index = 0;
                    // Indices must be whole numbers from 0 to 0xFFFFFFFF, so "-1" fails; hex and
                    // octal are accepted as in parseWhole.
                    if (!parseWhole(text, index, true) || index < 0 || index > 0xFFFFFFFF)
                        fail(entry.mLine, "\"" + text + "\" is not an index");
                    list.mIndices.push_back(static_cast<uint32_t>(index));
                }
                source.mLists.push_back(std::move(list));
            }
            else
                fail(entry.mLine,
                     "a primitive set is given as Format, Vertex, Strip and Triangles, not " + what);
        }
        if (!formatGiven)
            fail(node.mLine, "a primitive set needs a Format");
        sPrimitiveSetBlobs blobs;
        std::string error;
        // The builder's own message is reported at the primitive set's opening line.
        if (!buildPrimitiveSetBlobs(source, blobs, error))
            fail(node.mLine, error);

        // These helpers fail at the node's line when a property is missing. The numbers go through
        // makeValue, so they get the same range check as description values: a vertex blob too
        // large for DataSize's type fails there.
        const auto property = [&](const cDeltaClass& owner, const char* name)
        {
            const cDeltaProperty found = owner.findProperty(cFxName<char>(name));
            if (!found.getExists())
                fail(node.mLine, std::string(owner.getName()) + " has no property " + name);
            return found;
        };
        const auto value = [&](const cDeltaClass& owner, const char* name, uint64_t number)
        {
            mStream.writeValueChunk(cFxName<char>(name), makeValue(property(owner, name).getType(),
                                                                   std::to_string(number), node.mLine));
        };
        const auto values =
            [&](const cDeltaClass& owner, const char* name, const std::vector<int32_t>& numbers)
        {
            const cDeltaType type = property(owner, name).getType();
            const cFxName<char> chunk(name);
            mStream.writeBeginParentChunk(chunk, 0, static_cast<int>(numbers.size()));
            for (int32_t number : numbers)
                mStream.writeValueChunk(chunk, makeValue(type, std::to_string(number), node.mLine));
            mStream.writeEndParentChunk(chunk);
        };
        // The VertexArray chunk is written under its pointer's base class, so that class must be
        // known before writing starts.
        const cDeltaType arrayType = property(clazz, "VertexArray").getType();
        if (arrayType.getKind() != DELTA_KIND_POINTER ||
            arrayType.getBaseType().getKind() != DELTA_KIND_CLASS)
            fail(node.mLine, std::string(clazz.getName()) + "'s VertexArray holds no object");
        const cDeltaClass arrayClass = arrayType.getBaseType().getClass();

        // Each block follows the properties that size it.
        const cFxName<char> name(chunkName.c_str());
        // Child counts are fixed: 5 here (NumPrimitives, VertexArray, Indices, DataType, the
        // display list blob) and 4 in the vertex array (DataSize, ArrayOffset, ArraySize, the
        // vertex blob); adding a chunk means changing the count.
        mStream.writeBeginParentChunk(name, id, 5);
        value(clazz, "NumPrimitives", blobs.mNumPrimitives);
        mStream.writeBeginParentChunk(cFxName<char>("VertexArray"), 0, 1);
        // The vertex array's object chunk takes the name of its class.
        mStream.writeBeginParentChunk(cFxName<char>(arrayClass.getName()), 0, 4);
        value(arrayClass, "DataSize", blobs.mVertexData.size());
        values(arrayClass, "ArrayOffset", blobs.mArrayOffsets);
        values(arrayClass, "ArraySize", blobs.mArraySizes);
        mStream.writeBlobChunk(blobs.mVertexData.data(), static_cast<int>(blobs.mVertexData.size()));
        mStream.writeEndParentChunk(cFxName<char>(arrayClass.getName()));
        mStream.writeEndParentChunk(cFxName<char>("VertexArray"));
        value(clazz, "Indices", blobs.mIndices);
        value(clazz, "DataType", blobs.mFormat);
        mStream.writeBlobChunk(blobs.mDisplayList.data(), static_cast<int>(blobs.mDisplayList.size()));
        mStream.writeEndParentChunk(name);
    }

    cDeltaSerializationStream& mStream;
    // The map is ordered by label; each entry also holds its node so that checkReferences can look
    // up its class.
    std::map<std::string, sLabel> mLabels;
    // The keys are node addresses, so this map is valid only while the parsed tree lives.
    std::map<const sNode*, cDeltaClass> mClassOf;
    std::vector<sReference> mReferences;
};

} // namespace

bool writeObjectDescription(const std::string& description, const std::string& sourceName,
                            const char* rootClass, eObjectStream stream, std::vector<uint8_t>& bytes,
                            std::string& error)
{
    // Runs on every call, before any class is looked up.
    setupDrawMetaData();
    try
    {
        // Parsing comes before the root class check, so syntax errors are reported first.
        const std::unique_ptr<sNode> root = parse(description, rootClass);
        const cDeltaClass clazz{cFxName<char>(rootClass)};
        if (!clazz.getExists())
            fail(0, std::string("no class is named ") + rootClass);
        // Nothing reaches `bytes` unless the whole description is valid.
        cMemoryFile sink;
        std::unique_ptr<cDeltaSerializationStream> writer;
        if (stream == eObjectStream::Xml)
            writer = std::make_unique<cDeltaXmlSerializationStream>(sink);
        else
            writer = std::make_unique<cDeltaBinarySerializationStream>(sink);
        cWriter objects(*writer);
        // Every label needs its id before any reference to it is written.
        objects.collectLabels(*root);
        writer->beginWriting();
        objects.writeObject(*root, clazz, rootClass);
        writer->endWriting();
        // Runs after endWriting, but before bytes is assigned, so a bad reference still leaves
        // bytes unchanged.
        objects.checkReferences();
        bytes = sink.getBytes();
        return true;
    }
    catch (const sFailure& failure)
    {
        // Only sFailure is caught; any other exception leaves this function.
        error = sourceName + ":" + failure.mMessage;
        return false;
    }
}

int runDescriptionCommand(int argc, char** argv, const char* rootClass, const char* what)
{
    // argv[1] is the command name, which the usage line repeats; options start at argv[2]. The
    // function returns 2 for usage errors, 1 for read, description or write errors, and 0 on
    // success.
    const std::string command = argv[1];
    const auto usage = [&](const std::string& message)
    {
        std::fprintf(stderr, "asset_tool: %s\nusage: asset_tool %s DESCRIPTION -o OUT [--binary]\n",
                     OSHostQuoteControls(message).c_str(), OSHostQuoteControls(command).c_str());
        return 2;
    };
    std::string input, output;
    eObjectStream stream = eObjectStream::Xml;
    // --binary may appear anywhere; a later -o replaces an earlier one, a lone "-" is an unknown
    // option, and the first other argument is the description.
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

    // Read in binary so the bytes reach the parser unchanged; trim removes carriage returns.
    std::ifstream in(input, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "asset_tool: %s: cannot read\n", OSHostQuoteControls(input).c_str());
        return 1;
    }
    const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writeObjectDescription(description, input, rootClass, stream, bytes, error))
    {
        std::fprintf(stderr, "asset_tool: %s\n", OSHostQuoteControls(error).c_str());
        return 1;
    }
    // Beside the destination first, so a failed write leaves no partial file
    // under the final name.
    const std::string partial = output + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // close() runs first so that a failed flush also shows in out; on any failure the .part
        // file is removed and the destination is never renamed over.
        if (!out || std::rename(partial.c_str(), output.c_str()) != 0)
        {
            std::remove(partial.c_str());
            std::fprintf(stderr, "asset_tool: %s: cannot write\n", OSHostQuoteControls(output).c_str());
            return 1;
        }
    }
    // what is the caller's label for the kind of object written.
    std::printf("%s: %s, %zu bytes\n", output.c_str(), what, bytes.size());
    return 0;
}

} // namespace Asset
