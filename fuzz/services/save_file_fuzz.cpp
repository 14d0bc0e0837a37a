// libFuzzer target: arbitrary bytes as the profile save file "moonv.bin",
// loaded through LoadSave::internalLoadDo; then every entry of every table
// of the loaded image is read through g_save. A damaged file must end in the
// load's damaged-file prompt (answered "continue without loading"), and an
// accepted image must read within its fields, never a crash or a read
// outside the buffer.
//
// The input's first byte chooses the file: bit 1 clear, the rest of the input
// is the file; bit 1 set, the rest is a list of patches (3-byte big-endian
// offset, 1-byte length, the bytes) over a good file that the harness saved
// at start-up, with entries of every kind. Random bytes rarely carry a right
// checksum, so with bit 0 set the harness writes the right one before the
// load: then the image behind it is what the fuzzer chose.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "foundation/base.h"
#include "foundation/memory/memory_config.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "services/save/big_endian.h"
#include "services/save/load_save_states.h"
#include "services/save/profile_save.h"
#include "tests/support/scratch_folder.h"

namespace
{

std::string gFilePath;
alignas(32) std::uint8_t gBuffer[511456];
std::vector<std::uint8_t> gBase;

void* allocate(void*, void* block, std::size_t, std::size_t size)
{
    if (size == 0)
    {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

// Calls g_save:<method>(name) and drops the result (or the error).
void call(lua_State* L, const char* method, const char* name)
{
    lua_getglobal(L, "g_save");
    lua_getfield(L, -1, method);
    lua_insert(L, -2);
    lua_pushstring(L, name);
    lua_pcall(L, 2, 1, 0);
    lua_pop(L, 1);
}

void readEveryEntry(Session::sProfileSave& profile)
{
    lua_State* L = lua_newstate(allocate, nullptr);
    if (L == nullptr)
        return;
    luaL_openlibs(L);
    Session::sProfileSave::lua_sProfileSave_open(L, &profile);
    const struct
    {
        int offset, count, stride;
        const char* method;
    } tables[] = {
        {Session::sProfileSave::kBoolOffset, 256, 64, "getBool"},
        {Session::sProfileSave::kBoolOffset, 256, 64, "getBoolMustExist"},
        {Session::sProfileSave::kIntOffset, 256, 64, "getInt"},
        {Session::sProfileSave::kFloatOffset, 256, 64, "getFloat"},
        {Session::sProfileSave::kStringOffset, 256, 120, "getString"},
        {Session::sProfileSave::kTableOffset, 38, 10816, "getTable"},
        {Session::sProfileSave::kBigTableOffset, 1, 20544, "getBigTable"},
    };
    for (const auto& t : tables)
        for (int i = 0; i < t.count; ++i)
        {
            char name[61] = {};
            std::memcpy(name, profile.mImage + t.offset + i * t.stride, 60);
            call(L, t.method, name);
        }
    lua_getglobal(L, "g_save");
    lua_getfield(L, -1, "getPlayerName");
    lua_insert(L, -2);
    lua_pcall(L, 1, 1, 0);
    lua_close(L);
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (std::FILE* in = std::fopen(path.c_str(), "rb"))
    {
        std::uint8_t chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(in);
    }
    return bytes;
}

// A good file with a few entries of every kind, tables included.
void saveBase()
{
    std::memset(gBuffer, 0, sizeof gBuffer);
    auto& profile = *reinterpret_cast<Session::sProfileSave*>(gBuffer);
    lua_State* L = lua_newstate(allocate, nullptr);
    luaL_openlibs(L);
    Session::sProfileSave::lua_sProfileSave_open(L, &profile);
    luaL_dostring(L, "g_save:setBool('b', true) g_save:setInt('i', 7) g_save:setFloat('f', 0.5)"
                     "g_save:setString('s', 'text') g_save:setPlayerName('VEYLA')"
                     "g_save:setTable('t', { 1, 'two', { three = true } }) g_save:setTable('u', { x = 2 })"
                     "g_save:setBigTable('big', { 'a', 'b' })");
    lua_close(L);
    LoadSave::sInternal request;
    request.mBuffer = gBuffer;
    request.mSize = int(sizeof gBuffer);
    cFxMemoryHeap& heap = *static_cast<cFxMemoryHeap*>(gHcMainMemory);
    if (LoadSave::internalSaveDo(cFxString<char>("moonv.bin"), request, heap, true) != 0)
        std::abort();
    gBase = readFile(gFilePath);
    if (gBase.size() != 511488)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Removed, with what the runs wrote in it, at the program's exit.
    static const enginetest::cScratchFolder scratch("save_file_fuzz");
    const std::string root = scratch.path();
    DVDSetDiscRoot(root.c_str());
    NANDSetRootDirectory(root.c_str());
    hcBaseInit(0, nullptr, false, false);
    char home[kNandMaxPath];
    NANDGetHomeDir(home);
    gFilePath = std::string(NANDGetRootDirectory()) + home + "/moonv.bin";
    saveBase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 600000)
        return 0;
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> file;
    if (mode & 2)
    {
        file = gBase;
        for (std::size_t at = 1; at + 4 <= size;)
        {
            const std::size_t offset = std::size_t(data[at]) << 16 | std::size_t(data[at + 1]) << 8 | data[at + 2];
            std::size_t length = data[at + 3];
            at += 4;
            length = std::min(length, size - at);
            for (std::size_t i = 0; i < length && offset + i < file.size(); ++i)
                file[offset + i] = data[at + i];
            at += length;
        }
    }
    else
        file.assign(data + 1, data + size);
    if (file.size() >= 32 && (mode & 1))
    {
        CCRC32 crc;
        crc.Initialize();
        const std::size_t dataSize = std::min<std::size_t>(file.size() - 32, sizeof gBuffer);
        LoadSave::storeBig32(file.data(), LoadSave::fileChecksum(crc, file.data(), file.data() + 32, int(dataSize)));
    }
    size = file.size();
    std::FILE* out = std::fopen(gFilePath.c_str(), "wb");
    if (out == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(file.data(), 1, size, out) != size)
        std::abort();
    std::fclose(out);

    std::memset(gBuffer, 0, sizeof gBuffer);
    LoadSave::sInternal request;
    request.mBuffer = gBuffer;
    request.mSize = int(sizeof gBuffer);
    cFxMemoryHeap& heap = *static_cast<cFxMemoryHeap*>(gHcMainMemory);
    const LoadSave::eUserResult result = LoadSave::internalLoadDo(cFxString<char>("moonv.bin"), request, heap);
    if (result == LoadSave::eUserResult_promptCorruptOnLoad)
        LoadSave::internalContinue(LoadSave::eUserResponse_continueWithoutLoading);
    if (LoadSave::gLoadSave.mCurrent != nullptr || LoadSave::gLoadSave.mContext != nullptr)
        std::abort();
    readEveryEntry(*reinterpret_cast<Session::sProfileSave*>(gBuffer));
    return 0;
}
