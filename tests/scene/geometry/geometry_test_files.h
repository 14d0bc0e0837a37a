/*
 * Builds model files for the geometry load tests and a fixture to load them in. sModel describes a
 * small model, and cModelWriter turns it into nested parent, value and vector chunks on any
 * serialization stream. modelXml and modelBinary run that writer over the XML or binary stream
 * into a memory file and return its bytes. cCountingHeap counts non-null frees, and testHeap hands
 * out one such heap per name for the rest of the program. GeometryTest points gHcDynamicMemory at
 * a counting heap for each test, loads under a main heap scoped to mHeap, and on teardown deletes
 * every registered geometry under its own creation heap before restoring the saved dynamic heap.
 */
#pragma once

// Model files built in the tests: a description of a small model, the chunk
// sequence its file holds (written through either object stream), heaps that count what is freed into them,
// and a fixture that gives loads a disc and a main heap of their own.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths/matrix4x4.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/temporary.h"
#include "foundation/text/name.h"
#include "reflection/streams/binary_stream.h"
#include "reflection/streams/xml_stream.h"
#include "reflection/types/metadata_registry.h"
#include "reflection/types/metadata_setup.h"
#include "reflection/values/variant.h"
#include "render/textures/main_heap.h"
#include "scene/geometry/geometry.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/reflection/memory_file.h"

namespace geometry_files
{

// Starts from identity and sets only the translation part to (x, y, z, 1), so translation(0, 5, 0)
// moves along y alone.
inline cFxMatrix4x4 translation(float x, float y, float z)
{
    cFxMatrix4x4 m;
    m.setIdentity();
    m.setTranslation(cFxVector4(x, y, z, 1.0f));
    return m;
}

// Compares all 16 elements with exact equality and no tolerance, so a matrix holding NaN never
// equals anything, itself included.
inline bool sameMatrix(const cFxMatrix4x4& a, const cFxMatrix4x4& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i])
            return false;
    return true;
}

// By default this is one visible object named "door" that is bound to transform 0.
struct sNamedObject
{
    std::string mName = "door";
    bool mVisible = true;
    std::vector<int> mTransformIDs = {0};
};

// One model file; each list's count is the number of its elements.
struct sModel
{
    // The transforms, dependencies and names are written as separate lists, so a test that wants a
    // consistent model keeps their counts equal at the same index.
    std::vector<cFxMatrix4x4> mTransforms = {translation(1, 2, 3), translation(0, 5, 0)};
    std::vector<int> mDependencies = {-1, 0};
    std::vector<std::string> mNames = {"Hips", "Spine"};
    std::vector<std::vector<float>> mLODControllers = {{10.0f, 40.0f}};
    bool mRoot = true;
    // Only read when mRoot is set; it gives the number of children the root node is written with.
    int mRootChildren = 2;
    // When set, the root's first child is a same-state geometry node drawing
    // with this transform, and its second a skinned node blending these.
    int mSameStateTransform = -1;
    // Only written when the root has at least two children, because the skinned node only ever
    // takes child index 1.
    std::vector<int> mSkinnedTransforms;
    bool mIgnoreCullCheck = false;
    std::vector<sNamedObject> mNamedObjects = {sNamedObject()};
    int mOcclusionRegions = 0;
    bool mVertexData = false;
    cFxVector4 mMin{-1.0f, -2.0f, -3.0f, 1.0f};
    cFxVector4 mMax{1.0f, 2.0f, 3.0f, 1.0f};
};

// Builds a variant of the named type from text. The text is widened char by char into UTF-16
// without any UTF-8 decoding.
inline cDeltaVariant value(const char* type, const std::string& text)
{
    cDeltaVariant v{cDeltaType(cFxName<char>(type))};
    const std::u16string wide(text.begin(), text.end());
    v.assignString(cFxString<char16_t>(wide.c_str()));
    return v;
}

class cModelWriter
{
public:
    // Holds the stream by reference, so the stream must outlive the writer.
    explicit cModelWriter(cDeltaSerializationStream& stream) : s(stream) {}

    // Callers pass the exact number of chunks they then write before the matching end; the counts
    // in node and model are worked out by hand to match.
    void begin(const char* name, int children) { s.writeBeginParentChunk(cFxName<char>(name), 0, children); }
    void end(const char* name) { s.writeEndParentChunk(cFxName<char>(name)); }
    void put(const char* name, const char* type, const std::string& text)
    {
        s.writeValueChunk(cFxName<char>(name), value(type, text));
    }
    // Takes a non-const reference because the accessor is built from a pointer to v. This is why
    // model copies the extents and iterates the transforms by value.
    template <class tVector> void vector(const char* name, const char* type, tVector& v)
    {
        cDeltaVectorAccessor accessor(cDeltaType(cFxName<char>(type)), &v);
        cFxName<char> chunk(name);
        s.writeVectorChunk(chunk, accessor);
    }

