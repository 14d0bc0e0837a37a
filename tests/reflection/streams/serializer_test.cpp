#include "reflection/streams/serializer.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "reflection/streams/binary_stream.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/reflection/load_records.h"
#include "tests/reflection/memory_file.h"
#include "tests/reflection/serz_bytes.h"
#include "tests/reflection/stream_test_support.h"
#include "tests/reflection/test_records.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace load_records;
using stream_test::text;

using test_records::typeNamed;

// The live cLoadNode whose Value is value (null when none).
cLoadNode* nodeWithValue(int value)
{
    for (cLoadNode* node : cLoadNode::getLiveNodes())
    {
        if (node->mValue == value)
            return node;
    }
    return nullptr;
}

class SerializerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        registerLoadRecords();
    }
    void TearDown() override { cLoadNode::destroyAll(); }

    cLoadHolder* load(const cSerzBytes& bytes)
    {
        cMemoryFile file(bytes.mBytes);
        const cDeltaAccessor root = mSerializer.load(file);
        EXPECT_EQ(root.getType(), typeNamed("cLoadHolder"));
        EXPECT_EQ(mSerializer.getObjectCount(), 0);
        EXPECT_EQ(mSerializer.getFixupCount(), 0);
        EXPECT_EQ(mSerializer.getObjectIDCount(), 0);
        return static_cast<cLoadHolder*>(root.getData());
    }

    // A holder with the given id and items.
    static cSerzBytes holder(int id, const cSerzBytes& items)
    {
        cSerzBytes bytes;
        bytes.header().begin("cLoadHolder", id, 0);
        bytes.mBytes.insert(bytes.mBytes.end(), items.mBytes.begin(), items.mBytes.end());
        return bytes.end("cLoadHolder");
    }

    cDeltaSerializer mSerializer;
};

TEST_F(SerializerTest, LoadsEveryKindOfProperty)
{
    const cSerzBytes items = cSerzBytes()
                                 .value("Value", "sInt32")
                                 .i32(-7)
                                 .value("Label", "cDeltaString")
                                 .str(u"h\u00E9llo")
                                 .value("Scale", "sFloat64") // converted to the property's float
                                 .f64(2.5)
                                 .begin("Items", 0, 2)
                                 .begin("cLoadLeaf", 0, 1)
                                 .value("Weight", "sFloat32")
                                 .f32(0.5f)
                                 .end("cLoadLeaf")
                                 .begin("cLoadNode", 0, 0)
                                 .end("cLoadNode")
                                 .end("Items")
                                 .begin("Slots", 0, 2)
                                 .nil()
                                 .begin("cLoadLeaf", 0, 0)
                                 .end("cLoadLeaf")
                                 .end("Slots")
                                 .begin("Owned", 0, 1)
                                 .begin("cLoadNode", 0, 1)
                                 .value("Value", "sInt32")
                                 .i32(3)
                                 .end("cLoadNode")
                                 .end("Owned")
                                 .begin("Fixed", 0, 1)
                                 .begin("cLoadLeaf", 0, 1)
                                 .value("Weight", "sFloat32")
                                 .f32(4.0f)
                                 .end("cLoadLeaf")
                                 .end("Fixed")
                                 .begin("Part", 0, 1)
                                 .begin("cLoadPart", 0, 1)
                                 .value("Size", "sInt32")
                                 .i32(12)
                                 .end("cLoadPart")
                                 .end("Part")
                                 .begin("Parts", 0, 2)
                                 .begin("cLoadPart", 0, 0)
                                 .end("cLoadPart")
                                 .begin("cLoadPart", 0, 1)
                                 .value("Size", "sInt32")
                                 .i32(13)
                                 .end("cLoadPart")
                                 .end("Parts")
                                 .vector("Position", "sFloat32", 3)
                                 .f32(1.0f)
                                 .f32(2.0f)
                                 .f32(3.0f)
                                 .begin("Path", 0, 2)
                                 .vector("", "sFloat32", 3)
                                 .f32(4.0f)
                                 .f32(5.0f)
                                 .f32(6.0f)
                                 .begin("cLoadRVec3", 0, 1)
                                 .value("Y", "sFloat32")
                                 .f32(8.0f)
                                 .end("cLoadRVec3")
                                 .end("Path");
    cMemoryFile file(holder(1, items).mBytes);
    cLoadHolder* root = static_cast<cLoadHolder*>(mSerializer.load(file).getData());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(file.getPutBacks(), std::vector<int>{6});
    EXPECT_EQ(root->mValue, -7);
    EXPECT_EQ(text(root->mLabel), u"h\u00E9llo");
    EXPECT_EQ(root->mScale, 2.5f);
    ASSERT_EQ(root->mItemCount, 2);
    EXPECT_EQ(static_cast<cLoadLeaf*>(root->mItems[0])->mWeight, 0.5f);
    EXPECT_EQ(typeid(*root->mItems[1]), typeid(cLoadNode));
    ASSERT_EQ(root->mSlotCount, 2);
    EXPECT_EQ(root->mSlots[0], nullptr);
    EXPECT_EQ(typeid(*root->mSlots[1]), typeid(cLoadLeaf));
    ASSERT_NE(root->mOwned, nullptr);
    EXPECT_EQ(root->mOwned->mValue, 3);
    EXPECT_EQ(static_cast<cLoadLeaf*>(root->mFixed)->mWeight, 4.0f);
    EXPECT_EQ(root->mPart.mSize, 12);
    ASSERT_EQ(root->mPartCount, 2);
    EXPECT_EQ(root->mParts[1].mSize, 13);
    EXPECT_EQ(root->mPosition.y, 2.0f);
    ASSERT_EQ(root->mPathCount, 2);
    EXPECT_EQ(root->mPath[0].z, 6.0f);
    EXPECT_EQ(root->mPath[1].y, 8.0f);
}

