// The shadow blob renderer: flat blob models under the shadow-casting models
// of a list, drawn as one collection. Stand-in until it lands: its class tag
// only, which the collections' shared instance buffer counts.
#pragma once

namespace Entity
{

class cShadowBlobRenderer
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;
};

} // namespace Entity
