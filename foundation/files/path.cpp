/*
 * Parses text into a normalised logical path and answers questions about its parts. setPath turns
 * backslashes into slashes, then setLogicalPath checks the "@mount:" head and foldRemainingPath
 * folds the rest. A path that fails is marked invalid, keeps its text and sets the no-file-system
 * error. The accessors cut the normalised text at its first ":" or last "/". makePhysical resolves
 * the mount to a device and a physical path, trying the mount's fallback when the device has no
 * such file.
 */
#include "foundation/files/path.h"

#include <string>
#include <string_view>
#include <vector>

#include "foundation/debug/error.h"
#include "foundation/files/logical_file_system.h"
#include "foundation/files/physical_file_system.h"

namespace
{

// A private copy of a string's characters: getCStr() is valid only until the
// next allocation in the compacting heap.
std::string copyText(const cFxBaseString<char>& s)
{
    return std::string(s.getCStr(), std::size_t(s.length()));
}

cFxString<char> makeString(std::string_view text)
{
    return cFxString<char>(text.data(), int(text.size()));
}

// Folds the part after the mount's ":" (see the header's normal form). False
// when a segment before the last is empty or contains ":".
bool foldRemainingPath(std::string_view rest, std::string& folded)
{
    std::vector<std::string_view> segments;
    for (std::size_t start = 0;;)
    {
        std::size_t slash = rest.find('/', start);
        segments.push_back(
            rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    // Only the last segment may be empty, so "a/" is accepted and folds to "a", while "/a" or
    // "a//b" is refused.
    for (std::size_t i = 0; i + 1 < segments.size(); ++i)
        if (segments[i].empty() || segments[i].find(':') != std::string_view::npos)
            return false;

    // From the last segment back to the first: each ".." cancels the nearest
    // ordinary segment before it; the ones left climb above the root.
    std::vector<std::string_view> kept;
    int up = 0;
    // For "a/./b/../../../c", read from the back: c is kept, the three ".." raise up to 3, and b
    // and a each cancel one, leaving "../c".
    for (std::size_t i = segments.size(); i-- > 0;)
    {
        std::string_view segment = segments[i];
        if (segment == "." || segment.empty())
            continue;
        if (segment == "..")
            ++up;
        else if (up > 0)
            --up;
        else
            kept.push_back(segment);
    }
    folded.clear();
    for (int i = 0; i < up; ++i)
        folded += i ? "/.." : "..";
    if (up > 0 && !kept.empty())
        folded += '/';
    for (std::size_t i = kept.size(); i-- > 0;)
    {
        folded += kept[i];
        if (i)
            folded += '/';
    }
    return true;
}

// "@" + mount + ":" + folded rest, or false.
bool setLogicalPath(std::string_view text, std::string& normalised)
{
    std::size_t colon = text.find(':', 1);
    // Needs "@", a ":" and a mount name of at least two characters between them: "@os:x" has its
    // colon at 3 and passes.
    if (text.empty() || text[0] != '@' || colon == std::string_view::npos || colon <= 2)
        return false;
    std::string_view name = text.substr(1, colon - 1);
    if (name.find('/') != std::string_view::npos)
        return false;
    std::string folded;
    if (!foldRemainingPath(text.substr(colon + 1), folded))
        return false;
    normalised.reserve(name.size() + folded.size() + 2);
    normalised.push_back('@');
    normalised.append(name);
    normalised.push_back(':');
    normalised.append(folded);
    return true;
}

} // namespace

cFxPath::cFxPath() : mValid(false) {}

cFxPath::cFxPath(const cFxPath& other) : mValid(other.mValid), mText(other.mText) {}

cFxPath::cFxPath(const cFxString<char>& text) : mValid(false)
{
    setPath(text);
}

cFxPath::cFxPath(const char* text) : mValid(false)
{
    setPath(cFxString<char>(text));
}

cFxPath& cFxPath::operator=(const cFxPath& other)
{
    mValid = other.mValid;
    mText = other.mText;
    return *this;
}

cFxPath& cFxPath::operator=(const cFxString<char>& text)
{
    setPath(text);
    return *this;
}

void cFxPath::setPath(const cFxString<char>& given)
{
    std::string text = copyText(given);
    if (text.empty() || text[0] != '@')
    {
        mValid = false;
        cFxError::setError(kFxErrorFileNoFileSystem);
        return;
    }
    // Backslashes become "/", except the two that open a network name after
    // "@os:".
    std::size_t from = 0;
    if (text.compare(0, 4, "@os:") == 0 && text.size() > 5 && text[4] == '\\' && text[5] == '\\')
        from = 6;
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == '\\')
            text[i] = '/';

    std::string normalised;
    mValid = setLogicalPath(text, normalised);
    if (!mValid)
        cFxError::setError(kFxErrorFileNoFileSystem);
    // An invalid path keeps its text with the backslashes already turned to slashes, and asString
    // returns that text.
    mText = makeString(mValid ? normalised : text);
}

cFxPath cFxPath::operator+(const cFxString<char>& rest) const
{
    if (!mValid)
        return *this;
    std::string text = copyText(mText);
    std::string tail = copyText(rest);
    // No "/" is added right after the mount's ":", and one leading "/" of the tail is dropped. So
    // "@app:" + "x" gives "@app:x", and "@app:a" + "/x" gives "@app:a/x". The result is parsed
    // again, so ".." in the tail is folded.
    if (text.empty() || text.back() != ':')
        text += '/';
    text.append(tail, !tail.empty() && tail[0] == '/' ? 1 : 0);
    return cFxPath(makeString(text));
}

bool cFxPath::operator==(const cFxPath& other) const
{
    return mValid && other.mValid && mText == other.mText;
}

cFxString<char> cFxPath::getLogicalFileSystem() const
{
    if (!mValid)
        return cFxString<char>();
    std::string text = copyText(mText);
    // A valid text always has a ":" after the mount name, so "@app:x" gives "app".
    return makeString(std::string_view(text).substr(1, text.find(':') - 1));
}

cFxString<char> cFxPath::getName() const
{
    if (!mValid)
        return cFxString<char>();
    std::string text = copyText(mText);
    // "@app:a/b.txt" gives "b.txt"; "@app:b.txt" has no "/" and gives the text after the ":".
    std::size_t start = text.rfind('/');
    if (start == std::string::npos)
        start = text.rfind('\\');
    if (start == std::string::npos)
        start = text.find(':');
    return makeString(std::string_view(text).substr(start + 1));
}

cFxString<char> cFxPath::getBase() const
{
    if (!mValid)
        return cFxString<char>();
    std::string name = copyText(getName());
    // With no "." in the name, rfind gives npos and the whole name is kept: "b.txt" gives "b", and
    // "readme" stays "readme".
    return makeString(std::string_view(name).substr(0, name.rfind('.')));
}

cFxString<char> cFxPath::getWithoutFileSystem() const
{
    if (!mValid)
        return cFxString<char>();
    std::string text = copyText(mText);
    return makeString(std::string_view(text).substr(text.find(':') + 1));
}

bool cFxPath::makePhysical(cFxPhysicalFileSystem*& device, cFxString<char>& physicalPath) const
{
    if (!mValid)
    {
        cFxError::setError(kFxErrorFileNoFileSystem);
        return false;
    }
    cFxLogicalFileSystem* mount = cFxLogicalFileSystem::find(cFxName<char>(getLogicalFileSystem()));
    // An unknown mount name, or one not mapped to a device, fails with the same error as an
    // invalid path.
    if (!mount || !mount->isMapped())
    {
        cFxError::setError(kFxErrorFileNoFileSystem);
        return false;
    }
    device = mount->getPhysicalFileSystem();
    cFxString<char> rest = getWithoutFileSystem();
    // The mount's root path is joined with the part after the ":", and the device decorates the
    // joined path.
    physicalPath = device->decoratePath(mount->getRootPath() + rest);

    cFxLogicalFileSystem* fallback = mount->getFallbackFileSystem();
    if (fallback)
    {
        cFxFile::sAttrs attrs;
        // Only when the device has no attributes for the path and the fallback mount is mapped is
        // the same rest resolved again through the fallback. Otherwise the first device and path
        // stand.
        if (!device->getAttrs(physicalPath, attrs) && fallback->isMapped())
            return cFxPath(cFxString<char>("@") + fallback->getName() + ":" + rest)
                .makePhysical(device, physicalPath);
    }
    return true;
}
