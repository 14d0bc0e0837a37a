#include "render/textures/texture_load_scope.h"

#include <algorithm>

#include "foundation/debug/debug_stream.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "render/textures/texture_group.h"

namespace
{

thread_local cHcTextureLoadScope* tScope = nullptr;

tFxAssertHandlerFunction gPreviousHandler = nullptr;
tFxExAssertHandlerFunction gPreviousExHandler = nullptr;

int refuseInScope(const char* condition)
{
    if (tScope != nullptr)
        throw sHcLoadRefusal{cFxString<char>(condition)};
    return gPreviousHandler != nullptr ? gPreviousHandler(condition) : 0;
}

int refuseInScopeWithMessage(const char* condition, const char* message)
{
    if (tScope != nullptr)
        throw sHcLoadRefusal{cFxString<char>(message != nullptr ? message : condition)};
    if (gPreviousExHandler != nullptr)
        return gPreviousExHandler(condition, message);
    return gPreviousHandler != nullptr ? gPreviousHandler(condition) : 0;
}

// Installed by the first scope, and again should someone have replaced the
// hooks since; whatever was installed before is called for stops outside a
// scope. Scopes open one at a time in thread-safe mode (under the main-heap
// switch), so the hooks are not written by two threads at once.
void installHandlers()
{
    if (gAssertHandlerFunction != &refuseInScope)
    {
        gPreviousHandler = gAssertHandlerFunction;
        gAssertHandlerFunction = &refuseInScope;
    }
    if (gExAssertHandlerFunction != &refuseInScopeWithMessage)
    {
        gPreviousExHandler = gExAssertHandlerFunction;
        gExAssertHandlerFunction = &refuseInScopeWithMessage;
    }
}

template <class T> void forget(std::vector<T*>& list, const T* object)
{
    const auto found = std::find(list.begin(), list.end(), object);
    if (found != list.end())
        list.erase(found);
}

} // namespace

cHcTextureLoadScope::cHcTextureLoadScope()
{
    installHandlers();
    tScope = this;
}

cHcTextureLoadScope::~cHcTextureLoadScope()
{
    tScope = nullptr;
}

void cHcTextureLoadScope::destroyAll()
{
    // Each destructor takes its object off these lists.
    while (!mGroups.empty())
        delete mGroups.back();
    while (!mTextures.empty())
        delete mTextures.back();
    while (!mData.empty())
        delete mData.back();
}

void cHcTextureLoadScope::noteCreated(cHcTexture* texture)
{
    if (tScope != nullptr)
        tScope->mTextures.push_back(texture);
}

void cHcTextureLoadScope::noteCreated(cHcTextureData* data)
{
    if (tScope != nullptr)
        tScope->mData.push_back(data);
}

void cHcTextureLoadScope::noteCreated(cHcTextureGroup* group)
{
    if (tScope != nullptr)
        tScope->mGroups.push_back(group);
}

void cHcTextureLoadScope::noteDestroyed(const cHcTexture* texture)
{
    if (tScope != nullptr)
        forget(tScope->mTextures, texture);
}

void cHcTextureLoadScope::noteDestroyed(const cHcTextureData* data)
{
    if (tScope != nullptr)
        forget(tScope->mData, data);
}

void cHcTextureLoadScope::noteDestroyed(const cHcTextureGroup* group)
{
    if (tScope != nullptr)
        forget(tScope->mGroups, group);
}
