#pragma once

// A scratch disc for the scene benchmarks: a temporary folder as the disc
// and flash root, the base started, the loader's temporary and second-bank
// heaps set, and models written there by the asset tool's model writer.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "tools/asset/description_commands.h"

struct sBenchModelDisc
{
    // `prefix` names the temporary folder, as /tmp/PREFIX_XXXXXX.
    explicit sBenchModelDisc(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
        {
            mError = "cannot make a folder for the disc";
            return;
        }
        mRoot = pattern;
        DVDSetDiscRoot(mRoot.c_str());
        NANDSetRootDirectory(mRoot.c_str());
        hcBaseInit(0, nullptr, false, false);
        mTemporaryHeap.init("BenchTemporaries", 1 << 26);
        mMem2Heap.init("BenchMem2", 1 << 26);
        gHcDynamicMemory = &mTemporaryHeap;
        gHcMem2Memory = &mMem2Heap;
    }

    // Writes NAME.GeoWii from a model description; on failure mError says why.
    bool writeModel(const std::string& description, const std::string& name, std::vector<uint8_t>& bytes)
    {
        if (!mError.empty())
            return false;
        std::string error;
        if (!Asset::writeModel(description, name, Asset::eObjectStream::Binary, bytes, error))
        {
            mError = error;
            return false;
        }
        const std::string path = mRoot + "/" + name + ".GeoWii";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            mError = "cannot write " + path;
        if (file != nullptr)
            std::fclose(file);
        return mError.empty();
    }

    std::string mRoot;
    std::string mError;
    cFxMemoryHeapPassThru mTemporaryHeap;
    cFxMemoryHeapPassThru mMem2Heap;
};
