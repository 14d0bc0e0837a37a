// Models. Stand-in: no model is ever loaded.
#pragma once

class cHcGeometry
{
public:
    static void staticInit();
    static void staticTidyUp();
    static void removeAll();

    static bool mIsThreadSafe;
};
