/*
 * Builds a copy of a sample disc in a temporary folder that boots straight into a herding scene,
 * starts the game on it, and then drives and measures that scene frame by frame. makeSceneDisc
 * copies the disc and adds a gamestate, a level, a particle file and the settings that point at
 * them. startScene aims the program at that copy, starts it on the video clock and runs frames
 * until the scene is up. runFrame and sceneFigures are then called in turn. removeSceneDisc
 * deletes the folder afterwards. gFrame is the only state shared between calls, and it sets where
 * the remote pointers are on each frame.
 */
#include "tests/game/scene/herding_scene.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "entities/herding/chicken_run.h"
#include "game/app.h"
#include "game/frame_loop.h"
#include "game/gamestates/bootup.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/gamestates/lua_gamestate.h"
#include "game/gamestates/lua_gamestate_manager.h"
#include "game/levels/new_level.h"
#include "game/levels/session_mngr.h"
#include "game/start_up.h"
#include "particles/runtime/particle_manager.h"
#include "platform/dvd/dvd.h"
#include "platform/os/time_source.h"
#include "platform/vi/vi.h"
#include "platform/wpad/wpad_host.h"
#include "render/draw_start_up.h"

namespace HerdingScene
{

namespace
{

namespace fs = std::filesystem;

// The first gamestate of the copy: the disc's herding gamestate with the
// scene's level, never leaving (its requests to go elsewhere are dropped),
// and a round of four players started when the level offers one.
constexpr const char* kGamestate = R"(-- The herding scene of the frame-budget benchmark.
dofile("@app:Scripts/gamestates/herding.lua")
luaGamestate = luaGamestate or {}
luaGamestate.entityLists = { "@app:Scripts/levels/herdingSceneLevel.lua" }
luaGamestate.neighbouringGamestates = {}

local discUpdate = luaGamestate.onUpdate
function luaGamestate:onUpdate(dt)
    if discUpdate ~= nil then
        discUpdate(self, dt)
    end
    return "continue"
end

local discActivated = luaGamestate.onActivated
function luaGamestate:onActivated()
    if discActivated ~= nil then
        discActivated(self)
    end
    if type(herdingStartRound) == "function" then
        herdingStartRound(4)
    end
end
)";

// The scene's level: the disc's herding level, its chicken runs at the
// entity's maximum with four dogs, kept running whatever the level's round
// does, and a list of the scene's own with the 2,000-particle emitter (and a
// particle manager, should the level have none).
constexpr const char* kLevelFormat = R"(-- The herding scene of the frame-budget benchmark.
dofile("@app:Scripts/levels/herdingLevel.lua")

local chickens = %d
local runs = {}
local hasParticleManager = false
for _, list in ipairs(g_entityListsCreationOrder) do
    local entities = _G[list.name]
    if type(entities) == "table" then
        for _, entity in pairs(entities) do
            if type(entity) == "table" and entity.cppType == "chickenRun" then
                entity.maxNumChickens = chickens
                entity.startNumChickens = chickens
                runs[#runs + 1] = entity
            elseif type(entity) == "table" and entity.cppType == "particleManager_quembra" then
                hasParticleManager = true
            end
        end
    end
end

local order = {}
if not hasParticleManager then
    order[#order + 1] = { name = "particles" }
end
order[#order + 1] = { name = "swarm" }
g_entityListsCreationOrder[#g_entityListsCreationOrder + 1] = { name = "g_sceneEffects", maxEntities = 2 }
g_sceneEffects = {
    data = { creationOrder = order },
    particles = { cppType = "particleManager_quembra" },
    swarm = {
        cppType = "particleEmitter",
        quembraNamespace = "sceneSwarm",
        quembraEmitter = "Swarm",
        repeatEffect = true,
        position = { x = 0, y = 0, z = -0.5 },
    },
}

local levelUpdate = updateEntities
function updateEntities(dt, paused)
    if levelUpdate ~= nil then
        levelUpdate(dt, paused)
    end
    for _, run in ipairs(runs) do
        run.running = true
        run.visible = true
        run.padMask = 30
    end
end
)";

// Sprites of the "spark" texture living 100 frames, drifting from the
// middle of the field. 29 are asked for a frame: past 40 % of the pool's
// 4,096 records the particle world drops a share of new sprites (30 % at
// 2,000 live), so that about 20 a frame are born and 2,000 live.
constexpr const char* kParticles = R"(ParticleSystemEd_File_(C)2004_Zorv_Ltd
File_Version 2.000000
Num_Particle_Descriptors 2
Particle_Descriptor_Type 2
Particle_Descriptor_Name Swarm
Emit_Per_Turn 29 NONE
Life 1000000
Particle_Descriptor Mote
Initial_Velocity_X 0 NONE
Initial_Velocity_Y 0 NONE
Initial_Velocity_Z 0 NONE
Velocity_Randomness 0.04 NONE
*****************************************************************
Particle_Descriptor_Type 1
Particle_Descriptor_Name Mote
Blend_Mode 0
Texture spark
Radius 0.08 NONE
Final_Radius 0.08
Life 100
*****************************************************************
)";

// makeSceneDisc renames the disc's own settings to quembraParticles.disc.lua and writes this text
// under the old name. The disc's list runs first, then "sceneSwarm" is added, which is the name of
// the .par file written to Data/ParticleSets.
constexpr const char* kParticleSettings = R"(-- The disc's particle effects and the scene's.
dofile("@app:Scripts/Effects/quembraParticles.disc.lua")
parFiles[#parFiles + 1] = { filename = "sceneSwarm" }
)";

// The initial gamestate names the script written to Scripts/gamestates/herdingScene.lua.
constexpr const char* kLevelConfig = R"(levelConfig = { initialGamestate = "herdingScene", levels = {} }
)";

// A failed open also leaves the stream failed, so checking the flush covers both opening and
// writing. Only this function sets error during the writes, which makeSceneDisc relies on.
bool writeFile(const fs::path& path, const std::string& text, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
    {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Counts runFrame calls and is never reset, so a second scene in the same process starts its
// pointers where the first one stopped.
int gFrame = 0;

// Remote k's pointer circles the field's middle, a quarter turn after k - 1.
void pointRemotes()
{
    for (int channel = 0; channel < 4; ++channel)
    {
        KPADStatus record = WPADHostRestingRecord();
        // The angle grows 0.05 radians a frame, so one circle takes about 126 frames. The
        // pointer's x spans ±0.45 and its y spans -0.4 to 0.6. At frame 0, channel 1 sits at angle
        // π/2, giving x 0 and y 0.6.
        const double angle = gFrame * 0.05 + channel * M_PI / 2;
        record.pointer.x = static_cast<float>(0.45 * std::cos(angle));
        record.pointer.y = static_cast<float>(0.1 + 0.5 * std::sin(angle));
        record.pointerValid = 1;
        WPADHostSetLive(channel, record);
    }
}

// Follows manager, then current Lua gamestate, then session manager, then level, and returns
// nullptr at the first missing link. This lets sceneFigures run before any level exists.
Level::cNewLevel* currentLevel()
{
    if (gGamestateMngr == nullptr)
        return nullptr;
    auto* manager = static_cast<Gamestate::cLuaGamestateMngr*>(
        gGamestateMngr->getState(Gamestate::eGamestate_luaGamestate));
    Gamestate::cLuaGamestate* current = manager != nullptr ? manager->getCurrentGamestate() : nullptr;
    if (current == nullptr || current->getSessionMngr() == nullptr)
        return nullptr;
    return current->getSessionMngr()->getLevel();
}

} // namespace

std::string makeSceneDisc(const std::string& sampleDisc, std::string& error)
{
    std::error_code failed;
    // mkdtemp rewrites the XXXXXX inside pattern's own buffer, so root is taken from pattern only
    // after the call.
    std::string pattern = (fs::temp_directory_path(failed) / "herding-scene-XXXXXX").string();
    if (failed || mkdtemp(pattern.data()) == nullptr)
    {
        error = "cannot make a temporary folder";
        return {};
    }
    const fs::path root(pattern);
    const fs::path disc = root / "disc";
    fs::create_directory(disc, failed);
    // If the iterator cannot open sampleDisc, failed is set and the loop body never runs. A copy
    // error stops the loop with failed still set.
    for (const fs::directory_entry& entry : fs::directory_iterator(sampleDisc, failed))
    {
        if (entry.path().filename() == "source")
            continue;
        fs::copy(entry.path(), disc / entry.path().filename(), fs::copy_options::recursive, failed);
        if (failed)
            break;
    }
    const fs::path scripts = disc / "Scripts";
    // herdingLevel.lua is required because the scene level runs it with dofile. Without it the
    // copy is useless and is deleted.
    if (failed || !fs::exists(scripts / "levels" / "herdingLevel.lua"))
    {
        error = "cannot copy the disc " + sampleDisc + (failed ? ": " + failed.message() : "");
        removeSceneDisc(root.string());
        return {};
    }
    // The rename's error stays in failed and is checked first below. If it failed, no file is
    // written and error is still empty at the check further down.
    fs::rename(scripts / "Effects" / "quembraParticles.lua",
               scripts / "Effects" / "quembraParticles.disc.lua", failed);
    char level[4096];
    // kMaxChickens fills the format's single %d, which sets both the maximum and the starting
    // count of every chicken run.
    std::snprintf(level, sizeof level, kLevelFormat, Entity::cChickenRun::kMaxChickens);
    if (failed || !writeFile(scripts / "Effects" / "quembraParticles.lua", kParticleSettings, error) ||
        !writeFile(disc / "Data" / "ParticleSets" / "sceneSwarm.par", kParticles, error) ||
        !writeFile(scripts / "levelConfig.lua", kLevelConfig, error) ||
        !writeFile(scripts / "gamestates" / "herdingScene.lua", kGamestate, error) ||
        !writeFile(scripts / "levels" / "herdingSceneLevel.lua", level, error))
    {
        // writeFile always sets error when it fails, so an empty error here can only mean the
        // rename failed.
        if (error.empty())
            error = "cannot rename the disc's particle settings";
        removeSceneDisc(root.string());
        return {};
    }
    return root.string();
}

// An empty folder is skipped so callers can pass makeSceneDisc's failed result unchecked. Removal
// errors are ignored.
void removeSceneDisc(const std::string& folder)
{
    std::error_code ignored;
    if (!folder.empty())
        fs::remove_all(folder, ignored);
}

bool startScene(const std::string& sceneDisc, std::string& error)
{
    const fs::path root(sceneDisc);
    // Points the config and data folders inside the scene folder, so whatever the program keeps
    // there is deleted along with it.
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    if (DVDSetDiscRoot((root / "disc").c_str()) == 0)
    {
        error = "the scene's disc cannot be the root: " + (root / "disc").string();
        return false;
    }
    // As the program runs headless: game time is the video clock's, and the
    // loads end in the frame they would on every run.
    VIHostSetClock(eVIHostClock::deterministic);
    OSHostSetTimeSource(VIHostGetRetraceTime);
    char program[] = "game";
    char* argv[] = {program, nullptr};
    // The two waits are set after startUp but before appInit, so the first gamestate's loads
    // already follow them.
    startUp(1, argv);
    Gamestate::cBootup::setWaitForLoads(true);
    Gamestate::cLuaGamestateMngr::setWaitForJobs(true);
    appInit(true);
    if (const char* problem = appStartProblem())
    {
        error = std::string("the scene's disc cannot start: ") + problem;
        return false;
    }
    // Channels 1 to 3 are connected so that pointRemotes moves four remotes, matching the
    // four-player round the gamestate starts.
    hcDrawBeginFirstFrame();
    for (int channel = 1; channel < 4; ++channel)
        WPADHostConnect(channel, WPAD_DEV_REMOTE);

    // Up: the chickens placed and the particles at their count, then a
    // second more for the dogs and the flock to spread.
    constexpr int kMostFrames = 600;
    // up stays -1 until a frame shows chicken slots and at least 95 % of kLiveParticles, using
    // integer arithmetic. The loop stops at the first such frame or after 600 frames.
    int up = -1;
    for (int frame = 0; frame < kMostFrames && up < 0; ++frame)
    {
        runFrame();
        const sSceneFigures figures = sceneFigures();
        if (figures.mChickenSlots > 0 && figures.mLiveParticles >= kLiveParticles * 95 / 100)
            up = frame;
    }
    if (up < 0)
    {
        // The error reports the figures from the last frame that was run.
        const sSceneFigures figures = sceneFigures();
        error = "the scene did not come up in " + std::to_string(kMostFrames) +
                " frames: " + std::to_string(figures.mChickenSlots) + " chicken slots, " +
                std::to_string(figures.mLiveParticles) + " live particles";
        return false;
    }
    // These are the 60 frames that give the dogs and the flock time to spread.
    for (int frame = 0; frame < 60; ++frame)
        runFrame();
    return true;
}

void runFrame()
{
    // The pointers are set before the loop turn so it reads this frame's positions. gFrame is
    // incremented after them, so the very first frame uses angle 0.
    pointRemotes();
    ++gFrame;
    gameLoopTurn();
}

sSceneFigures sceneFigures()
{
    sSceneFigures figures;
    // Particles are counted even when there is no level yet, which lets startScene watch them
    // rise.
    figures.mLiveParticles = PARTICLE_MANAGER.CountParticles(-1);
    Level::cNewLevel* level = currentLevel();
    if (level == nullptr)
        return figures;
    // Sums over every chicken run in every entity list. Slots are each run's maximum; a chicken
    // counts as in play whenever its pen state is not kPenned; dogs count their mActive value
    // across all kNumDogs.
    for (int list = 0; list < level->getNumOfEntityLists(); ++list)
    {
        Entity::cIterator it(*level->getEntityOwner(list), Entity::cChickenRun::Type);
        while (it.next())
        {
            auto* run = static_cast<Entity::cChickenRun*>(*it);
            figures.mChickenSlots += run->getMaxNumChickens();
            for (int i = 0; i < run->getMaxNumChickens(); ++i)
                figures.mChickensInPlay += run->getChicken(i).mPenState != Entity::cChickenRun::kPenned;
            for (int dog = 0; dog < Entity::cChickenRun::kNumDogs; ++dog)
                figures.mActiveDogs += run->getDog(dog).mActive;
        }
    }
    return figures;
}

} // namespace HerdingScene
