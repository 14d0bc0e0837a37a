#include "render/materials/base_material.h"

void cHcBaseMaterial::removeAll() {}
