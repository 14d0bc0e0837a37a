// The binary stream reads its fields through the file's typed readers, which
// take bytes from the memory file's window. The same bytes read through a
// file without the window (every field through readBytes) must give the
// same chunks, and stop at the same positions with the same messages.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/reflection/memory_file.h"
#include "reflection/streams/binary_stream.h"
#include "reflection/values/variant.h"
#include "tests/reflection/serz_bytes.h"
#include "tests/reflection/stream_test_support.h"
#include "tests/reflection/test_records.h"

namespace
{

using stream_test::sChunk;

// Every chunk kind, values of each width and encoding, strings in full and
// by index, characters of one to three bytes.
std::vector<unsigned char> sampleFile()
{
    cMemoryFile file;
    cDeltaBinarySerializationStream writer(file);
    writer.beginWriting();
    const cFxName<char> root("cRoot");
    writer.writeBeginParentChunk(root, 7, 9);
    const char* types[] = {"sInt8", "sUInt16", "sInt32", "sUInt64", "sFloat32", "sFloat64", "bool"};
    int i = 0;
    for (const char* type : types)
    {
        cDeltaVariant value{cDeltaType(cFxName<char>(type))};
        value.assignInt(-3 + 5 * i++);
        writer.writeValueChunk(cFxName<char>("Number"), value);
    }
    cDeltaVariant label(cDeltaType(cFxName<char>("cDeltaString")));
    label.assignString(cFxString<char16_t>(u"caf\u00E9 \u20AC!"));
    writer.writeValueChunk(cFxName<char>("Label"), label);
    writer.writeValueChunk(cFxName<char>("Label"), label);
    float elements[4] = {1.0f, -0.5f, 3.25f, 1e-3f};
    cFxName<char> position("Position");
    cDeltaVectorAccessor vector(test_records::typeNamed("cFxVector4"), elements);
    writer.writeVectorChunk(position, vector);
    writer.writeReferenceChunk(cFxName<char>("Target"), 7);
    writer.writeNilChunk();
    unsigned char data[5] = {9, 8, 7, 6, 5};
    writer.writeBlobChunk(data, 5);
    writer.writeEndParentChunk(root);
    writer.endWriting();
    return file.getBytes();
}

// The chunks, and the position after each (blobs read whole).
struct sRead
{
    std::vector<sChunk> chunks;
    std::vector<int> ends;
};

template <class tFile> sRead readWith(const std::vector<unsigned char>& bytes)
{
    tFile file(bytes);
    cDeltaBinarySerializationStream stream(file);
    stream.beginReading();
    sRead read;
    for (;;)
    {
        stream.readNextChunk();
        if (stream.getKind() == cDeltaSerializationStream::CHUNK_NONE)
            break;
        read.chunks.push_back(stream_test::currentChunk(stream));
        read.ends.push_back(stream.getCurrentPosition());
    }
    stream.endReading();
    return read;
}

class BinaryStreamReadPathsTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(BinaryStreamReadPathsTest, WindowAndPlainReadsDeliverTheSameChunks)
{
    const std::vector<unsigned char> bytes = sampleFile();
    const sRead window = readWith<cMemoryFile>(bytes);
    const sRead plain = readWith<cPlainMemoryFile>(bytes);
    ASSERT_EQ(window.chunks.size(), 15u);
    EXPECT_EQ(window.chunks, plain.chunks);
    EXPECT_EQ(window.ends, plain.ends);
    EXPECT_EQ(window.ends.back(), int(bytes.size()));
    EXPECT_EQ(window.chunks[8].mValue, u"caf\u00E9 \u20AC!");
    EXPECT_EQ(window.chunks[9], window.chunks[8]);
}

// Cut inside each chunk (in its middle and before its last byte): a stop
// with the position of the end of the file, on both paths. A cut between
// chunks ends the data early.
TEST_F(BinaryStreamReadPathsTest, CutsInsideChunksStopAtTheEndOfTheFileOnBothPaths)
{
    const std::vector<unsigned char> bytes = sampleFile();
    const sRead whole = readWith<cMemoryFile>(bytes);
    std::vector<int> cuts;
    int start = 8;
    for (int end : whole.ends)
    {
        cuts.push_back((start + end) / 2);
        if (end - 1 > (start + end) / 2)
            cuts.push_back(end - 1);
        start = end;
    }
    for (int cut : cuts)
    {
        SCOPED_TRACE(cut);
        const std::vector<unsigned char> head(bytes.begin(), bytes.begin() + cut);
        const std::string message = "\\(" + std::to_string(cut) +
                                    "\\): (Unexpected end of file inside a chunk|Truncated or malformed "
                                    "string|Blob of [0-9]+ bytes runs past the end of the file)";
        EXPECT_STOP(readWith<cMemoryFile>(head), message);
        EXPECT_STOP(readWith<cPlainMemoryFile>(head), message);
    }
    const std::vector<unsigned char> head(bytes.begin(), bytes.begin() + whole.ends[3]);
    const std::vector<sChunk> expected(whole.chunks.begin(), whole.chunks.begin() + 4);
    EXPECT_EQ(readWith<cMemoryFile>(head).chunks, expected);
    EXPECT_EQ(readWith<cPlainMemoryFile>(head).chunks, expected);
}

} // namespace
