// Shader group files from a readable description.
//
// The description mirrors the group's object tree, one statement a line
// ("#" starts a comment):
//
//   Property = value            a value ("quotes" keep blanks)
//   Property = [a, b, c]        the elements of a value array
//   Property [Class] {          an object (an element, when repeated); the
//   ...                         class defaults to the property's own, and
//   }                           must be named where that one is abstract
//
// The statements at the top are those of the root cHcShaderGroup. Every
// property, class, enum member and number is checked against the reflected
// types before anything is written, so a mistake is reported with its line
// rather than being dropped by the loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Asset
{

enum class eObjectStream
{
    Xml,
    Binary,
};

// Writes the group the description (read from `sourceName`, for messages)
// gives into `bytes`. False with `error` ("source:line: what") when the
// description is not a valid group.
bool writeShaderGroup(const std::string& description, const std::string& sourceName, eObjectStream stream,
                      std::vector<uint8_t>& bytes, std::string& error);

} // namespace Asset

namespace Asset
{

// asset_tool shaders DESCRIPTION -o OUT [--binary]: exit status 0 done, 1 the
// description is not a valid group (or OUT cannot be written), 2 bad
// arguments. `argv[1]` is the command's name.
int runShadersCommand(int argc, char** argv);

} // namespace Asset