    // Writes one scene graph node, with a single "Child" chunk holding all of its children. With
    // the defaults (two root children, no same-state or skinned transform), this produces two
    // empty nodes, each written through node(0, m).
    void node(int children, const sModel& m)
    {
        begin("cHcSceneGraphNode", children > 0 ? 1 : 0);
        if (children > 0)
        {
            begin("Child", children);
            for (int i = 0; i < children; ++i)
            {
                // The special children only appear directly under the root, since the recursive
                // node(0, m) call writes no children at all.
                if (i == 0 && m.mSameStateTransform >= 0)
                {
                    begin("cHcGeometryNodeSameState", 1);
                    put("PrimaryTransformID", "sInt32", std::to_string(m.mSameStateTransform));
                    end("cHcGeometryNodeSameState");
                }
                else if (i == 1 && !m.mSkinnedTransforms.empty())
                {
                    begin("cHcGeometryNodeSameStateSkinned", 1);
                    // The skinned node's transform list is a parent chunk of unnamed sInt32 value
                    // chunks, one per id.
                    begin("TransformID", static_cast<int>(m.mSkinnedTransforms.size()));
                    for (int id : m.mSkinnedTransforms)
                        put("", "sInt32", std::to_string(id));
                    end("TransformID");
                    end("cHcGeometryNodeSameStateSkinned");
                }
                else
                    node(0, m);
            }
            end("Child");
        }
        end("cHcSceneGraphNode");
    }

    void model(const sModel& m)
    {
        // The fixed 10 are the ten chunks that are always written below. Root and VertexData each
        // add one, so the defaults give 11. Adding or removing a chunk here means changing this
        // count as well.
        begin("cHcGeometry", 10 + (m.mRoot ? 1 : 0) + (m.mVertexData ? 1 : 0));
        begin("LODController", static_cast<int>(m.mLODControllers.size()));
        for (const std::vector<float>& levels : m.mLODControllers)
        {
            begin("cHcGeometryLODController", 1);
            begin("LOD", static_cast<int>(levels.size()));
            for (float d : levels)
                put("", "sFloat32", std::to_string(d));
            end("LOD");
            end("cHcGeometryLODController");
        }
        end("LODController");

        begin("SourceLToPTransform", static_cast<int>(m.mTransforms.size()));
        for (cFxMatrix4x4 t : m.mTransforms)
            vector("", "cFxMatrix4x4", t);
        end("SourceLToPTransform");
        begin("TransformDependency", static_cast<int>(m.mDependencies.size()));
        for (int d : m.mDependencies)
            put("", "sInt32", std::to_string(d));
        end("TransformDependency");
        begin("TransformName", static_cast<int>(m.mNames.size()));
        for (const std::string& name : m.mNames)
            put("", "cDeltaString", name);
        end("TransformName");

        if (m.mRoot)
        {
            begin("Root", 1);
            node(m.mRootChildren, m);
            end("Root");
        }
        // Always written as true; sModel has no field for it.
        put("RequiresScaledTransforms", "bool", "1");
        cFxVector4 min = m.mMin;
        cFxVector4 max = m.mMax;
        vector("RootMinExtents", "cFxVector4", min);
        vector("RootMaxExtents", "cFxVector4", max);
        if (m.mVertexData)
        {
            begin("VertexData", 1);
            begin("cHcGeometryVertexData", 0);
            end("cHcGeometryVertexData");
            end("VertexData");
        }

        begin("NamedObject", static_cast<int>(m.mNamedObjects.size()));
        for (const sNamedObject& object : m.mNamedObjects)
        {
            // The 4 children are Name, Visible, SphereRadius and TransformID. The radius is the
            // same "2.5" for every object.
            begin("cHcNamedGeometryObject", 4);
            put("Name", "cDeltaString", object.mName);
            put("Visible", "bool", object.mVisible ? "1" : "0");
            put("SphereRadius", "sFloat32", "2.5");
            begin("TransformID", static_cast<int>(object.mTransformIDs.size()));
            for (int id : object.mTransformIDs)
                put("", "sInt32", std::to_string(id));
            end("TransformID");
            end("cHcNamedGeometryObject");
        }
        end("NamedObject");

        // Only minimum corners are written, the i-th at (i, 0, 0, 1). With zero regions, an empty
        // parent chunk is still written.
        begin("OcclusionRegionMin", m.mOcclusionRegions);
        for (int i = 0; i < m.mOcclusionRegions; ++i)
        {
            cFxVector4 corner(float(i), 0.0f, 0.0f, 1.0f);
            vector("", "cFxVector4", corner);
        }
        end("OcclusionRegionMin");
        put("IgnoreCullCheck", "bool", m.mIgnoreCullCheck ? "1" : "0");
        end("cHcGeometry");
    }

private:
    cDeltaSerializationStream& s;
};