TEST_F(SerializerTest, VectorsInObjectFormAndVectorsThatDoNotFit)
{
    cLoadHolder* root = load(holder(0, cSerzBytes()
                                           .begin("Position", 0, 1)
                                           .begin("cLoadRVec3", 0, 2)
                                           .value("X", "sFloat32")
                                           .f32(-1.0f)
                                           .value("Z", "sInt32")
                                           .i32(9)
                                           .end("cLoadRVec3")
                                           .end("Position")
                                           .value("Value", "sInt32")
                                           .i32(1)));
    EXPECT_EQ(root->mPosition.x, -1.0f);
    EXPECT_EQ(root->mPosition.z, 9.0f);
    EXPECT_EQ(root->mValue, 1);

    // A wrong element count or element type leaves the property as it was.
    root = load(holder(0, cSerzBytes()
                              .vector("Position", "sFloat32", 2)
                              .f32(1.0f)
                              .f32(1.0f)
                              .vector("Position", "sFloat64", 3)
                              .f64(1.0)
                              .f64(1.0)
                              .f64(1.0)
                              .value("Value", "sInt32")
                              .i32(2)));
    EXPECT_EQ(root->mPosition.x, 0.0f);
    EXPECT_EQ(root->mValue, 2);
}

TEST_F(SerializerTest, AnXmlFileGoesToTheXmlStream)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<cLoadHolder "
                            "xmlns:d=\"http://engine.invalid/Jvx/2003/Delta\" d:version=\"1.0\">"
                            "<Value d:type=\"sInt32\">42</Value></cLoadHolder>\n";
    cMemoryFile file(std::vector<unsigned char>(xml.begin(), xml.end()));
    cLoadHolder* root = static_cast<cLoadHolder*>(mSerializer.load(file).getData());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mValue, 42);
}

TEST_F(SerializerTest, FilesOfNeitherFormatStop)
{
    const std::vector<std::string> files = {"", "SER", "SERx", "<?xml", "<?xmlx ", "PK\3\4"};
    for (const std::string& bytes : files)
    {
        cMemoryFile file(std::vector<unsigned char>(bytes.begin(), bytes.end()));
        EXPECT_STOP(mSerializer.load(file), "Not a serialized file\n") << bytes;
    }
    cMemoryFile version(cSerzBytes().text("SERZ").raw({1, 0, 0, 0}).mBytes);
    EXPECT_STOP(mSerializer.load(version), "Unknown version of serialized binary file");
    cMemoryFile xml(std::vector<unsigned char>{'<', '?', 'x', 'm', 'l', ' ', '?', '>'});
    EXPECT_STOP(mSerializer.load(xml), "\\([0-9]+\\): ");
}

