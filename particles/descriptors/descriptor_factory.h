#pragma once

class CParticleDescriptor;

// Whether type names one of the fifteen descriptor types (1 to 15).
bool IsDescriptorType(int type);
// A new descriptor of that type with its defaults; null for another type or
// when memory runs out.
CParticleDescriptor* CreateDescriptorOfType(int type);
