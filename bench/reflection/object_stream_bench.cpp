// Loading a generated object graph through both object streams, beside a
// plain copy of the same bytes. The graph is a four-way tree of holders, each
// with a value, a text, a reference to a random object (read before or after
// it) and an embedded part with a reference of its own, so forward references,
// fix-ups and compacted copies all take part. Graphs of 1,000 and 4,000
// objects show whether the time grows in proportion.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reflection/streams/binary_stream.h"
#include "reflection/streams/serializer.h"
#include "reflection/streams/xml_stream.h"
#include "tests/reflection/load_records.h"
#include "tests/reflection/memory_file.h"

namespace
{

using load_records::cLoadNode;

// Returns a variant typed by the given type name and holding no value yet; callers assign into it
// before writing it as a chunk.
cDeltaVariant makeValue(const char* type)
{
    return cDeltaVariant(cDeltaType(cFxName<char>(type)));
}

// Writes holder index and then, depth first, its children 4·index+1 to 4·index+4 that are below
// count, so the stream order is a pre-order walk of the tree. Each holder gets id index+1, so ids
// run from 1 to count. For count 1000, index 249 has children 997, 998 and 999, while index 250
// has none.
void writeHolder(cDeltaSerializationStream& stream, int index, int count, std::mt19937& random)
{
    // Any id from 1 to count, the holder's own included, so a Link can point at a holder already
    // written or at one still to come.
    std::uniform_int_distribution<int> target(1, count);
    int children = 0;
    for (int child = 4 * index + 1; child <= 4 * index + 4 && child < count; ++child)
        ++children;

    // Four children (Value, Label, Link, Part), plus Items when the holder has children.
    stream.writeBeginParentChunk(cFxName<char>("cLoadHolder"), index + 1, children > 0 ? 5 : 4);
    cDeltaVariant value = makeValue("sInt32");
    value.assignInt(index);
    stream.writeValueChunk(cFxName<char>("Value"), value);
    cDeltaVariant label = makeValue("cDeltaString");
    const std::string text = "object number " + std::to_string(index);
    label.assignString(cFxString<char16_t>(std::u16string(text.begin(), text.end()).c_str()));
    stream.writeValueChunk(cFxName<char>("Label"), label);
    stream.writeReferenceChunk(cFxName<char>("Link"), target(random));

    // The embedded part is a parent chunk with one child, whose own chunk holds two: Size and
    // Link.
    stream.writeBeginParentChunk(cFxName<char>("Part"), 0, 1);
    stream.writeBeginParentChunk(cFxName<char>("cLoadPart"), 0, 2);
    cDeltaVariant size = makeValue("sInt32");
    size.assignInt(index * 3);
    stream.writeValueChunk(cFxName<char>("Size"), size);
    // Backward only: a forward one inside a copy is dropped when it goes back.
    stream.writeReferenceChunk(cFxName<char>("Link"),
                               std::uniform_int_distribution<int>(1, index + 1)(random));
    stream.writeEndParentChunk(cFxName<char>("cLoadPart"));
    stream.writeEndParentChunk(cFxName<char>("Part"));

    if (children > 0)
    {
        stream.writeBeginParentChunk(cFxName<char>("Items"), 0, children);
        // Recursion depth is the tree height: six levels for 1000 holders, seven for 4000.
        for (int child = 4 * index + 1; child <= 4 * index + 4 && child < count; ++child)
            writeHolder(stream, child, count, random);
        stream.writeEndParentChunk(cFxName<char>("Items"));
    }
    stream.writeEndParentChunk(cFxName<char>("cLoadHolder"));
}

template <class tStream> std::vector<unsigned char> graphBytes(int count)
{
    load_records::registerLoadRecords();
    cMemoryFile file;
    tStream stream(file);
    // A fixed seed makes the links, and so the bytes, the same on every run for a given stream
    // type and count.
    std::mt19937 random(20261212);
    stream.beginWriting();
    writeHolder(stream, 0, count, random);
    stream.endWriting();
    return file.getBytes();
}

const std::vector<unsigned char>& graph(bool xml, int count)
{
    // Slots are indexed by [xml][count]; any count other than 1000 shares the second slot, which
    // fits the two sizes registered below.
    static std::vector<unsigned char> cache[2][2];
    std::vector<unsigned char>& bytes = cache[xml ? 1 : 0][count == 1000 ? 0 : 1];
    // Built on first use, which happens before the timed loop of whichever benchmark asks first,
    // so generation is never timed.
    if (bytes.empty())
        bytes = xml ? graphBytes<cDeltaXmlSerializationStream>(count)
                    : graphBytes<cDeltaBinarySerializationStream>(count);
    return bytes;
}

void loadGraph(benchmark::State& state, bool xml)
{
    const int count = int(state.range(0));
    cMemoryFile file(graph(xml, count));
    cDeltaSerializer serializer;
    for (auto _ : state)
    {
        // Rewind, so each iteration loads the whole graph from its start.
        file.seekFromStart(0);
        const cDeltaAccessor root = serializer.load(file);
        benchmark::DoNotOptimize(root.getData());
        // The completeness check and the teardown stay out of the timing.
        state.PauseTiming();
        // Two live nodes are expected per holder written, for example 2000 for a graph of 1000.
        if (cLoadNode::getLiveCount() != 2 * count)
            state.SkipWithError("the graph did not load whole");
        // Empties the live count so the next iteration's check starts from zero.
        cLoadNode::destroyAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.getBytes().size()));
    state.counters["objects"] = count;
    // A rate of count × iterations objects per second, inverted, so it reports seconds per object.
    state.counters["per_object"] =
        benchmark::Counter(double(count) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LoadBinary(benchmark::State& state)
{
    loadGraph(state, false);
}

void BM_LoadXml(benchmark::State& state)
{
    loadGraph(state, true);
}

// The stream alone: every chunk decoded, nothing built.
template <class tStream> void readChunks(benchmark::State& state, bool xml)
{
    const int count = int(state.range(0));
    cMemoryFile file(graph(xml, count));
    int chunks = 0;
    for (auto _ : state)
    {
        file.seekFromStart(0);
        // A fresh stream each iteration, so its construction and beginReading are timed with the
        // decoding.
        tStream stream(file);
        stream.beginReading();
        // Reads until the stream reports CHUNK_NONE; the first read comes before the first test.
        for (stream.readNextChunk(); stream.getKind() != cDeltaSerializationStream::CHUNK_NONE;
             stream.readNextChunk())
            ++chunks;
        stream.endReading();
    }
    // Keeps the chunk count observed so the reading loop is not dropped.
    benchmark::DoNotOptimize(chunks);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.getBytes().size()));
}

void BM_ReadBinaryChunks(benchmark::State& state)
{
    readChunks<cDeltaBinarySerializationStream>(state, false);
}

void BM_ReadXmlChunks(benchmark::State& state)
{
    readChunks<cDeltaXmlSerializationStream>(state, true);
}

// The plain read of the same bytes.
void copyGraph(benchmark::State& state, bool xml)
{
    const std::vector<unsigned char>& bytes = graph(xml, int(state.range(0)));
    // Allocated once outside the loop so only the copy is timed.
    std::vector<unsigned char> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the copied bytes count as written memory on each iteration.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void BM_MemcpyBinary(benchmark::State& state)
{
    copyGraph(state, false);
}

void BM_MemcpyXml(benchmark::State& state)
{
    copyGraph(state, true);
}

BENCHMARK(BM_LoadBinary)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinaryChunks)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
// The copy references report in microseconds, the stream benchmarks in milliseconds.
BENCHMARK(BM_MemcpyBinary)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadXml)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXmlChunks)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyXml)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

} // namespace
