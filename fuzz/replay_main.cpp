// The main of a fuzz target in the replay build: runs the target once over
// the empty input and once over each file it is given (a folder: each of its
// files, in name order), as libFuzzer runs a corpus, with any compiler and
// no fuzzing engine. A target that stops the program fails the run; the
// files are read into blocks of their exact size, so that a sanitizer build
// catches a read past an input's end.
//
//   replay_fuzz_target file-or-folder...

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{

// The inputs the arguments name; an argument that names nothing readable is
// an error (a corpus that went missing must not pass as an empty one).
bool collectInputs(const char* argument, std::vector<std::filesystem::path>& inputs)
{
    std::error_code error;
    const std::filesystem::path path(argument);
    if (std::filesystem::is_regular_file(path, error))
    {
        inputs.push_back(path);
        return true;
    }
    if (!std::filesystem::is_directory(path, error))
    {
        std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", argument);
        return false;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        if (entry.is_regular_file(error))
            files.push_back(entry.path());
    if (error || files.empty())
    {
        std::fprintf(stderr, "replay: the folder %s holds no input\n", argument);
        return false;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
}

bool readInput(const std::filesystem::path& path, std::unique_ptr<std::uint8_t[]>& data, std::size_t& size)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff end = file ? std::streamoff(file.tellg()) : -1;
    if (end < 0)
        return false;
    size = std::size_t(end);
    data.reset(new std::uint8_t[size]);
    file.seekg(0);
    return bool(file.read(reinterpret_cast<char*>(data.get()), std::streamsize(size)));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
        if (!collectInputs(argv[i], inputs))
            return 1;
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    const std::unique_ptr<std::uint8_t[]> empty(new std::uint8_t[0]);
    LLVMFuzzerTestOneInput(empty.get(), 0);
    for (const std::filesystem::path& path : inputs)
    {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t size = 0;
        if (!readInput(path, data, size))
        {
            std::fprintf(stderr, "replay: %s could not be read\n", path.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(data.get(), size);
    }
    std::printf("replay: %zu inputs and the empty one ran\n", inputs.size());
    return 0;
}
