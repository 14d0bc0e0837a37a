#pragma once

// Definition files for tests: built from descriptor bodies, served by the test
// interface and loaded into the library's set.

#include "particles/format/particle_set.h"
#include "tests/particles/particle_test_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct STestPD
{
    int mType;
    std::string mName;
    // Lines, each without its line end.
    std::vector<std::string> mBody;
};

// A whole file: magic, version, count, then each descriptor and separator.
inline std::string DefinitionFile(const std::vector<STestPD>& pds, const std::string& version = "2.000000")
{
    std::string text = "ParticleSystemEd_File_(C)2004_Zorv_Ltd\r\nFile_Version " + version +
                       "\r\nNum_Particle_Descriptors " + std::to_string(pds.size()) + "\r\n";
    for (const STestPD& pd : pds)
    {
        text += "Particle_Descriptor_Type " + std::to_string(pd.mType) + "\r\n";
        text += "Particle_Descriptor_Name " + pd.mName + "\r\n";
        for (const std::string& line : pd.mBody)
        {
            text += line + "\r\n";
        }
        text += std::string(65, '*') + "\r\n";
    }
    return text;
}

class DefinitionFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SPSInit init = TestParticleInit(1, 8);
        ASSERT_TRUE(mPI.Init(&init));
    }

    // Serves text under the set's directory root and loads it.
    bool Load(const std::string& name, const std::string& text)
    {
        mPI.mFiles[std::string(mPI.GetParticleSetDirectoryRoot()) + name] = text;
        return mPI.LoadAll(name.c_str(), true);
    }
    bool Load(const std::string& name, const std::vector<STestPD>& pds) { return Load(name, DefinitionFile(pds)); }

    template <class T> T* Get(const char* space, const char* name)
    {
        return static_cast<T*>(PARTICLE_SET.GetPD(space, name));
    }

    CTestParticleInterface mPI;
};
