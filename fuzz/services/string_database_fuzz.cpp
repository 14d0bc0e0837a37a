// libFuzzer target: arbitrary bytes as a string database. A database whose
// tags or strings run past its end must be refused with its block freed; an
// accepted one must give every tag's text back and unload, never a crash or
// a read outside the block.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "services/text/string_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    cFxMemoryHeap& heap = *static_cast<cFxMemoryHeap*>(gHcMainMemory);
    // The loader's block: exactly the file's bytes, so that a read past them
    // is the address sanitizer's finding.
    auto* block = static_cast<std::uint8_t*>(size > 0 ? heap.alloc(int(size)) : nullptr);
    if (size > 0)
        std::memcpy(block, data, size);
    Language::cGameStringMngr strings;
    strings.getReportFlag() = true;
    if (strings.addStringDatabase(block, int(size), "fuzz.str"))
    {
        const Language::cGameStringMngr::sRecord& record = strings.getRecord(0);
        for (int i = 0; i < record.mMap->getCount(); ++i)
            strings.getString(cFxString<char>(record.mMap->getPair(i).mKey));
        strings.getString(cFxString<char>("NOT_A_TAG"));
        strings.getString(cFxString<char>("12345"));
    }
    strings.unloadAllStringDatabases();
    return 0;
}
