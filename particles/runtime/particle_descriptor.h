#pragma once

#include "particles/format/qualified_name.h"
#include "particles/runtime/memory_base.h"
#include "particles/runtime/particle_maths.h"

#include <cstdint>

class CParticle;
class CParticleFoR;
class CValidatedFoR;
class CParticleTexture;
class CShaderParams;
class CTokenArchive;

// Bits of CParticleDescriptor::muFlags.
inline constexpr unsigned int kPDFlagSorted = 1u << 0;
// New particles become children of their effect's root particle.
inline constexpr unsigned int kPDFlagParentIsRoot = 1u << 1;
// Bit of CParticleDescriptor::muFlags2: drawn in reflections.
inline constexpr unsigned int kPDFlag2RenderInReflection = 1u << 3;
// Bit of CParticleDescriptor::muFlags2: a walk of the graph is inside this
// descriptor.
inline constexpr unsigned int kPDFlag2Walking = 1u << 4;

// A node of an effect: it owns the particles made from it and drives them. The
// base keeps the descriptor's list of live particles (its texture batch is
// active while the list is not empty) and supplies the batch loops, the colour
// range evaluation and the hand-over of frames of reference.
class CParticleDescriptor : public CMemoryBase
{
public:
    CParticleDescriptor() = default;
    CParticleDescriptor(const CParticleDescriptor&) = delete;
    CParticleDescriptor& operator=(const CParticleDescriptor&) = delete;

    virtual ~CParticleDescriptor() = default;
    virtual int GetID() const { return 0; }
    virtual const char* GetTypeName() { return "**NONE**"; }
    virtual const char* GetShortName() { return "NONE"; }
    virtual CShaderParams* GetShaderParams() { return nullptr; }
    virtual void SetShaderParams(CShaderParams*) {}
    virtual const char* GetShaderName() { return nullptr; }
    virtual const char* GetTechniqueName() { return nullptr; }
    virtual void SetShaderName(const char*) {}
    virtual void SetTechniqueName(const char*) {}
    virtual void DeleteReferences(CParticleDescriptor*) {}
    virtual CParticleDescriptor* GetLink(int, float&) { return nullptr; }
    // A descriptor without render modes takes the bit of its sort order (none
    // outside 0 to 31); answers the modes.
    virtual unsigned int PropagateRenderModesFromLeaves();
    virtual void forceSortOrderRecursive(int order) { Render_Order = order; }
    virtual void setRenderInReflectionRecursive() { muFlags2 |= kPDFlag2RenderInReflection; }
    virtual int Read(CTokenArchive&) { return 0; }
    virtual int Write(CTokenArchive&) { return 0; }
    virtual void InitParticle(CParticle* p) = 0;
    // True when the particle is dead; the base marks it dead.
    virtual bool ProcessParticle(CParticle* p);
    virtual void RenderParticle(CParticle* p) = 0;
    virtual void ApplyToParticle(CParticle*) {}
    virtual void ApplyToParticle(CParticle*, float) {}
    // True: the caller frees the particle's data block.
    virtual bool DeleteData(CParticle*) { return true; }
    virtual void CheckNeedsToExistAtAll(CParticle*) {}
    virtual CParticleDescriptor* GetSpawnee() { return nullptr; }
    virtual int GetNumParticlesToEmit() { return 0; }
    virtual void ShapeParticle(CParticle*, float, int, int) {}
    virtual void AddTrailPoint(CParticle*, const FTVector&, const FTVector*, float) {}
    virtual void AddNoTrailPoint(CParticle*) {}
    // The particle dies at the next tick.
    virtual void DieInYourOwnTime(CParticle* p);
    virtual float GetVerticalAcceleration(CParticle*) { return 0.0f; }
    virtual void ConvertFromV1ToV2() {}
    virtual void onDataReady() {}
    // The batch whose active list holds this descriptor while it has particles.
    virtual CParticleTexture* GetRenderTexture();
    virtual void DynamicParticleForce(const SPSBaseVector&, float, float) {}
    // Processes the particles up to the last one recorded at the start of the
    // pass, last first; particles appended during the pass wait for the next.
    virtual void BatchProcessParticles();
    // With living set, particles that are dying (life below 0 but not the
    // immortal -2) are not drawn.
    virtual void BatchRenderParticles(bool living);
    // The run from start whose extra shader parameters equal start's; stop gets
    // the first particle after the run, or null at the end of the list.
    virtual void BatchRenderParticles(bool living, CParticle* start, CParticle*& stop);
    virtual void DrawTexture() {}

    void Register(CParticle* p);
    void Unregister(CParticle* p);
    // Emitters, timelines and frames of reference: they draw their children.
    bool IsContainer() const;
    bool usesCurrentRenderMode() const { return true; }
    // Whether the sort order passes the render-priority statics: direction 0
    // equal to miPriorityRender, 1 above it, 2 at least it, other never.
    bool determineRenderBasedOnPriority() const;
    void setSortOrder(int order) { Render_Order = order; }
    // The colour of a colour range at t in [0, 1]; a descriptor that is no
    // colour range gives opaque white.
    void GetColour(float t, FTColour& out, CParticle* p);
    // Hands frame f on to p: p moves in it (transmit), or p is converted to
    // world space once and inherits velocityFactor of the frame's motion.
    void TransmitFoR(CParticle* p, CParticleFoR* f, int transmit, float velocityFactor);
    // Places the handle's frame at p expressed in world space.
    void CombineFoR(CParticle* p, CParticleFoR* f, CValidatedFoR* h);

    // The descriptor's particles, oldest first, linked through mpPrev/mpNext.
    CParticle* mpLastParticle = nullptr;
    CParticle* mpFirstParticle = nullptr;
    CParticle* mpLastAtPassStart = nullptr;
    // Links of the texture batch's list of active descriptors, and the copy of
    // the next link taken for processing.
    CParticleDescriptor* mpPrevActive = nullptr;
    CParticleDescriptor* mpNextActive = nullptr;
    CParticleDescriptor* mpNextActiveCopy = nullptr;
    CParticleDescriptor* mpNextInSet = nullptr;
    CParticleDescriptor* mpNextInNamespace = nullptr;
    unsigned int muFlags = 0;
    unsigned int muFlags2 = 0;
    int Render_Order = 0;
    // Bit k: particles of render list k come out of this node or below; 0 until
    // computed.
    unsigned int muRenderModes = 0;
    int Snap_To_Ground = 0;
    float Height_Offset = 0.0f;
    int Vertical_Offset = 0;
    int Perpendicular_Offset = 0;
    int Ground_Check_Param = 0;
    int Lighting_How = 0;
    int Lighting_When = -1;
    int Lighting_update_after_x_millisecs = 0;
    float Mod_Percentage = 100.0f;
    // The first 49 characters of the descriptor's name; searches use it.
    char mName[50] = {};
    CQualifiedName mQualifiedName;

    static int mCurrentRenderMode;
    static bool mbIsRenderingReflection;
    static int miPriorityRender;
    static int miPriorityRenderDirection;
    static int sprite_offset_counter;
};
