// libFuzzer target: arbitrary bytes as the language's "speech.bin", loaded by
// the lip-sync over a phoneme table that maps every phoneme to a viseme.
// Every line that a reading of the format finds before the first damaged
// record must be known: each is started and stepped through to its end
// (steps short and long, between and on key frames), after which it must
// have stopped. The lines after the damage must be unknown. Nothing may
// crash, read past the file, leave a strength that is not finite or leak
// from the component's heap.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "entities/anims/comp_anims.h"
#include "entities/anims/comp_lipsync.h"
#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "services/text/language.h"
#include "tests/support/scratch_folder.h"

namespace
{

cFxMemoryHeapPassThru gLuaHeap;
cFxMemoryHeapPassThru gLipsyncHeap;
std::string gSpeechPath;
Script::cScript* gScript = nullptr;

const char* const kVisemes[] = {"AA", "EH", "M", "F", "CONS", "X"};
constexpr int kVisemeCount = 6;
Entity::sAnim gVisemes[kVisemeCount];

struct sFoundLine
{
    std::string mName;
    int mKeyFrames = 0;
};

// The complete lines before the first record cut short, read as the format
// says.
std::vector<sFoundLine> readLines(const std::uint8_t* data, std::size_t size)
{
    std::vector<sFoundLine> lines;
    std::size_t p = 0;
    while (p < size)
    {
        sFoundLine line;
        while (p < size && data[p] != 0)
            line.mName += static_cast<char>(data[p++]);
        if (p + 3 > size)
            break;
        line.mKeyFrames = data[p + 1] + 255 * data[p + 2];
        p += 3;
        bool whole = true;
        for (int k = 0; k < line.mKeyFrames && whole; ++k)
        {
            whole = p < size && size - p - 1 >= 2u * data[p];
            if (whole)
                p += 1 + 2u * data[p];
        }
        if (!whole)
            break;
        lines.push_back(line);
    }
    return lines;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
    return text;
}

// A viseme named by all 255 entries of a key frame at 255: 1 + 255.
constexpr float kMaxStrength = 256.001f;

void checkStrengths()
{
    for (const Entity::sAnim& viseme : gVisemes)
    {
        if (!std::isfinite(viseme.mStrength) || viseme.mStrength < 0.0f || viseme.mStrength > kMaxStrength)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Removed, with what the runs wrote in it, at the program's exit.
    static const enginetest::cScratchFolder scratch("speech_fuzz");
    const std::string root = scratch.path();
    std::system(("mkdir -p '" + root + "/lipsync/fuzz'").c_str());
    gSpeechPath = root + "/lipsync/fuzz/speech.bin";
    DVDSetDiscRoot(root.c_str());
    NANDSetRootDirectory(root.c_str());
    hcBaseInit(0, nullptr, false, false);
    gLuaHeap.init("FuzzLua", 1 << 28);
    gLipsyncHeap.init("FuzzLipsync", 1 << 28);
    Mem::luaSmallAllocs = Mem::luaLargeAllocs = &gLuaHeap;
    Language::getLanguageRecord().mAudioFolder = "fuzz";
    gScript = new Script::cScript("speech fuzz");
    // Phoneme i shows viseme i mod 6.
    std::string table = "g_phonemeToViseme = {";
    for (int v = 0; v < kVisemeCount; ++v)
    {
        table += std::string("{{'") + kVisemes[v] + "'}, {";
        for (int i = v; i < Entity::cCompLipsync::kPhonemeCount; i += kVisemeCount)
            table += std::string("'") + Entity::cCompLipsync::mPhonemes[i] + "', ";
        table += "}}, ";
    }
    table += "}";
    if (luaL_dostring(gScript->getLuaState(), table.c_str()) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(gSpeechPath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    for (Entity::sAnim& viseme : gVisemes)
        viseme.stop();
    {
        Entity::cCompLipsync lipsync(1, *gScript);
        for (int v = 0; v < kVisemeCount; ++v)
            lipsync.addVisemeAnim(kVisemes[v], gVisemes[v]);
        lipsync.loadAssets(gLipsyncHeap);
        const std::vector<sFoundLine> lines = readLines(data, size);
        for (const sFoundLine& line : lines)
        {
            lipsync.startLipsync(line.mName.c_str());
            if (!lipsync.isActive())
                std::abort();
            // A later line of the same name hides this one.
            int keyFrames = line.mKeyFrames;
            for (const sFoundLine& other : lines)
                if (lowerAscii(other.mName) == lowerAscii(line.mName))
                    keyFrames = other.mKeyFrames;
            const float duration = static_cast<float>(keyFrames) / 30.0f;
            // A twelfth of the line a step, and never less than a video frame.
            const float step = std::fmax(duration / 12.0f, 1.0f / 60.0f);
            lipsync.update(0.0f);
            for (int i = 0; i < 16 && lipsync.isActive(); ++i)
            {
                lipsync.update(i % 3 == 0 ? 1.0f / 30.0f : step);
                checkStrengths();
            }
            lipsync.update(duration + 1.0f);
            if (lipsync.isActive())
                std::abort();
            checkStrengths();
        }
        // A name that a cut-short record held is not known, unless a whole
        // line holds it too.
        std::size_t end = 0;
        while (end < size && data[end] != 0)
            ++end;
        if (lines.empty() && end == size && size > 0)
        {
            lipsync.startLipsync(std::string(reinterpret_cast<const char*>(data), size).c_str());
            if (lipsync.isActive())
                std::abort();
        }
        lipsync.update(0.02f);
        lipsync.unloadAssets();
    }
    if (gLipsyncHeap.getUsedBytes() != 0)
        std::abort();
    return 0;
}
