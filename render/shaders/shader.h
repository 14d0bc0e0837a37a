// Shaders and their registry. Stand-in: loading a group records its folder
// and name and loads nothing.
#pragma once

class cHcShader
{
public:
    static void initRegistry();
    static void shutdownRegistry();
    static void removeAll();
    static bool loadGroup(const char* folder, const char* name);

    static bool mIsThreadSafe;
    static bool mRegistryInitialised;
    // The last group asked for (test support).
    static const char* mLastGroupFolder;
    static const char* mLastGroupName;
};
