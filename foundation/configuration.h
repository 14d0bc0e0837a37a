#pragma once

// The engine's named parameters: 16-bit name/value pairs that main sets at
// start-up and the renderer and debug menu read. Names and values are
// interned, so a name matches when it is the same interned name. Only
// container 0 is searched. Not locked: filled and read during start-up.

#include "foundation/text/name.h"

class cHcConfiguration
{
public:
    class cParameter
    {
    public:
        unsigned int mContainer;
        cFxName<char16_t> mName;
        cFxName<char16_t> mValue;
    };

    constexpr cHcConfiguration() : mParameterCount(0), mContainerCount(0), mParameters(nullptr) {}
    ~cHcConfiguration();
    cHcConfiguration(const cHcConfiguration&) = delete;
    cHcConfiguration& operator=(const cHcConfiguration&) = delete;

    // A table of `count` entries from the main heap, each in container 0 with
    // no name and no value; an earlier table is released first.
    static void allocateParameters(unsigned int count, unsigned int containerCount);
    // Fills entry `index`, which must be below the count.
    static void setParameter(unsigned int index, unsigned int container, cFxName<char16_t> name,
                             cFxName<char16_t> value);
    // The value of the first entry of that name converted to a bool ("true",
    // "1", "false", "0", any case). False when there is none or the value is no
    // bool; `out` is written only on success.
    static bool getParameter(cFxName<char16_t> name, bool& out);
    // The value of the first entry of that name parsed as an integer (0x, 0b
    // and 0 prefixes choose the base, a leading "-" negates, parsing stops at
    // the first character that is no digit). False only when there is none.
    static bool getParameter(cFxName<char16_t> name, int& out);

    // Returns the table to the main heap and clears the fields.
    void shutdown();

    static cHcConfiguration mSingleInstance;

    unsigned int mParameterCount;
    unsigned int mContainerCount;
    cParameter* mParameters;

private:
    const cParameter* find(const cFxName<char16_t>& name) const;
};
