// The depth-sorted list of a view port: subtrees queued during a frame and
// drawn far to near after the view port's scene. Stand-in: it holds nothing,
// so addNode refuses (the caller then draws at once) and drawing it draws
// nothing; it counts its opens and draws.
#pragma once

class cHcSceneGraphNode;

class cHcZSortedSceneGraph
{
public:
    void open()
    {
        mOpen = true;
        ++mOpenCount;
    }
    bool addNode(float, const cHcSceneGraphNode&, bool, bool, int) { return false; }
    void draw()
    {
        mOpen = false;
        ++mDrawCount;
    }
    static void shutdownAll();
    static void shutdownRegistry();

    float mFarDistance = 0.0f;
    bool mOpen = false;
    int mOpenCount = 0;
    int mDrawCount = 0;
};
