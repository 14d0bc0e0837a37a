// The sample disc's effects: the manager built from the disc's settings
// script loads every texture group and definition file (a warning would stop
// the program), and every effect the lobby level names is found.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

extern "C"
{
#include "lua.h"
}

#include "entities/effects/particle_manager.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_descriptor.h"
#include "tests/entities/effects/particle_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using particletest::readSourceFile;

// The (namespace, effect) of every particle emitter in the level's tables.
std::vector<std::pair<std::string, std::string>> emittersOf(Script::cScript& script)
{
    std::vector<std::pair<std::string, std::string>> effects;
    lua_State* L = script.getLuaState();
    // The stack top is saved so the settop at the end cleans up whatever the loop leaves,
    // including after a break.
    const int top = lua_gettop(L);
    lua_getglobal(L, "g_entityListsCreationOrder");
    // The loop goes on only while the creation-order table is on top; if the global is not a
    // table, the loop never runs. Entries are read from index 1 until one is not a table.
    for (int list = 1; lua_istable(L, -1); ++list)
    {
        lua_rawgeti(L, -1, list);
        if (!lua_istable(L, -1))
            break;
        lua_getfield(L, -1, "name");
        // Pushes the global whose name the entry gives, which is the list's own table.
        lua_getglobal(L, lua_tostring(L, -1));
        if (lua_istable(L, -1))
        {
            lua_pushnil(L);
            // The key sits one below the table the list iterates, as lua_next needs.
            while (lua_next(L, -2) != 0)
            {
                if (lua_istable(L, -1))
                {
                    // After these three pushes, cppType is at -3, the namespace at -2 and the
                    // emitter name at -1.
                    lua_getfield(L, -1, "cppType");
                    lua_getfield(L, -2, "quembraNamespace");
                    lua_getfield(L, -3, "quembraEmitter");
                    const char* type = lua_tostring(L, -3);
                    // Only entries typed "particleEmitter" count; a missing namespace or emitter
                    // name becomes an empty string.
                    if (type != nullptr && std::string(type) == "particleEmitter")
                        effects.emplace_back(lua_tostring(L, -2) ? lua_tostring(L, -2) : "",
                                             lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
                    lua_pop(L, 3);
                }
                // Pops the value but keeps the key for the next lua_next.
                lua_pop(L, 1);
            }
        }
        // Pops the list table, its name and the order entry, leaving the order table on top for
        // the next pass.
        lua_pop(L, 3);
    }
    lua_settop(L, top);
    return effects;
}

class SampleDiscEffectsTest : public particletest::ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        // Writing the disc's settings script here replaces the test settings the base SetUp wrote.
        for (const char* file : {"Scripts/Effects/quembraParticles.lua", "Data/ParticleSets/sparks.par",
                                 "Data/ParticleSets/smoke.par", "Data/ParticleSets/debris.par",
                                 "Data/ParticleSets/pulse.par", "Data/ParticleSets/feathers.par",
                                 "Data/ParticleMeshes/chip.GeoWii",
                                 "Textures/Particles/particles.TgWii", "Scripts/Utility/wideString.lua",
                                 "Scripts/Utility/host.lua", "Scripts/levels/lobbyLevel.lua"})
        {
            const std::vector<unsigned char> content = readSourceFile(std::string("disc/") + file);
            // An empty copy fails the set-up here rather than as a load failure later.
            ASSERT_FALSE(content.empty()) << file;
            mEnv.writeDiscFile(file, content);
        }
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(SampleDiscEffectsTest);
TEST_F(SampleDiscEffectsTest, EveryGroupAndFileLoadsAndEveryEffectTheLobbyNamesIsFound)
{
    Effects::cParticleMngr_quembra& manager = makeManager();
    for (const char* name : {"sparks", "smoke", "debris", "pulse", "feathers"})
        EXPECT_TRUE(manager.hasDefinitionFile(name)) << name;
    for (const char* texture : {"spark", "puff", "atlas", "feather"})
        EXPECT_NE(cHcTexture::find(cFxName<char>(texture)), nullptr) << texture;

    Script::cScript lobby("lobby level");
    ASSERT_TRUE(lobby.doFile("@app:Scripts/levels/lobbyLevel.lua"));
    const std::vector<std::pair<std::string, std::string>> effects = emittersOf(lobby);
    // The lobby level names five emitters.
    EXPECT_EQ(effects.size(), 5u);
    for (const auto& [ns, name] : effects)
    {
        SCOPED_TRACE(ns + "/" + name);
        CParticleDescriptor* effect = manager.getEffectSystem()->GetPD(ns.c_str(), name.c_str());
        ASSERT_NE(effect, nullptr);
        // Started, the effect runs a frame.
        CValidatedFoR handle;
        cFxVector4 position(0.0f, 1.0f, 0.0f, 1.0f);
        cFxVector4 direction(1.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_NE(manager.createParticleEmitter(ns.c_str(), name.c_str(), handle, position, direction), nullptr);
        // One sixtieth of a second runs one fixed step of the started effect.
        manager.update(1.0f / 60.0f);
        // Kills the emitter's frame of reference with eFoRDeathImmediate before the next effect
        // starts.
        handle.Kill(eFoRDeathImmediate);
    }
}

} // namespace