// Fixture for a mended fault: a file shorter than the six bytes looked at
// gets back only what was read, not stale bytes of the buffer.
cMemoryFile* gWatchedFile = nullptr;

void printPutBacksAndStop()
{
    std::fprintf(stderr, "PUTBACKS[");
    for (int n : gWatchedFile->getPutBacks())
        std::fprintf(stderr, "%d ", n);
    std::fprintf(stderr, "] STOP[%s]\n", cDebugStream::mStopBuf);
}

TEST_F(SerializerTest, OnlyTheBytesReadArePutBack)
{
    cMemoryFile file(cSerzBytes().text("SERZ").mBytes);
    gWatchedFile = &file;
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = &printPutBacksAndStop;
            mSerializer.load(file);
        },
        ::testing::ExitedWithCode(255),
        "PUTBACKS\\[4 \\] STOP\\[ERROR: Unknown version of serialized binary file");
}

TEST_F(SerializerTest, MalformedGraphsStop)
{
    struct sCase
    {
        cSerzBytes bytes;
        const char* message;
    };
    const sCase cases[] = {
        {cSerzBytes().header(), "\\(8\\): Unexpected end of file"},
        {cSerzBytes().header().nil(), "\\(10\\): Unexpected chunk"},
        {cSerzBytes().header().begin("cNoSuchClass", 0, 0),
         "Class cNoSuchClass was not recognised by Delta, this may be because the class has been removed "
         "from the "
         "project or renamed\\."},
        // An index naming a slot that no full header has filled.
        {cSerzBytes().header().begin("cLoadHolder", 0, 0).u8(200), "\\(36\\): Unexpected chunk"},
        {cSerzBytes().header().begin("cLoadHolder", 0, 0).value("Value", "sInt32").i32(1),
         "\\(64\\): Unexpected end of file"},
        {cSerzBytes().header().begin("cLoadHolder", 0, 0).begin("Value", 0, 0),
         "\\(56\\): Expected value chunk"},
        {cSerzBytes().header().begin("cLoadHolder", 0, 0).begin("Link", 0, 0),
         "\\(55\\): Expected reference chunk"},
        // A value chunk naming a class to create must be the last item of its
        // parent.
        {cSerzBytes()
             .header()
             .begin("cLoadHolder", 0, 0)
             .begin("Owned", 0, 1)
             .value("cLoadNode", "sInt32")
             .i32(1)
             .nil(),
         "\\(91\\): end tag mismatch after character value"},
        {cSerzBytes().header().begin("cLoadHolder", 0, -1), "\\(35\\): Invalid child count -1"},
        {cSerzBytes().header().begin("cLoadHolder", 0, 0).begin("Owned", 0, 1).begin("cNoSuchClass", 0, 0),
         "Class cNoSuchClass was not recognised by Delta"},
    };
    for (const sCase& c : cases)
    {
        cMemoryFile file(c.bytes.mBytes);
        EXPECT_STOP(mSerializer.load(file), c.message);
    }
}

TEST_F(SerializerTest, EndChunksNeedNotRepeatTheName)
{
    cLoadHolder* root =
        load(cSerzBytes().header().begin("cLoadHolder", 0, 0).value("Value", "sInt32").i32(5).end("Other"));
    EXPECT_EQ(root->mValue, 5);
}

// A stream that hands every chunk it reads to an observer first, so a test
// can look at the objects while the load is under way.
class cObservedStream : public cDeltaSerializationStream
{
public:
    cObservedStream(cDeltaSerializationStream& inner, std::function<void(cObservedStream&)> observer)
        : mInner(inner), mObserver(std::move(observer))
    {
    }

    void beginReading() override { mInner.beginReading(); }
    void readNextChunk() override
    {
        mInner.readNextChunk();
        setKind(mInner.getKind());
        setName(mInner.getName());
        setId(mInner.getId());
        setChildCount(mInner.getChildCount());
        setValue(mInner.getValue());
        setReference(mInner.getReference());
        setBlobSize(mInner.getBlobSize());
        mObserver(*this);
    }
    int readBlobData(void* dest, int size) override { return mInner.readBlobData(dest, size); }
    int getCurrentPosition() override { return mInner.getCurrentPosition(); }
    void endReading() override { mInner.endReading(); }
    void beginWriting() override {}
    void writeBeginParentChunk(const cFxName<char>&, int, int) override {}
    void writeEndParentChunk(const cFxName<char>&) override {}
    void writeNilChunk() override {}
    void writeValueChunk(const cFxName<char>&, const cDeltaVariant&) override {}
    void writeReferenceChunk(const cFxName<char>&, int) override {}
    void writeBlobChunk(void*, int) override {}
    void writeControlChunk(int, int) override {}
    void writeVectorChunk(cFxName<char>&, cDeltaVectorAccessor&) override {}

private:
    cDeltaSerializationStream& mInner;
    std::function<void(cObservedStream&)> mObserver;
};

