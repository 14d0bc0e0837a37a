#pragma once

// A logical path: "@" + mount name + ":" + a path below the mount's root, for
// example "@app:Scripts/Effects/quembraParticles.lua". The text is kept in a
// normalised form: forward slashes, "." and ".." segments folded, ".."
// segments that climb above the mount's root kept at the front.

#include "foundation/text/string.h"

class cFxPhysicalFileSystem;

class cFxPath
{
public:
    // Invalid, with an empty text.
    cFxPath();
    cFxPath(const cFxPath& other);
    // Parse and normalise the text; see setPath in the source.
    cFxPath(const cFxString<char>& text);
    cFxPath(const char* text);
    ~cFxPath() = default;

    cFxPath& operator=(const cFxPath& other);
    cFxPath& operator=(const cFxString<char>& text);

    bool isValid() const { return mValid; }
    // The normalised text when valid; the text last given when invalid.
    cFxString<char> asString() const { return mText; }

    // `rest` appended below this path. An invalid path returns a copy of itself.
    cFxPath operator+(const cFxString<char>& rest) const;
    // Both valid and the same text, case included.
    bool operator==(const cFxPath& other) const;

    // The mount name; empty for an invalid path.
    cFxString<char> getLogicalFileSystem() const;
    // The text after the last "/" (after the last backslash when there is no
    // "/", after the first ":" when there is neither); empty when invalid.
    cFxString<char> getName() const;
    // getName without its extension (the last "." of the name and what follows).
    cFxString<char> getBase() const;
    // The text after the first ":"; empty when invalid.
    cFxString<char> getWithoutFileSystem() const;

    // The device and physical path this path stands for, through its mount.
    // False with error 0xE0030006 when the path is invalid or names no mapped
    // mount.
    bool makePhysical(cFxPhysicalFileSystem*& device, cFxString<char>& physicalPath) const;

private:
    void setPath(const cFxString<char>& text);

    bool mValid;
    cFxString<char> mText;
};
