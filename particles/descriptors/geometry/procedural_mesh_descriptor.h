#pragma once

#include "particles/descriptors/textured_descriptor.h"

// A textured cylinder or sphere patch generated for each particle every
// frame, as one triangle strip into the descriptor's batch, with fewer rings
// and segments the smaller it is on screen.
class CPDPMesh : public TTexturedDescriptor<CPDPMesh>
{
public:
    int GetID() const override { return 13; }
    const char* GetTypeName() override { return "Proc. Mesh"; }
    const char* GetShortName() override { return "PMESH"; }
    void InitParticle(CParticle* p) override;
    // Counts the descriptor's frame counter; never asks to die.
    bool ProcessParticle(CParticle* p) override;
    // Reseeds the project's generator with the frame counter, so random
    // numbers repeat for every particle of one frame (scripts draw from the
    // same generator).
    void RenderParticle(CParticle* p) override;
    void RenderCylinderPMesh(CParticle* p, const FTVector& position, const FTMatrix& orientation);
    void RenderSpherePMesh(CParticle* p, const FTVector& position, const FTMatrix& orientation);

    static std::span<const TFieldRow<CPDPMesh>> Rows();
    void BeginRead();
    bool ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive);
    void WriteCustom(CTokenArchive& archive, EArchiveToken token);
    void CollectLinks(SLinks& links);

    int Type = 0;
    int Life = 100;
    CParticleDescriptor* Colour_Range = nullptr;
    CParticleDescriptor* Colour_Range2 = nullptr;
    CNumber Tile_U{1.0f};
    CNumber Tile_V{1.0f};
    CNumber Scroll_U{0.0f};
    CNumber Scroll_V{0.0f};
    float LOD_Level_1_Dist = -1.0f;
    float LOD_Level_2_Dist = -1.0f;
    int Cylinder_NumPtsAxial = 2;
    int Cylinder_NumPtsRadial = 10;
    CNumber Cylinder_Radius{0.5f};
    CNumber Cylinder_Radius2{1.0f};
    CNumber Cylinder_Length{5.0f};
    int Cylinder_Centre = 0;
    int Sphere_NumPtsAx = 10;
    int Sphere_NumPtsRad = 10;
    CNumber Sphere_RadiusTime{1.0f};
    CNumber Sphere_Latitude_Start{0.0f};
    CNumber Sphere_Latitude_End{180.0f};
    CNumber Sphere_Longitude_Start{0.0f};
    CNumber Sphere_Longitude_End{360.0f};
    // One up per processed particle, 1 to 16384.
    int miFrameCounter = 0;
};