// Must show: a reference to an object read later is stored by the fix-up
// pass at the end; one to an object read earlier, or to an enclosing one,
// at once.
TEST_F(SerializerTest, ForwardReferencesWaitForTheFixUpPass)
{
    const cSerzBytes bytes = holder(1, cSerzBytes()
                                           .begin("Items", 0, 2)
                                           .begin("cLoadLeaf", 2, 2)
                                           .value("Value", "sInt32")
                                           .i32(10)
                                           .reference("Link", 3)
                                           .end("cLoadLeaf")
                                           .begin("cLoadLeaf", 3, 2)
                                           .value("Value", "sInt32")
                                           .i32(11)
                                           .reference("Link", 2)
                                           .end("cLoadLeaf")
                                           .end("Items")
                                           .reference("Link", 1));
    cMemoryFile file(bytes.mBytes);
    cDeltaBinarySerializationStream binary(file);
    bool observed = false;
    cObservedStream stream(binary,
                           [&](cObservedStream& s)
                           {
                               if (s.getKind() != cDeltaSerializationStream::CHUNK_END_PARENT ||
                                   text(s.getName()) != "cLoadHolder")
                                   return;
                               observed = true;
                               cLoadNode* first = nodeWithValue(10);
                               cLoadNode* second = nodeWithValue(11);
                               ASSERT_NE(first, nullptr);
                               ASSERT_NE(second, nullptr);
                               EXPECT_EQ(first->mLink, nullptr);
                               EXPECT_EQ(second->mLink, first);
                               EXPECT_EQ(mSerializer.getFixupCount(), 1);
                               EXPECT_EQ(mSerializer.getObjectCount(), 3);
                           });
    cLoadHolder* root = static_cast<cLoadHolder*>(mSerializer.load(stream).getData());
    EXPECT_TRUE(observed);
    EXPECT_EQ(root->mItems[0]->mLink, root->mItems[1]);
    EXPECT_EQ(root->mItems[1]->mLink, root->mItems[0]);
    EXPECT_EQ(root->mLink, root);
    EXPECT_EQ(mSerializer.getFixupCount(), 0);
    EXPECT_EQ(mSerializer.getObjectCount(), 0);
}

TEST_F(SerializerTest, DuplicateIdsResolveToTheFirstObject)
{
    cLoadHolder* root = load(holder(0, cSerzBytes()
                                           .reference("Link", 5)
                                           .begin("Items", 0, 3)
                                           .begin("cLoadNode", 5, 1)
                                           .value("Value", "sInt32")
                                           .i32(1)
                                           .end("cLoadNode")
                                           .begin("cLoadNode", 5, 1)
                                           .value("Value", "sInt32")
                                           .i32(2)
                                           .end("cLoadNode")
                                           .begin("cLoadNode", 0, 1)
                                           .reference("Link", 5)
                                           .end("cLoadNode")
                                           .end("Items")));
    ASSERT_EQ(root->mItemCount, 3);
    EXPECT_EQ(root->mLink, root->mItems[0]);
    EXPECT_EQ(root->mItems[2]->mLink, root->mItems[0]);
}

