// Skeletal animations. Stand-in: only the switch that makes loading safe on
// the background worker.
#pragma once

class cAnimation
{
public:
    static bool mIsThreadSafe;
};
