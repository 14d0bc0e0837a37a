// audio_tool: the sound authoring tool. Event projects and their banks from
// readable descriptions, test tones, and events rendered to WAV files; see
// tools/README.md and tools/audio/sound_description.h.
#include <cstdio>
#include <cstring>

#include "tools/audio/audio_commands.h"

int main(int argc, char** argv)
{
    const char* command = argc > 1 ? argv[1] : "";
    if (std::strcmp(command, "project") == 0)
        return AudioTool::runProjectCommand(argc, argv);
    if (std::strcmp(command, "tone") == 0)
        return AudioTool::runToneCommand(argc, argv);
    if (std::strcmp(command, "render") == 0)
        return AudioTool::runRenderCommand(argc, argv);
    std::fprintf(stderr, "audio_tool: the command is project, tone or render\n"
                         "usage: audio_tool project DESCRIPTION -o OUT.fev [--version V]\n"
                         "       audio_tool tone OUT.wav|OUT.ogg [options]\n"
                         "       audio_tool render PROJECT.fev -o OUT.wav [--seconds S] [--cue NAME] [EVENT_PATH ...]\n");
    return 2;
}