// Must show: references resolve through the id index however many objects
// it holds (it grows as they are read), a repeated id keeps resolving to the
// first object, and the serializer loads the same graph again once its index
// has been emptied.
TEST_F(SerializerTest, ReferencesResolveAcrossAGraphOfManyObjects)
{
    // A chain of holders, each the only item of the one before; holder k has
    // id k and links to the holder 7k mod n + 1, read before or after it.
    // The deepest item repeats the root's id and links to it. 152 of the
    // links point forward, so the fix-up pass takes its records out in more
    // than one batch.
    constexpr int kCount = 300;
    cSerzBytes items;
    for (int k = 1; k <= kCount; ++k)
    {
        if (k == 1)
            items.header();
        items.begin("cLoadHolder", k, 3)
            .value("Value", "sInt32")
            .i32(k)
            .reference("Link", 7 * k % kCount + 1);
        items.begin("Items", 0, 1);
    }
    items.begin("cLoadNode", 1, 2).value("Value", "sInt32").i32(-1).reference("Link", 1).end("cLoadNode");
    for (int k = kCount; k >= 1; --k)
        items.end("Items").end("cLoadHolder");

    for (int pass = 0; pass < 2; ++pass)
    {
        cMemoryFile file(items.mBytes);
        cLoadHolder* root = static_cast<cLoadHolder*>(mSerializer.load(file).getData());
        ASSERT_NE(root, nullptr);
        std::vector<cLoadNode*> chain{nullptr};
        const cLoadNode* deepest = root;
        for (int k = 1; k <= kCount; ++k)
        {
            const cLoadHolder* holder = dynamic_cast<const cLoadHolder*>(deepest);
            ASSERT_NE(holder, nullptr) << k;
            ASSERT_EQ(holder->mItemCount, 1);
            ASSERT_EQ(holder->mValue, k);
            chain.push_back(const_cast<cLoadHolder*>(holder));
            deepest = holder->mItems[0];
        }
        for (int k = 1; k <= kCount; ++k)
            EXPECT_EQ(chain[std::size_t(k)]->mLink, chain[std::size_t(7 * k % kCount + 1)]) << k;
        ASSERT_NE(deepest, nullptr);
        EXPECT_EQ(deepest->mValue, -1);
        EXPECT_EQ(deepest->mLink, root);
        EXPECT_EQ(mSerializer.getObjectCount(), 0);
        EXPECT_EQ(mSerializer.getFixupCount(), 0);
        cLoadNode::destroyAll();
    }
}

// The id index places runs of consecutive ids together; ids that are far
// apart, share their low bits, are negative or come in no order resolve all
// the same.
TEST_F(SerializerTest, ReferencesResolveWhateverTheIds)
{
    struct sCase
    {
        const char* mName;
        std::int32_t (*mId)(int k);
    };
    const sCase cases[] = {
        {"one per run of 16", [](int k) { return 16 * k; }},
        {"equal low 16 bits", [](int k) { return k << 16; }},
        {"negative", [](int k) { return -k; }},
        {"runs and strays", [](int k) { return k % 3 == 0 ? k * 4096 + 7 : k; }},
        {"scattered", [](int k) { return int((std::uint32_t(k) * 2246822519u) | 1u); }},
    };
    constexpr int kCount = 200;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // A chain as above: holder k links to holder 7k mod n + 1.
        cSerzBytes items;
        items.header();
        for (int k = 1; k <= kCount; ++k)
        {
            items.begin("cLoadHolder", c.mId(k), 3)
                .value("Value", "sInt32")
                .i32(k)
                .reference("Link", c.mId(7 * k % kCount + 1));
            items.begin("Items", 0, k < kCount ? 1 : 0);
        }
        for (int k = kCount; k >= 1; --k)
            items.end("Items").end("cLoadHolder");

        cMemoryFile file(items.mBytes);
        const cLoadNode* node = static_cast<cLoadNode*>(mSerializer.load(file).getData());
        std::vector<const cLoadNode*> chain{nullptr};
        for (int k = 1; k <= kCount && node != nullptr; ++k)
        {
            chain.push_back(node);
            const cLoadHolder* holder = dynamic_cast<const cLoadHolder*>(node);
            node = holder != nullptr && holder->mItemCount > 0 ? holder->mItems[0] : nullptr;
        }
        ASSERT_EQ(chain.size(), std::size_t(kCount + 1));
        for (int k = 1; k <= kCount; ++k)
            EXPECT_EQ(chain[std::size_t(k)]->mLink, chain[std::size_t(7 * k % kCount + 1)]) << k;
        cLoadNode::destroyAll();
    }
}

TEST_F(SerializerTest, NullAndUnknownReferences)
{
    cLoadHolder* root = load(holder(0, cSerzBytes()
                                           .begin("Items", 0, 1)
                                           .begin("cLoadNode", 0, 1)
                                           .reference("Link", 77)
                                           .end("cLoadNode")
                                           .end("Items")
                                           .reference("Link", 0)));
    EXPECT_EQ(root->mItems[0]->mLink, nullptr); // no object has id 77
    EXPECT_EQ(root->mLink, nullptr);
    // A reference addressing an owning pointer directly stores it.
    root = load(holder(4, cSerzBytes().begin("Owned", 0, 1).reference("", 4).end("Owned")));
    EXPECT_EQ(root->mOwned, root);
}

