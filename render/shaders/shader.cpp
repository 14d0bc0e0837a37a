#include "render/shaders/shader.h"

bool cHcShader::mIsThreadSafe = false;
bool cHcShader::mRegistryInitialised = false;
const char* cHcShader::mLastGroupFolder = nullptr;
const char* cHcShader::mLastGroupName = nullptr;

void cHcShader::initRegistry()
{
    mRegistryInitialised = true;
}

void cHcShader::shutdownRegistry()
{
    mRegistryInitialised = false;
}

void cHcShader::removeAll() {}

bool cHcShader::loadGroup(const char* folder, const char* name)
{
    mLastGroupFolder = folder;
    mLastGroupName = name;
    return true;
}
