// Files a tool writes together: each goes beside its destination first and
// all are renamed into place at the end, so a failure leaves none of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Text
{

struct sOutputFile
{
    std::string mPath;
    std::vector<uint8_t> mBytes;
};

// False with a message naming the file that could not be written; nothing
// of any of the files is left then.
bool writeOutputFiles(const std::vector<sOutputFile>& files, std::string& error);

// The whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

} // namespace Text
