// Object-stream files from a readable description.
//
// The description mirrors the file's object tree, one statement a line ("#"
// starts a comment):
//
//   Property = value              a value ("quotes" keep blanks)
//   Property = [a, b, c]          the elements of a value array, or the
//                                 floats of a vector-like value (repeated:
//                                 the elements of an array of them)
//   Property = @label             a reference to the object so labelled
//   Property [Class] [@label] {   an object (an element, when repeated); the
//   ...                           class defaults to the property's own, and
//   }                             must be named where that one is abstract
//
// The statements at the top are those of the root object, whose class the
// caller names. Properties are written in the order the description first
// gives them. Every property, class, enum member, number and label is
// checked against the reflected types before anything is written, so a
// mistake is reported with its line rather than being dropped by the loader.
//
// A primitive set of the console (cHcPrimitiveSetDescWii) is given by its
// vertices and indices instead of its properties and binary blocks:
//
//   PrimitiveSetByDesc cHcPrimitiveSetDescWii {
//     Format = [POSITION, NORMAL, TEXCOORD0]
//     Vertex = [x y z, nx ny nz, u v]     # one a line, fields in format order
//     Strip = [0 1 2 3]                   # and/or
//     Triangles = [0 1 2, 2 1 3]
//   }
//
// (see primitive_set_blobs.h for the fields and how lists are joined).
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

// Writes the file the description (read from `sourceName`, for messages)
// gives, with a root object of `rootClass`, into `bytes`. False with `error`
// ("source:line: what") when the description is not a valid file.
bool writeObjectDescription(const std::string& description, const std::string& sourceName,
                            const char* rootClass, eObjectStream stream, std::vector<uint8_t>& bytes,
                            std::string& error);

// asset_tool COMMAND DESCRIPTION -o OUT [--binary], for a command writing
// files whose root is `rootClass` (`what` names them in the summary): exit
// status 0 done, 1 the description is not valid (or OUT cannot be written;
// nothing is left under OUT), 2 bad arguments. `argv[1]` is the command's
// name.
int runDescriptionCommand(int argc, char** argv, const char* rootClass, const char* what);

} // namespace Asset
