// The depth-sorted list of a view port: subtrees queued during a frame and
// drawn far to near after the view port's scene. Stand-in: nothing is ever
// queued, so drawing it draws nothing; it counts its draws.
#pragma once

class cHcZSortedSceneGraph
{
public:
    void draw() { ++mDrawCount; }
    static void shutdownAll();
    static void shutdownRegistry();

    int mDrawCount = 0;
};
