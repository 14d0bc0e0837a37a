// The link between a model and a copy of its graph: nodes that point at the
// model's parts (materials, level-of-detail controllers) re-point their
// copies at the same parts of the copy.
#pragma once

class cHcBaseMaterial;
class cHcGeometry;
class cHcGeometryLODController;

class cHcSceneGraphCopier
{
public:
    cHcSceneGraphCopier(const cHcGeometry& source, cHcGeometry& destination)
        : mSource(source), mDestination(destination)
    {
    }

    // The copy's controller at the source controller's position; null for a
    // controller that is not the source's.
    cHcGeometryLODController* copyOf(const cHcGeometryLODController* controller) const;
    // The copy's material with the source material's index in its model;
    // null for a material the source model does not own.
    cHcBaseMaterial* copyOf(const cHcBaseMaterial* material) const;

    const cHcGeometry& mSource;
    cHcGeometry& mDestination;
};
