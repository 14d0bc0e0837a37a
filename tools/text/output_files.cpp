/*
 * Writes a set of files as a group: each goes first to its path plus ".part", and only when every
 * write succeeds are they renamed onto their paths, in order. Any failure deletes what was already
 * renamed and every .part file. Also reads a whole file into bytes.
 */
#include "tools/text/output_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace Text
{

bool writeOutputFiles(const std::vector<sOutputFile>& files, std::string& error)
{
    size_t written = 0;
    // Stops at the first file whose write or close fails, leaving written as its index; on success
    // it ends equal to files.size().
    for (; written < files.size(); ++written)
    {
        const sOutputFile& file = files[written];
        std::ofstream out(file.mPath + ".part", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.mBytes.data()), std::streamsize(file.mBytes.size()));
        out.close();
        if (!out)
            break;
    }
    if (written == files.size())
    {
        size_t renamed = 0;
        while (renamed < files.size() &&
               std::rename((files[renamed].mPath + ".part").c_str(), files[renamed].mPath.c_str()) == 0)
            ++renamed;
        if (renamed == files.size())
            return true;
        // A rename failed: the destinations already renamed are deleted, and written takes the
        // failing index so the message names that file.
        for (size_t i = 0; i < renamed; ++i)
            std::remove(files[i].mPath.c_str());
        written = renamed;
    }
    error = files[written].mPath + ": cannot write";
    for (const sOutputFile& file : files)
        std::remove((file.mPath + ".part").c_str());
    return false;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

} // namespace Text
