#include "scene/geometry/geometry.h"

void cHcGeometry::visit(cHcVisitorGraphNode*, cHcVisitorResultSet&, const cFxMatrix4x4&, bool, eLodVisitBias) {}