// Must show: a begin chunk whose name matches no property is skipped with
// its whole subtree, blob bytes included; the next sibling loads.
TEST_F(SerializerTest, UnknownPropertiesAreSkippedWithTheirSubtree)
{
    cLoadHolder* root = load(holder(0, cSerzBytes()
                                           .begin("NoSuchProperty", 0, 2)
                                           .begin("Deeper", 0, 1)
                                           // Blob bytes that would read as an end chunk.
                                           .blob({255, 'p', 0xFF, 0xFF, 0, 0, 0, 0})
                                           .end("Deeper")
                                           .value("Value", "sInt32")
                                           .i32(99)
                                           .end("NoSuchProperty")
                                           .value("Value", "sInt32")
                                           .i32(4)));
    EXPECT_EQ(root->mValue, 4);
}

// Must show: a blob fills at most what acquireBlob gives, and releaseBlob
// follows.
TEST_F(SerializerTest, BlobsGoToTheirOwner)
{
    const cSerzBytes bytes = cSerzBytes()
                                 .header()
                                 .begin("cLoadBlob", 0, 2)
                                 .blob({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
                                 .value("Value", "sInt32")
                                 .i32(6)
                                 .end("cLoadBlob");
    cMemoryFile file(bytes.mBytes);
    const cDeltaAccessor root = mSerializer.load(file);
    cLoadBlob* blob = static_cast<cLoadBlob*>(root.getData());
    ASSERT_EQ(root.getType(), typeNamed("cLoadBlob"));
    EXPECT_EQ(blob->mAcquired, 1);
    EXPECT_EQ(blob->mReleased, 1);
    EXPECT_FALSE(blob->mFirstFlag);
    EXPECT_TRUE(blob->mSecondFlag);
    EXPECT_EQ(std::vector<unsigned char>(blob->mBuffer, blob->mBuffer + 8),
              (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(blob->mValue, 6);
}

// Fixture for a mended fault: a blob where no owner takes it is skipped
// rather than read as chunks.
TEST_F(SerializerTest, BlobsWithoutAnOwnerAreSkipped)
{
    cLoadHolder* root = load(holder(0, cSerzBytes()
                                           .blob({255, 'p', 0xFF, 0xFF, 0, 0, 0, 0})
                                           .begin("Part", 0, 1)
                                           .blob({255, 'N'})
                                           .end("Part")
                                           .value("Value", "sInt32")
                                           .i32(3)));
    EXPECT_EQ(root->mValue, 3);
}

// Must show: all bookkeeping is gone after a load (checked by load()), and
// the same serializer loads again.
TEST_F(SerializerTest, TheSerializerLoadsAgain)
{
    const cSerzBytes bytes = holder(8, cSerzBytes()
                                           .reference("Link", 8)
                                           .begin("Owned", 0, 1)
                                           .begin("cLoadNode", 9, 1)
                                           .reference("Link", 42)
                                           .end("cLoadNode")
                                           .end("Owned"));
    cLoadHolder* first = load(bytes);
    cLoadHolder* second = load(bytes);
    ASSERT_NE(first, second);
    EXPECT_EQ(second->mLink, second);
    EXPECT_EQ(first->mLink, first);
}

// Fixture for a mended fault: a reference inside an embedded object, which
// is loaded as a temporary copy, is settled before the copy is written back;
// one that cannot be resolved yet is dropped instead of being stored later
// into the freed copy.
TEST_F(SerializerTest, ReferencesInsideEmbeddedObjectsAreSettledBeforeTheCopyGoesBack)
{
    const cSerzBytes bytes = holder(0, cSerzBytes()
                                           .begin("Items", 0, 1)
                                           .begin("cLoadNode", 3, 0)
                                           .end("cLoadNode")
                                           .end("Items")
                                           .begin("Part", 0, 1)
                                           .begin("cLoadPart", 0, 2)
                                           .value("Size", "sInt32")
                                           .i32(2)
                                           .reference("Link", 3)
                                           .end("cLoadPart")
                                           .end("Part")
                                           .begin("Parts", 0, 1)
                                           .begin("cLoadPart", 0, 2)
                                           .value("Size", "sInt32")
                                           .i32(5)
                                           .reference("Link", 4)
                                           .end("cLoadPart")
                                           .end("Parts")
                                           .begin("Owned", 0, 1)
                                           .begin("cLoadNode", 4, 0)
                                           .end("cLoadNode")
                                           .end("Owned"));
    cMemoryFile file(bytes.mBytes);
    cDeltaBinarySerializationStream binary(file);
    int pendingAtOwned = -1;
    cObservedStream stream(binary,
                           [&](cObservedStream& s)
                           {
                               if (s.getKind() == cDeltaSerializationStream::CHUNK_BEGIN_PARENT &&
                                   text(s.getName()) == "Owned")
                                   pendingAtOwned = mSerializer.getFixupCount();
                           });
    cLoadHolder* root = static_cast<cLoadHolder*>(mSerializer.load(stream).getData());
    // The forward reference inside the array's copy was dropped when the copy
    // went back, not kept for a fix-up pass that would write into freed memory.
    EXPECT_EQ(pendingAtOwned, 0);
    EXPECT_EQ(root->mPart.mSize, 2);
    EXPECT_EQ(root->mPart.mLink, root->mItems[0]);
    EXPECT_EQ(root->mParts[0].mSize, 5);
    EXPECT_EQ(root->mParts[0].mLink, nullptr);
}

// Fixture for a mended fault: a begin chunk for a property the loader does
// not support takes its whole subtree with it; its items must not be read
// as items of the parent.
TEST_F(SerializerTest, UnsupportedPropertiesAreSkippedWithTheirSubtree)
{
    cLoadHolder* root = load(holder(0, cSerzBytes()
                                           .begin("Raw", 0, 1)
                                           .value("Value", "sInt32")
                                           .i32(66)
                                           .end("Raw")
                                           .value("Scale", "sFloat32")
                                           .f32(1.5f)));
    EXPECT_EQ(root->mValue, 0);
    EXPECT_EQ(root->mScale, 1.5f);
}

// Fixture for a mended fault: a chunk that is neither an object, a nil nor a
// packed vector at a vector property is dropped instead of being met again
// and again.
TEST_F(SerializerTest, OtherChunksAtAVectorPropertyAreDropped)
{
    cLoadHolder* root = load(holder(0, cSerzBytes()
                                           .reference("Position", 3)
                                           .begin("Position", 0, 1)
                                           .value("X", "sFloat32")
                                           .f32(1.0f)
                                           .end("Position")
                                           .value("Value", "sInt32")
                                           .i32(8)));
    EXPECT_EQ(root->mPosition.x, 0.0f);
    EXPECT_EQ(root->mValue, 8);
}

// Runs the call on a thread with a 1 MB stack, as small as a game's worker
// threads have. The thread sanitizer keeps its large per-thread state in
// static thread-local storage, which the C library carves from the same
// allocation, so that build adds room for it.
void runOnSmallStack(const std::function<void()>& call)
{
#if defined(__SANITIZE_THREAD__)
    constexpr std::size_t kSanitizerState = 1 << 20;
#else
    constexpr std::size_t kSanitizerState = 0;
#endif
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, (1 << 20) + kSanitizerState);
    pthread_t thread;
    auto start = [](void* argument) -> void*
    {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&call)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

ENGINE_TEST_STARTS_THREADS(SerializerTest, DeepNestingStopsInBothFormatsOnASmallStack);
TEST_F(SerializerTest, DeepNestingStopsInBothFormatsOnASmallStack)
{
    constexpr int kLevels = 100000;
    // Holder > Owned > Holder > ...; after the first two full headers every
    // level is two cached headers (slot 0 the holder, slot 1 "Owned").
    cSerzBytes binary;
    binary.header().begin("cLoadHolder", 0, 1).begin("Owned", 0, 1).begin("cLoadHolder", 0, 1);
    for (int i = 1; i < kLevels; ++i)
        binary.u8(1).i32(0).i32(1).u8(0).i32(0).i32(1);
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<cLoadHolder "
                      "xmlns:d=\"http://engine.invalid/Jvx/2003/Delta\" d:version=\"1.0\">";
    for (int i = 0; i < kLevels; ++i)
        xml += "<Owned><cLoadHolder>";
    const std::vector<std::vector<unsigned char>> files = {
        binary.mBytes, std::vector<unsigned char>(xml.begin(), xml.end())};
    for (const std::vector<unsigned char>& bytes : files)
    {
        EXPECT_STOP(runOnSmallStack(
                        [&]
                        {
                            cMemoryFile file(bytes);
                            mSerializer.load(file);
                        }),
                    "\\([0-9]+\\): (Objects nested more than 1000|Elements nested more than 1001) deep");
    }
}

// Holder > Owned > Holder > ... with `levels` owned holders below the root:
// 1 + 2 * levels parents open at the deepest point.
cSerzBytes nestedHolders(int levels)
{
    cSerzBytes bytes;
    bytes.header().begin("cLoadHolder", 0, 1);
    for (int i = 0; i < levels; ++i)
        bytes.begin("Owned", 0, 1).begin("cLoadHolder", 0, i + 1 < levels ? 1 : 0);
    for (int i = 0; i < levels; ++i)
        bytes.end("cLoadHolder").end("Owned");
    return bytes.end("cLoadHolder");
}

ENGINE_TEST_STARTS_THREADS(SerializerTest, TheDeepestNestingAcceptedLoadsOnASmallStack);
TEST_F(SerializerTest, TheDeepestNestingAcceptedLoadsOnASmallStack)
{
    runOnSmallStack([&] { load(nestedHolders(499)); });
    int depth = 0;
    for (const cLoadNode* node = cLoadNode::getLiveNodes().front(); node != nullptr;
         node = static_cast<const cLoadHolder*>(node)->mOwned)
        ++depth;
    EXPECT_EQ(depth, 500);
    const cSerzBytes tooDeep = nestedHolders(500);
    EXPECT_STOP(runOnSmallStack(
                    [&]
                    {
                        cMemoryFile file(tooDeep.mBytes);
                        mSerializer.load(file);
                    }),
                "\\([0-9]+\\): Objects nested more than 1000 deep");
}

cLoadHolder* loadXmlHolder(cDeltaSerializer& serializer, const std::string& items)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<cLoadHolder "
                            "xmlns:d=\"http://engine.invalid/Jvx/2003/Delta\" d:version=\"1.0\">" +
                            items + "</cLoadHolder>\n";
    cMemoryFile file(std::vector<unsigned char>(xml.begin(), xml.end()));
    return static_cast<cLoadHolder*>(serializer.load(file).getData());
}

// Fixture for a mended fault: an object written with a start and an end tag
// and nothing between reads as an empty text value, which as the last item
// of an array was dropped without a word.
TEST_F(SerializerTest, AnObjectWithEmptyContentInAnArrayStops)
{
    cLoadHolder* root = loadXmlHolder(mSerializer, "<Items><cLoadNode/><cLoadLeaf/></Items>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mItemCount, 2);
    const char* const items[] = {
        "<Items><cLoadNode/><cLoadLeaf></cLoadLeaf></Items>",
        "<Items><cLoadLeaf></cLoadLeaf></Items>",
        "<Items><cLoadLeaf></cLoadLeaf><cLoadNode/></Items>",
    };
    for (const char* text : items)
        EXPECT_STOP(loadXmlHolder(mSerializer, text),
                    "\\([0-9]+\\): Object cLoadLeaf in an array is written as a "
                    "value; an object without children is <cLoadLeaf/>")
            << text;
}

TEST_F(SerializerTest, AForwardReferenceInsideAnEmbeddedObjectIsReported)
{
    const cSerzBytes items = cSerzBytes()
                                 .begin("Part", 0, 1)
                                 .begin("cLoadPart", 0, 1)
                                 .reference("Link", 7)
                                 .end("cLoadPart")
                                 .end("Part")
                                 .begin("Items", 0, 1)
                                 .begin("cLoadNode", 7, 0)
                                 .end("cLoadNode")
                                 .end("Items");
    cDebugCapture debug;
    cLoadHolder* root = load(holder(0, items));
    EXPECT_EQ(root->mPart.mLink, nullptr);
    const std::string last = debug.last();
    EXPECT_NE(last.find("Reference to object 7 inside an embedded object is left unresolved"),
              std::string::npos)
        << last;
}

} // namespace
