// particle_numbers_fuzz: arbitrary field values for animated numbers, the
// function descriptors they refer to (in any graph, circles included), a
// colour range and the particle they are evaluated for. GetVal,
// ParticleFunction and GetColour must neither crash, hang nor run into
// undefined behaviour, whatever the values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "particles/descriptors/control/colour_range_descriptor.h"
#include "particles/descriptors/control/function_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle.h"
#include "particles/runtime/particle_manager.h"

namespace
{

// Decodes the input, field by field in a fixed order, into four function descriptors, a colour
// range, a frame of reference and a particle, then evaluates every number and colour at one time
// value read last. Each animated number may link to any of the four functions or to the colour
// range, so links can form cycles. The order of the reads is the input's format: moving a read
// changes what every later byte means.
constexpr int kFunctions = 4;

// Hands out the input's bytes as fields; zeros once they run out.
class CFieldReader
{
public:
    CFieldReader(const std::uint8_t* data, std::size_t size) : mpData(data), mSize(size) {}

    // Past the end every byte reads as 0, so a short input still fills every field.
    std::uint8_t Byte() { return mPos < mSize ? mpData[mPos++] : 0; }
    std::int32_t Int()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
        {
            // Big-endian: bytes 01 02 03 04 give 0x01020304; with only 0xAB left, the missing
            // bytes are 0 and the result is 0xAB000000.
            v = v << 8 | Byte();
        }
        return static_cast<std::int32_t>(v);
    }
    float Float()
    {
        // The integer's bits are reused as a float, so NaN, the infinities and subnormals are all
        // reachable.
        const std::int32_t bits = Int();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const std::uint8_t* mpData;
    std::size_t mSize;
    std::size_t mPos = 0;
};

void readNumber(CFieldReader& in, CNumber& n, CPDFunction* functions, CParticleDescriptor* other)
{
    n.mValue = in.Float();
    const std::uint8_t link = in.Byte();
    // Link 0 to 3 picks a function (possibly the one being filled), 4 picks the colour range
    // passed as other, and 5 to 255 leave the number unlinked.
    n.mpFunction = link < kFunctions ? &functions[link] : (link == kFunctions ? other : nullptr);
    n.miInput = in.Int();
    n.mPeriod = in.Float();
    n.mbRandomPhase = in.Int();
    n.miChannel = in.Int();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFieldReader in(data, size);
    CPDFunction functions[kFunctions];
    CPDColourRange range;
    for (CPDFunction& f : functions)
    {
        // Every function gets the colour range as other, so a function can point at the range
        // whose channels point back at functions.
        readNumber(in, f.Param_A, functions, &range);
        readNumber(in, f.Param_B, functions, &range);
        readNumber(in, f.Param_C, functions, &range);
        readNumber(in, f.Param_D, functions, &range);
        f.Param_Function = in.Int();
        f.Clip = in.Int();
    }
    CNumber* channels[] = {&range.Start_Red,        &range.Start_Green,     &range.Start_Blue,
                           &range.Start_Alpha,      &range.End_Red,         &range.End_Green,
                           &range.End_Blue,         &range.End_Alpha,       &range.Transition_Red,
                           &range.Transition_Green, &range.Transition_Blue, &range.Transition_Alpha};
    for (CNumber* n : channels)
    {
        readNumber(in, *n, functions, &range);
    }
    range.Use_End = in.Int();
    range.Use_Transition = in.Int();
    range.Transition_Point = in.Float();
    range.miColourMode = in.Int();
    for (FTColour* c :
         {&range.mStartColour, &range.mEndColour, &range.mTransitionColour, &range.mFixedColour})
    {
        *c = FTColour{in.Byte(), in.Byte(), in.Byte(), in.Byte()};
    }

    CParticleFoR frame;
    for (float& channel : frame.mChannels)
    {
        channel = in.Float();
    }
    CParticle particle;
    particle.mRandom = in.Float();
    particle.mBirthTime = in.Float();
    const std::uint8_t shape = in.Byte();
    // Shape 0 passes no particle, 2 a particle without a frame, and 3 a particle with one; with
    // shape 1 the frame is attached but the particle is not passed.
    particle.mpFoR = shape & 1 ? &frame : nullptr;
    CParticle* p = shape & 2 ? &particle : nullptr;
    // Set on every input, so no earlier input's time carries over.
    PARTICLE_MANAGER.mTime = in.Float();

    const float t = in.Float();
    // Volatile stores keep each evaluation from being dropped as unused.
    volatile float sink = 0.0f;
    for (CPDFunction& f : functions)
    {
        sink = f.Param_A.GetVal(t, p);
        sink = ParticleFunction(t, f.Param_A, f.Param_B, f.Param_C, f.Param_D, f.Param_Function, f.Clip, p);
    }
    for (CNumber* n : channels)
    {
        sink = n->GetVal(t, p);
    }
    FTColour out;
    range.GetColour(t, out, p);
    functions[0].GetColour(t, out, p);
    (void)sink;
    return 0;
}
