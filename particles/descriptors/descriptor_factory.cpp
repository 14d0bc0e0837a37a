/*
 * Maps the numeric descriptor types 1 to 15 to their classes. IsDescriptorType accepts exactly
 * that range. CreateDescriptorOfType builds the matching class with new, so the caller owns the
 * result. The numbers agree with each type's GetID wherever it is shown, such as 6 for the
 * timeline and 7 for the shape, so the range check and the switch must change together.
 */
#include "particles/descriptors/descriptor_factory.h"

#include "particles/descriptors/control/colour_range_descriptor.h"
#include "particles/descriptors/control/command_descriptor.h"
#include "particles/descriptors/control/function_descriptor.h"
#include "particles/descriptors/control/modifier_descriptor.h"
#include "particles/descriptors/control/mover_descriptor.h"
#include "particles/descriptors/control/selector_descriptor.h"
#include "particles/descriptors/control/shape_descriptor.h"
#include "particles/descriptors/control/timeline_descriptor.h"
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/geometry/frame_descriptor.h"
#include "particles/descriptors/geometry/mesh_descriptor.h"
#include "particles/descriptors/geometry/pompom_descriptor.h"
#include "particles/descriptors/geometry/procedural_mesh_descriptor.h"
#include "particles/descriptors/geometry/trail_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"

bool IsDescriptorType(int type)
{
    return type >= 1 && type <= 15;
}

CParticleDescriptor* CreateDescriptorOfType(int type)
{
    switch (type)
    {
    // Type 1 is the sprite, the type the timeline orients after spawning it.
    case 1:
        return new CPDSimpleSprite;
    case 2:
        return new CPDEmitter;
    case 3:
        return new CPDModifier;
    case 4:
        return new CPDSelector;
    case 5:
        return new CPDColourRange;
    case 6:
        return new CPDTimeline;
    case 7:
        return new CPDShape;
    case 8:
        return new CPDTrail;
    case 9:
        return new CPDMover;
    case 10:
        return new CPDFunction;
    case 11:
        return new CPDMesh;
    case 12:
        return new CPDFoR;
    case 13:
        return new CPDPMesh;
    case 14:
        return new CPDCommand;
    case 15:
        return new CPDPomPom;
    default:
        // Any type outside 1 to 15 gives null.
        return nullptr;
    }
}
