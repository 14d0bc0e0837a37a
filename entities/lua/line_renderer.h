// The line renderer entity, whose script adds debug lines, markers, spheres
// and circles each frame. Stand-in until the entity lands: the six
// operations its script calls, each recorded in order and nothing drawn.
#pragma once

#include <vector>

namespace Entity
{

class cLuaLineRenderer
{
public:
    enum eCall : int
    {
        kReset,
        kTidyup,
        kSphere,
        kLine,
        kMarker,
        kCircle,
    };

    struct sCall
    {
        eCall mCall;
        std::vector<float> mArguments;
    };

    void reset();
    void tidyup();
    void addSphere(float x, float y, float z, float radius);
    void addLine(float x0, float y0, float z0, float x1, float y1, float z1);
    void addMarker(float x, float y, float z, float size);
    void addCircle(float x, float y, float z, float radius, float angleX, float angleY, float angleZ);

    const std::vector<sCall>& getCalls() const { return mCalls; }

private:
    std::vector<sCall> mCalls;
};

} // namespace Entity
