// libFuzzer target: feeds arbitrary bytes to cDeltaSerializer::load, which
// picks the binary or the XML object stream by the first bytes, over the
// loader's test records (tests/reflection/load_records.h). A malformed file
// must end in the fatal stop with a message, never in a crash.

#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "foundation/debug/debug_stream.h"
#include "reflection/streams/serializer.h"
#include "tests/reflection/load_records.h"
#include "tests/reflection/memory_file.h"

namespace
{

// The engine ends the program at the first malformed input. Here the stop's
// assertion hooks end only the input: the exception unwinds the load, whose
// accessors and streams release what they hold.
struct sRejected
{
};

int rejectInput(const char*)
{
    throw sRejected();
}

int rejectInputWithMessage(const char*, const char*)
{
    throw sRejected();
}

} // namespace

// A rejected input whose root is not a node leaves that root behind (the
// nodes are all deleted after every input): leak checks would report the
// harness, not the loader.
extern "C" const char* __lsan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gAssertHandlerFunction = &rejectInput;
    gExAssertHandlerFunction = &rejectInputWithMessage;
    load_records::registerLoadRecords();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        cMemoryFile file(data, size);
        cDeltaSerializer serializer;
        try
        {
            // Nodes are deleted below; a root of another record class is
            // deleted here.
            const cDeltaAccessor root = serializer.load(file);
            const cDeltaClass rootClass = root.getType().getClass();
            if (!rootClass.isA(cDeltaClass(typeid(load_records::cLoadNode))))
                rootClass.getRecord()->mDelete(root.getData());
        }
        catch (const sRejected&)
        {
        }
    }
    load_records::cLoadNode::destroyAll();
    return 0;
}
