// audio_tool: the sound authoring tool. Event projects and their banks from
// readable descriptions, test tones, and events rendered to WAV files; see
// tools/README.md and tools/audio/sound_description.h. --help or -h prints
// the usage.
#include <cstdio>
#include <cstring>

#include "tools/audio/audio_commands.h"

namespace
{
constexpr const char* kUsageText =
    "usage: audio_tool project DESCRIPTION -o OUT.fev [--version V]\n"
    "       audio_tool tone OUT.wav|OUT.ogg [options]\n"
    "       audio_tool render PROJECT.fev -o OUT.wav [--seconds S] [--cue NAME] [EVENT_PATH ...]\n";
} // namespace

int main(int argc, char** argv)
{
    const char* command = argc > 1 ? argv[1] : "";
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0)
    {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (std::strcmp(command, "project") == 0)
        return AudioTool::runProjectCommand(argc, argv);
    if (std::strcmp(command, "tone") == 0)
        return AudioTool::runToneCommand(argc, argv);
    if (std::strcmp(command, "render") == 0)
        return AudioTool::runRenderCommand(argc, argv);
    std::fprintf(stderr, "audio_tool: the command is project, tone or render\n%s", kUsageText);
    return 2;
}
