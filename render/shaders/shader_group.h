// The root object of a shader group file and the group loader.
//
// A group holds shader sets; loading keeps, of each set, the first technique
// written for the platform "Wii", registers its shader under the set's
// lower-cased name, and throws the rest of the file's objects away.
#pragma once

#include "foundation/files/path.h"
#include "foundation/memory/temporary.h"
#include "foundation/text/name.h"
#include "render/shaders/shader_list.h"

class cFxFile;
class cHcMultiPlatformShaderSet;

class cHcShaderGroup : public cHcTemporary
{
public:
    static constexpr int kMaxShaders = 512;
    static constexpr int kMaxSemanticSets = 64;
    static constexpr int kMaxConstantSets = 64;

    cHcShaderGroup() = default;
    cHcShaderGroup(const cHcShaderGroup&) = delete;
    cHcShaderGroup& operator=(const cHcShaderGroup&) = delete;
    // Destroys the shader sets (the untyped elements are not the group's to
    // destroy: they are load-time temporaries of their own).
    ~cHcShaderGroup() override;

    // Opens the file (nothing happens when it does not open), reads its
    // object graph with the shader heap as the main heap, registers the
    // group's shaders and frees every load-time temporary.
    static void load(const cFxPath& path);
    // The same for a file already open (named `path` in messages), which it
    // closes: a damaged one is refused with a message and registers nothing.
    static void load(cFxFile& file, const cFxPath& path);

    // The registration steps of a load, for a group read or built in code:
    // of each set, the first technique of the first-listed "Wii" sets is
    // registered unless the name is taken; the other techniques and the
    // other platforms' sets are destroyed. Run with the shader heap as the
    // main heap; the group and its sets stay until the temporaries are freed.
    void registerShaders();

    bool insertShader(cHcMultiPlatformShaderSet* set);
    int getShaderCount() const { return mShaders.getCount(); }
    cHcMultiPlatformShaderSet* getShader(int index) const;

    // Fragments and pipelines are accepted and not kept.
    bool insertFragment(void*) { return true; }
    bool insertPipeline(void*) { return true; }
    int getFragmentCount() const { return 0; }
    int getPipelineCount() const { return 0; }
    void* getFragment(int) const { return nullptr; }
    void* getPipeline(int) const { return nullptr; }

    // Stored, not used.
    bool insertSemanticSet(void* set);
    bool insertConstantSet(void* set);
    int getSemanticSetCount() const { return mSemanticSets.getCount(); }
    int getConstantSetCount() const { return mConstantSets.getCount(); }
    void* getSemanticSet(int index) const;
    void* getConstantSet(int index) const;

    // The platform whose techniques load: "Wii", compared case-sensitively.
    static const cFxName<char>& getPlatform();

private:
    // The root of the file's object graph as a group; null (with a message
    // naming the file) when the root is of another class.
    static cHcShaderGroup* read(cFxFile& file, const cFxPath& path);
    // False, with a message naming the file, before initRegistry.
    static bool isRegistryReady(const cFxPath& path);
    // The load after the file opened, with the shader heap as the main heap.
    static void readAndRegister(cFxFile& file, const cFxPath& path);

    tHcShaderList<cHcMultiPlatformShaderSet*, kMaxShaders> mShaders;
    tHcShaderList<void*, kMaxSemanticSets> mSemanticSets;
    tHcShaderList<void*, kMaxConstantSets> mConstantSets;
};
