/*
 * Binds the generic object-description writer and command runner to two root type names. Shader
 * group files and model files therefore differ only in the root name passed through and in the
 * label the command uses in its messages.
 */
#include "tools/asset/description_commands.h"

namespace Asset
{
namespace
{

constexpr const char* kShaderGroupRoot = "cHcShaderGroup";
constexpr const char* kModelRoot = "cHcGeometry";

} // namespace

bool writeShaderGroup(const std::string& description, const std::string& sourceName, eObjectStream stream,
                      std::vector<uint8_t>& bytes, std::string& error)
{
    return writeObjectDescription(description, sourceName, kShaderGroupRoot, stream, bytes, error);
}

int runShadersCommand(int argc, char** argv)
{
    return runDescriptionCommand(argc, argv, kShaderGroupRoot, "shader group");
}

bool writeModel(const std::string& description, const std::string& sourceName, eObjectStream stream,
                std::vector<uint8_t>& bytes, std::string& error)
{
    return writeObjectDescription(description, sourceName, kModelRoot, stream, bytes, error);
}

int runModelCommand(int argc, char** argv)
{
    return runDescriptionCommand(argc, argv, kModelRoot, "model");
}

} // namespace Asset
