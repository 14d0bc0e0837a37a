/*
 * Covers the mesh node: the distance cut-off for drawing, auto-centring, collision and bounce, and
 * spin and gravity. CRecordingMesh replaces the draw call with a log of positions and
 * orientations, so each test reads where the mesh was drawn. Mesh loads the node "M" next to a
 * "Dust" sprite used as the impact spawnee. Drawn places a particle and points it at the recording
 * mesh.
 */
#include "particles/descriptors/geometry/mesh_descriptor.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A mesh of radius 1 that records where it is drawn.
class CRecordingMesh : public CTestMesh
{
public:
    CRecordingMesh() : CTestMesh("rock") {}
    // Records the draw call instead of drawing, so tests can check whether and where the mesh was
    // drawn.
    void Render(const SPSBaseVector& pos, const SPSBaseMatrix& orientation, const CParticle*) override
    {
        mDrawnAt.push_back(pos);
        mOrientations.push_back(orientation);
    }

    std::vector<FTVector> mDrawnAt;
    std::vector<FTMatrix> mOrientations;
};

// Compares only the 3×3 rotation part, leaving out the fourth column.
bool SameRotation(const FTMatrix& a, const FTMatrix& b)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            if (a.m[row][column] != b.m[row][column])
            {
                return false;
            }
        }
    }
    return true;
}

class MeshDescriptor : public EffectTest
{
protected:
    // A mesh node "M" with the given body, and a sprite "Dust" for impacts.
    CPDMesh* Mesh(const std::vector<std::string>& body)
    {
        const std::string file = "mesh" + std::to_string(miFiles++) + ".par";
        if (!Load(file, {{1, "Dust", {"Life 50"}}, {11, "M", body}}))
        {
            ADD_FAILURE() << "mesh file did not load";
            return nullptr;
        }
        return Get<CPDMesh>(file.substr(0, file.size() - 4).c_str(), "M");
    }

    CParticle* Drawn(CPDMesh* pd, const FTVector& pos)
    {
        CParticle* p = Add(pd, pos);
        if (p != nullptr)
        {
            // The mesh is set on the particle, not loaded by name, so every test draws the same
            // recording mesh.
            p->mpMesh = &mMesh;
        }
        return p;
    }

    CRecordingMesh mMesh;
};

TEST_F(MeshDescriptor, AMeshOfRadiusOneIsDrawnWithin226UnitsOfTheCamera)
{
    struct Case
    {
        float mDistance;
        bool mDrawn;
    };
    CPDMesh* pd = Mesh({"Life 10"});
    // The cut-off for a radius-1 mesh falls between 226 and 227 units from the camera.
    for (const Case& c : {Case{226.0f, true}, Case{227.0f, false}})
    {
        CParticle* p = Drawn(pd, FTVector(0.0f, 0.0f, c.mDistance, 1.0f));
        ASSERT_NE(p, nullptr);
        mMesh.mDrawnAt.clear();
        pd->RenderParticle(p);
        EXPECT_EQ(mMesh.mDrawnAt.size(), c.mDrawn ? 1u : 0u) << c.mDistance;
        // Each case frees its particle so the next starts with the same pool.
        PARTICLE_MANAGER.DeleteParticle(p);
    }
}

TEST_F(MeshDescriptor, AutoCentreDrawsTheMeshCentredOnTheParticle)
{
    struct Case
    {
        int mAutoCentre;
        float mY;
    };
    mMesh.mCentre = SPSBaseVector(0.0f, 2.0f, 0.0f, 0.0f);
    // The mesh's centre is 2 above its origin. With auto-centre on, a particle at y 5 draws the
    // mesh at 5 - 2 = 3.
    for (const Case& c : {Case{0, 5.0f}, Case{1, 3.0f}})
    {
        CPDMesh* pd = Mesh({"Auto_Centre " + std::to_string(c.mAutoCentre)});
        CParticle* p = Drawn(pd, FTVector(0.0f, 5.0f, 20.0f, 1.0f));
        ASSERT_NE(p, nullptr);
        mMesh.mDrawnAt.clear();
        pd->RenderParticle(p);
        ASSERT_EQ(mMesh.mDrawnAt.size(), 1u);
        EXPECT_EQ(mMesh.mDrawnAt[0].y, c.mY);
        EXPECT_EQ(mMesh.mDrawnAt[0].z, 20.0f);
    }
}

TEST_F(MeshDescriptor, ABouncingMeshRestsAtItsFirstHitAndMakesOneImpactParticle)
{
    // The case combines bounce, gravity, spin and an impact spawnee, so the test can check that
    // each stops after the first hit.
    CPDMesh* pd = Mesh({"Bounce 1", "Gravity 1", "Angular_Momentum 0.5", "Impact_Spawnee Dust"});
    CParticle* p = Drawn(pd, FTVector(0.0f, 3.0f, 12.0f, 1.0f));
    ASSERT_NE(p, nullptr);
    p->mVelocity = FTVector(0.0f, 0.0f, 1.0f, 0.0f);
    // The world stops everything beyond z = 10: the mesh (radius 1, tested
    // with a tenth of it) is moved back to z 9.9.
    mPI.mCollideLimit = 10.0f;
    // The limit of 10 less a tenth of the radius (0.1) gives the rest position of 9.9.
    pd->ProcessParticle(p);
    EXPECT_FLOAT_EQ(p->mPos.z, 9.9f);
    EXPECT_EQ(p->mVelocity.z, 0.0f);
    EXPECT_EQ(p->mVelocity.y, 0.0f);
    // Exactly one Dust particle comes from the hit.
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(1), 1);

    const FTMatrix rested = p->mOrientation;
    // Moving the mesh well inside the limit shows that a resting mesh no longer moves, spins or
    // spawns on later steps.
    p->mPos.z = 30.0f;
    for (int step = 0; step < 3; ++step)
    {
        pd->ProcessParticle(p);
    }
    EXPECT_EQ(p->mPos.z, 30.0f);
    EXPECT_EQ(p->mVelocity.y, 0.0f);
    EXPECT_TRUE(SameRotation(p->mOrientation, rested));
    EXPECT_EQ(PARTICLE_MANAGER.CountParticles(1), 1);
}

TEST_F(MeshDescriptor, SpinAndGravityFollowTheirFields)
{
    struct Case
    {
        const char* mAngularMomentum;
        const char* mGravity;
        bool mTurns;
        float mVelocityY;
    };
    // The cases are no spin and no gravity; spin only; and gravity only, which after two steps
    // gives a y velocity of -0.5.
    for (const Case& c :
         {Case{"0", "0", false, 0.0f}, Case{"0.3", "0", true, 0.0f}, Case{"0", "1", false, -0.5f}})
    {
        CPDMesh* pd = Mesh(
            {std::string("Angular_Momentum ") + c.mAngularMomentum, std::string("Gravity ") + c.mGravity});
        CParticle* p = Drawn(pd, FTVector(0.0f, 0.0f, 10.0f, 1.0f));
        ASSERT_NE(p, nullptr);
        pd->ProcessParticle(p);
        pd->ProcessParticle(p);
        const bool identity = SameRotation(p->mOrientation, FTMatrix::Identity);
        EXPECT_EQ(identity, !c.mTurns) << c.mAngularMomentum;
        EXPECT_EQ(p->mVelocity.y, c.mVelocityY);
        // Neither field changes the mesh's scale.
        EXPECT_EQ(p->mScale, 1.0f);
    }
}

} // namespace
