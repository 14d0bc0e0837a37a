// The sound authoring tool's commands; `argv[1]` is the command's name. Exit
// status 0 done, 1 the input cannot be made into what was asked (nothing is
// left under the output names), 2 bad arguments.
#pragma once

namespace AudioTool
{

// audio_tool project DESCRIPTION -o OUT.fev [--version V]
int runProjectCommand(int argc, char** argv);
// audio_tool tone OUT.wav|OUT.ogg [--shape sine|square|noise] [--frequency HZ]
//                [--seconds S] [--rate HZ] [--channels N] [--amplitude A] [--quality Q]
int runToneCommand(int argc, char** argv);
// audio_tool render PROJECT.fev -o OUT.wav [--seconds S] [--cue NAME] [EVENT_PATH ...]
int runRenderCommand(int argc, char** argv);

} // namespace AudioTool
