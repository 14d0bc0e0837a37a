// Full-screen effects applied after a view port's scene. This platform has
// none: every operation does nothing.
#pragma once

class cHcViewPort;

class cHcPostProcessingManager
{
public:
    void init(cHcViewPort*) {}
    void update() {}
};
