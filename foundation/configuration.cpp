/*
 * Keeps the named parameters in one table on the main heap, owned by the single static instance.
 * allocateParameters sizes the table and blanks its entries, and setParameter fills them by index.
 * Both getParameter overloads take the first container-0 entry of a name and convert its value
 * text. shutdown destroys the entries and frees the block; the destructor and every new allocation
 * call it.
 */
#include "foundation/configuration.h"

#include <new>
#include <string>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"

// The table's size in the main heap's accounting: three words per entry.
static_assert(sizeof(cHcConfiguration::cParameter) == 12);

// constinit makes the empty table exist before any dynamic initialiser runs.
constinit cHcConfiguration cHcConfiguration::mSingleInstance;

namespace
{

// Copies exactly length() characters of the interned text.
std::u16string text(const cFxBaseString<char16_t>& s)
{
    return std::u16string(s.getCStr(), std::size_t(s.length()));
}

// Digits give 0 to 9 and letters 10 to 35; 99 exceeds every base, so it stops parsing.
int digitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    return 99;
}

// Each leading '-' negates what follows, so "--5" is 5.
int parseInteger(const std::u16string& value)
{
    std::size_t at = 0;
    while (at < value.size() && value[at] == u'-')
        ++at;
    const bool negative = at % 2 != 0;
    const std::size_t left = value.size() - at;
    unsigned base = 10;
    // Chooses the base: "0x1F" is 31, "0b101" is 5, "017" is 15 in octal, and "0" alone is 0. An
    // empty value gives 0.
    if (left > 1 && value[at] == u'0' && (value[at + 1] == u'x' || value[at + 1] == u'X'))
    {
        base = 16;
        at += 2;
    }
    else if (left > 1 && value[at] == u'0' && (value[at + 1] == u'b' || value[at + 1] == u'B'))
    {
        base = 2;
        at += 2;
    }
    else if (left > 0 && value[at] == u'0')
    {
        base = 8;
        at += 1;
    }
    // Unsigned arithmetic: an overlong value wraps instead of overflowing.
    unsigned result = 0;
    // Stops at the first digit not valid in the base, so "12a" gives 12 and "-0x1F" gives -31.
    for (; at < value.size() && unsigned(digitValue(value[at])) < base; ++at)
        result = result * base + unsigned(digitValue(value[at]));
    // Negation in unsigned arithmetic yields the two's-complement negative value.
    return int(negative ? 0u - result : result);
}

} // namespace

cHcConfiguration::~cHcConfiguration()
{
    shutdown();
}

void cHcConfiguration::allocateParameters(unsigned int count, unsigned int containerCount)
{
    cHcConfiguration& c = mSingleInstance;
    // Releases any earlier table before sizing the new one.
    c.shutdown();
    c.mParameterCount = count;
    c.mContainerCount = containerCount;
    // A zero count leaves the table pointer null.
    if (count == 0)
        return;
    void* block = gHcMainMemory->alloc(int(count * sizeof(cParameter)));
    // On a failed allocation the count drops to 0, so find sees no entries; the container count is
    // kept.
    if (!block)
    {
        c.mParameterCount = 0;
        return;
    }
    c.mParameters = static_cast<cParameter*>(block);
    // The heap returns raw memory, so each entry is built in place.
    for (unsigned int i = 0; i < count; ++i)
        new (&c.mParameters[i]) cParameter{0, cFxName<char16_t>(), cFxName<char16_t>()};
}

void cHcConfiguration::setParameter(unsigned int index, unsigned int container, cFxName<char16_t> name,
                                    cFxName<char16_t> value)
{
    cHcConfiguration& c = mSingleInstance;
    FxAssert(index < c.mParameterCount);
    cParameter& entry = c.mParameters[index];
    entry.mContainer = container;
    entry.mName = name;
    entry.mValue = value;
}

const cHcConfiguration::cParameter* cHcConfiguration::find(const cFxName<char16_t>& name) const
{
    for (unsigned int i = 0; i < mParameterCount; ++i)
        if (mParameters[i].mContainer == 0 && mParameters[i].mName == name)
            return &mParameters[i];
    return nullptr;
}

bool cHcConfiguration::getParameter(cFxName<char16_t> name, bool& out)
{
    const cParameter* entry = mSingleInstance.find(name);
    if (!entry)
        return false;
    std::u16string value = text(entry->mValue);
    for (char16_t& ch : value)
        if (ch >= u'A' && ch <= u'Z')
            ch = char16_t(ch - u'A' + u'a');
    // Lower-casing first lets "TRUE" and "False" match.
    if (value == u"true" || value == u"1")
        out = true;
    else if (value == u"false" || value == u"0")
        out = false;
    else
        return false;
    return true;
}

bool cHcConfiguration::getParameter(cFxName<char16_t> name, int& out)
{
    const cParameter* entry = mSingleInstance.find(name);
    if (!entry)
        return false;
    // Succeeds even when the value has no digits, giving 0.
    out = parseInteger(text(entry->mValue));
    return true;
}

void cHcConfiguration::shutdown()
{
    if (!mParameters)
        return;
    // Entries are destroyed before the block is freed with the same size it was allocated with.
    for (unsigned int i = 0; i < mParameterCount; ++i)
        mParameters[i].~cParameter();
    gHcMainMemory->free(mParameters, int(mParameterCount * sizeof(cParameter)));
    mParameters = nullptr;
    mParameterCount = 0;
    mContainerCount = 0;
}
