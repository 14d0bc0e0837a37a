// The full herding scene, for the frame-budget benchmark and the allocation
// test: the game started on a copy of the sample disc, made at run time,
// whose first gamestate is the disc's herding gamestate with a level of its
// own. That level runs the disc's herding level script and, before its
// entities are created, gives every "chickenRun" entity the most chickens
// the entity allows, keeps it running with four dogs, and adds an emitter
// that keeps 2,000 sprites alive (a definition file written into the copy).
// Four remotes point at the screen, their pointers circling the field.
//
// One scene per process: the game's start-up cannot be undone.
#pragma once

#include <string>

namespace HerdingScene
{

// Live sprites the scene's emitter keeps: about 20 born a frame, each living
// 100 frames.
constexpr int kLiveParticles = 2000;

// Copies the disc at `sampleDisc` (without its sources) into a new folder
// under the system's temporary folder and adds the scene's scripts and
// particle definitions. Empty, with the reason in error, when it cannot.
std::string makeSceneDisc(const std::string& sampleDisc, std::string& error);
void removeSceneDisc(const std::string& folder);

// Starts the game on the copy, headless on the deterministic video clock
// (its settings and profile kept under the copy), with the herding scene
// current, then runs frames until the chickens are placed and the live
// particles have reached their count. False, with the reason, when the scene
// does not come up.
bool startScene(const std::string& sceneDisc, std::string& error);

// Points the four remotes for the next frame and runs one turn of the frame
// loop: update, draw and the retrace.
void runFrame();

struct sSceneFigures
{
    int mChickensInPlay = 0; // not penned, summed over the chickenRun entities
    int mChickenSlots = 0;   // their maxNumChickens
    int mActiveDogs = 0;
    int mLiveParticles = 0; // every live particle of the particle world
};
sSceneFigures sceneFigures();

} // namespace HerdingScene
