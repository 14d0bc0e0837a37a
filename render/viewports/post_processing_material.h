// The materials of the full-screen effects as a file describes them: a name
// and float and vector parameters for each. Stand-in: the values a file
// gives are kept and no effect uses them yet.
#pragma once

#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"
#include "render/shaders/shader_table.h"

class cHcPostProcessingMaterialDescriptor
{
public:
    void setMaterialName(const cFxString<char>& name) { mMaterialName = name; }
    const cFxString<char>& getMaterialName() const { return mMaterialName; }

    void setFloatParamCount(int count) { mFloatParams.resize(count); }
    int getFloatParamCount() const { return static_cast<int>(mFloatParams.getCount()); }
    // 0 outside the table, whose elements are refused.
    float getFloatParam(int index) const
    {
        const float* value = mFloatParams.find(index);
        return value != nullptr ? *value : 0.0f;
    }
    bool setFloatParam(int index, float value) { return mFloatParams.set(index, value); }

    void setVectorParamCount(int count) { mVectorParams.resize(count); }
    int getVectorParamCount() const { return static_cast<int>(mVectorParams.getCount()); }
    // Zero outside the table, whose elements are refused.
    cFxVector4 getVectorParam(int index) const
    {
        const cFxVector4* value = mVectorParams.find(index);
        return value != nullptr ? *value : cFxVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    bool setVectorParam(int index, const cFxVector4& value) { return mVectorParams.set(index, value); }

private:
    cFxString<char> mMaterialName;
    tHcShaderTable<float> mFloatParams{"cHcPostProcessingMaterialDescriptor::FloatParam"};
    tHcShaderTable<cFxVector4> mVectorParams{"cHcPostProcessingMaterialDescriptor::VectorParam"};
};

class cHcPostProcessingMaterialDescriptors
{
public:
    void setMaterialCount(int count) { mMaterials.resize(count); }
    int getMaterialCount() const { return static_cast<int>(mMaterials.getCount()); }
    // Null outside the descriptors the count made.
    cHcPostProcessingMaterialDescriptor* getMaterial(int index) const { return mMaterials.find(index); }

private:
    tHcShaderTable<cHcPostProcessingMaterialDescriptor> mMaterials{
        "cHcPostProcessingMaterialDescriptors::Material"};
};