// The whole file in the XML object stream.
inline std::vector<unsigned char> modelXml(const sModel& m)
{
    // Runs before any chunk is written, since the variants and accessors are built from type
    // names.
    setupDrawMetaData();
    cMemoryFile file;
    cDeltaXmlSerializationStream s(file);
    s.beginWriting();
    cModelWriter(s).model(m);
    s.endWriting();
    // The XML stream is still alive here, but endWriting has already been called.
    return file.getBytes();
}

// The same chunks in the binary object stream ("SERZ").
inline std::vector<unsigned char> modelBinary(const sModel& m)
{
    setupDrawMetaData();
    cMemoryFile file;
    {
        cDeltaBinarySerializationStream s(file);
        s.beginWriting();
        cModelWriter(s).model(m);
        s.endWriting();
    }
    return file.getBytes();
}

// A pass-through heap that counts the blocks freed into it.
class cCountingHeap : public cFxMemoryHeapPassThru
{
public:
    explicit cCountingHeap(const char* name) { init(name, 1 << 28); }
    // Null pointers are forwarded but not counted. free and freeAligned both add to the same
    // counter.
    void free(void* p, int size) override
    {
        if (p != nullptr)
            ++mFrees;
        cFxMemoryHeapPassThru::free(p, size);
    }
    void freeAligned(void* p, int size) override
    {
        if (p != nullptr)
            ++mFrees;
        cFxMemoryHeapPassThru::freeAligned(p, size);
    }
    // Running total over the heap's whole life; nothing in this file resets it.
    int mFrees = 0;
};

// Heaps that live for the whole program: the temporary records' tracking
// list keeps the dynamic heap it first saw.
inline cCountingHeap& testHeap(const char* name)
{
    // Heaps are looked up linearly by name and never deleted, so a returned reference stays valid.
    // The same name gives the same heap in every test, for example "TestDynamic" in each SetUp.
    static std::vector<cCountingHeap*> heaps;
    for (cCountingHeap* heap : heaps)
        if (std::string(heap->getName()) == name)
            return *heap;
    cCountingHeap* heap = new cCountingHeap(name);
    heaps.push_back(heap);
    return *heap;
}

// Gives each test a disc, a dynamic heap for the load's temporaries and a
// main heap of its own for the models, and destroys every model a test
// leaves behind.
class GeometryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setupDrawMetaData();
        // Saved here so that TearDown can put back whatever heap was installed before the test.
        mSavedDynamic = gHcDynamicMemory;
        gHcDynamicMemory = &testHeap("TestDynamic");
        cHcGeometry::removeAll();
    }

    void TearDown() override
    {
        // The loop ends only once the registry is empty, so deleting a geometry must take it out
        // of the registry.
        while (cHcGeometry* geometry = cHcGeometry::cRegistry::getIt().getFirst())
        {
            // Scoped to one iteration, so each delete runs with the heap that geometry was created
            // in.
            cHcBaseMainHeap heap(geometry->mCreationHeap, false);
            delete geometry;
        }
        // Restored only after the deletes, so they still run with the test's dynamic heap
        // installed.
        gHcDynamicMemory = mSavedDynamic;
    }

    // Writes the bytes as "@app:<path>".
    void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        mEnv.writeDiscFile(path, bytes);
    }

    // "@app:<name>" loaded into the model heap.
    cHcGeometry* load(const std::string& name)
    {
        // The main heap is scoped to this call, so only the load itself allocates from mHeap.
        cHcBaseMainHeap heap(&mHeap, false);
        return cHcGeometry::load(cFxString<char>(("@app:" + name).c_str()));
    }

    cFileTestEnvironment& mEnv = cFileTestEnvironment::get();
    // Every test shares this same heap, so its free count carries over from one test to the next.
    cCountingHeap& mHeap = testHeap("TestModels");
    cFxMemoryHeap* mSavedDynamic = nullptr;
};

} // namespace geometry_files
