// Where a shape puts the children an emitter makes.
#include "particles/descriptors/control/shape_descriptor.h"
#include "particles/runtime/particle.h"

namespace
{
constexpr int kRing = 0;
constexpr int kSphere = 1;
constexpr int kBox = 2;
constexpr float kTwoPi = 6.2831855f;

// One uniform draw in [-1, 1).
float unitDraw()
{
    return FRAND(1.0f);
}
} // namespace

void CPDShape::ShapeParticle(CParticle* p, float t, int index, int count)
{
    if (count == -1)
    {
        count = Num_Particles;
    }
    const float r = Radius.GetVal(t, p);
    FTVector& pos = p->mPos;
    switch (Type)
    {
    case kRing:
    {
        float s;
        float c;
        FastSinCos(kTwoPi * static_cast<float>(index) / static_cast<float>(count), s, c);
        switch (Ring_Axis)
        {
        case 0:
            pos.Set(0.0f, r * s, -r * c);
            break;
        case 1:
            pos.Set(r * s, 0.0f, -r * c);
            break;
        case 2:
            pos.Set(r * s, -r * c, 0.0f);
            break;
        default:
            break;
        }
        break;
    }
    case kSphere:
    {
        // The direction is a normalised point of the cube, not uniform over
        // the sphere, and the distance is uniform along the diameter, not in
        // volume: effects are tuned to this spread.
        const float z = unitDraw();
        const float y = unitDraw();
        const float x = unitDraw();
        FTVector offset(x, y, z, 0.0f);
        const float length = offset.Magnitude();
        if (length != 0.0f)
        {
            offset /= length;
        }
        offset *= Hollow ? r : unitDraw() * r;
        if (Hemisphere && offset.y < 0.0f)
        {
            offset.y = -offset.y;
        }
        pos.Set(offset.x, offset.y, offset.z);
        break;
    }
    case kBox:
    {
        const float z = RandomSZ * unitDraw() * r;
        const float y = RandomSY * unitDraw() * r;
        const float x = RandomSX * unitDraw() * r;
        pos.Set(x, y, z);
        break;
    }
    default:
        break;
    }
    pos += FTVector(Pos_X.GetVal(t, p), Pos_Y.GetVal(t, p), Pos_Z.GetVal(t, p), 0.0f);
}
