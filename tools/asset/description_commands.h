// The description commands: shader group files (root cHcShaderGroup) and model files (root
// cHcGeometry) from readable descriptions; see object_description.h for the
// language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/asset/object_description.h"

namespace Asset
{

bool writeShaderGroup(const std::string& description, const std::string& sourceName, eObjectStream stream,
                      std::vector<uint8_t>& bytes, std::string& error);

// asset_tool shaders DESCRIPTION -o OUT [--binary]
int runShadersCommand(int argc, char** argv);

bool writeModel(const std::string& description, const std::string& sourceName, eObjectStream stream,
                std::vector<uint8_t>& bytes, std::string& error);

// asset_tool model DESCRIPTION -o OUT [--binary]
int runModelCommand(int argc, char** argv);

} // namespace Asset
