#pragma once

// The bookkeeping of one asset load (a texture group's, a shader group's or a
// model's) on the loading thread. While a scope is open on a thread, every
// texture, texture data and group made on that thread is recorded, and a
// fatal stop raised there (a damaged file met by the object-stream loader, a
// capacity the file exceeds) is thrown as sHcLoadRefusal, which unwinds the
// load instead of ending the program. The loader then destroys what the file
// had built and refuses it, so nothing of a damaged file stays behind.
//
// Stops raised on other threads, or outside a scope, are left to whatever
// handled them before.

#include <vector>

#include "foundation/text/string.h"

class cHcTexture;
class cHcTextureData;
class cHcTextureGroup;

// The one exception of the engine (the error convention of README.md): what
// a fatal stop becomes inside a load scope, with the stop's message. It is
// thrown on the loading thread and caught by the loader that opened the
// scope, which refuses the file with a message naming it; it never leaves a
// loader. Every asset kind's loader refuses a damaged file through it.
struct sHcLoadRefusal
{
    cFxString<char> mMessage;
};

class cHcTextureLoadScope
{
public:
    // Opens the thread's scope; scopes do not nest.
    cHcTextureLoadScope();
    // Closes the scope; objects still recorded are not touched.
    ~cHcTextureLoadScope();
    cHcTextureLoadScope(const cHcTextureLoadScope&) = delete;
    cHcTextureLoadScope& operator=(const cHcTextureLoadScope&) = delete;

    // Deletes every recorded object that still exists: groups first (which
    // end their textures), then textures (which end their data), then data.
    void destroyAll();

    // Called by the constructors and destructors of the recorded classes.
    static void noteCreated(cHcTexture* texture);
    static void noteCreated(cHcTextureData* data);
    static void noteCreated(cHcTextureGroup* group);
    static void noteDestroyed(const cHcTexture* texture);
    static void noteDestroyed(const cHcTextureData* data);
    static void noteDestroyed(const cHcTextureGroup* group);

private:
    std::vector<cHcTexture*> mTextures;
    std::vector<cHcTextureData*> mData;
    std::vector<cHcTextureGroup*> mGroups;
};
