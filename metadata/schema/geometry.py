"""Models: the geometry at a model file's root, its level-of-detail
controllers, named objects and vertex data, the base of its scene-graph
nodes, and the maths values the file holds."""

from model import (Class, Conversion, Property, CREATED_BY_COUNT, FIXED_ARRAY, ONLY_OWNER, RESIZABLE_ARRAY,
                   WRITE_ONLY)

GEOMETRY_HEADER = "scene/geometry/geometry.h"
NAMED_OBJECT_HEADER = "render/geometry/named_geometry_object.h"
NODE_HEADER = "scene/nodes/scene_graph_node.h"
REFLECTORS_HEADER = "render/geometry/geometry_reflectors.h"

def reflector(name, vector, elements):
    """A wrapper holding exactly the floats of `vector`, converting to it."""
    if elements == 16:
        access = dict(get="o->mMatrix.m[i]", set="o->mMatrix.m[i] = v")
    else:
        access = dict(get="o->getElement(i)", set="o->setElement(i, v)")
    return Class(name, REFLECTORS_HEADER, properties=[
        Property("Element", "sFloat32", form=FIXED_ARRAY, count=f"{name}::kElements", **access),
    ], conversions=[Conversion(f"operator const class {vector} &", vector)])


def material_list():
    return [Property("Material", "cHcBaseMaterial & ", form=RESIZABLE_ARRAY, owned=True, attribute=ONLY_OWNER,
                     count="o->mMaterialCount", set_count="o->setMaterialCount(n)", get="o->getMaterial(i)",
                     set="if (v != nullptr) o->setMaterial(i, *v)")]


def value(name, type, member, address=False):
    return Property(name, type, member=member, address=address)


CLASSES = [
    # Vector-like values: a file writes each as a vector of its floats.
    Class("cFxVector2", "foundation/maths/vector2.h", vector_elements=2, construct_args="0.0f, 0.0f"),
    Class("cFxVector4", "foundation/maths/vector4.h", vector_elements=4),
    Class("cFxMatrix4x4", "foundation/maths/matrix4x4.h", vector_elements=16),
    reflector("cHcRMatrix4x4", "cFxMatrix4x4", 16),
    reflector("cHcRVector4", "cFxVector4", 4),
    reflector("cHcRVector2", "cFxVector2", 2),

    Class("cHcSceneGraphNode", NODE_HEADER, polymorphic=True, properties=[
        Property("Child", "cHcSceneGraphNode *", form=RESIZABLE_ARRAY, owned=True, count="o->getChildCount()",
                 set_count="o->setChildCount(n)", get="o->getChild(i)", set="o->setChild(i, v)"),
        Property("IgnoreCullCheck", "sDeltaBool", member="mIgnoreCullCheck"),
    ]),

    Class("cHcGeometry", GEOMETRY_HEADER, polymorphic=True, properties=[
        Property("LODController", "cHcGeometryLODController & ", form=CREATED_BY_COUNT, owned=True,
                 attribute=ONLY_OWNER, count="o->mLODControllerCount", set_count="o->setLODControllerCount(n)",
                 get="o->getLODController(i)"),
    ] + material_list() + [
        Property("SourceLToPTransform", "cFxMatrix4x4", form=RESIZABLE_ARRAY, count="o->mNumTransforms",
                 set_count="o->setSourceLToPTransformCount(n)", get="o->mSourceLToPTransforms[i]",
                 set="o->setSourceLToPTransform(i, v)"),
        Property("TransformDependency", "sInt32", form=RESIZABLE_ARRAY, count="o->mNumTransforms",
                 set_count="o->setTransformDependencyCount(n)", get="o->mTransformDependencies[i]",
                 set="o->setTransformDependency(i, v)"),
        Property("TransformName", "cDeltaString", form=RESIZABLE_ARRAY, count="o->mNumTransforms",
                 set_count="o->setTransformNameCount(n)", get="o->mTransformNames[i]",
                 set="o->setTransformName(i, cFxName<char>(v))"),
        Property("Root", "cHcSceneGraphNode *", owned=True, attribute=ONLY_OWNER, get="o->mRoot",
                 set="o->setRoot(v)"),
        Property("CollisionRoot", "cHcSceneGraphNode *", owned=True, attribute=ONLY_OWNER,
                 get="o->mCollisionRoot", set="o->setCollisionRoot(v)"),
        value("RequiresScaledTransforms", "sDeltaBool", "mRequiresScaledTransforms"),
        value("RootMinExtents", "cFxVector4", "mRootMinExtents", address=True),
        value("RootMaxExtents", "cFxVector4", "mRootMaxExtents", address=True),
        Property("VertexData", "cHcGeometryVertexData *", owned=True, attribute=ONLY_OWNER,
                 get="o->getVertexData()", set="o->setVertexData(v)"),
        Property("NamedObject", "cHcNamedGeometryObject & ", form=CREATED_BY_COUNT, owned=True,
                 attribute=ONLY_OWNER, count="o->mNamedObjectCount", set_count="o->setNamedObjectCount(n)",
                 get="o->getNamedObject(i)"),
        Property("OcclusionRegionMin", "cFxVector4", form=RESIZABLE_ARRAY, address=True,
                 count="o->mOcclusionRegionCount", set_count="o->setOcclusionRegionMinCount(n)",
                 member="mOcclusionRegionMin"),
        # The Min count sized both arrays.
        Property("OcclusionRegionMax", "cFxVector4", form=RESIZABLE_ARRAY, address=True,
                 count="o->mOcclusionRegionCount", set_count="(void)n", member="mOcclusionRegionMax"),
        Property("IgnoreCullCheck", "sDeltaBool", form=WRITE_ONLY, set="o->setIgnoreCullCheck(v)"),
    ]),
    Class("cHcGeometryLODController", GEOMETRY_HEADER, properties=[
        Property("LOD", "sFloat32", form=RESIZABLE_ARRAY, count="o->mLODCount", set_count="o->setLODCount(n)",
                 get="o->mVisibleDistances[i]", set="o->setVisibleDistance(static_cast<unsigned int>(i), v, false)"),
    ]),
    Class("cHcNamedGeometryObject", NAMED_OBJECT_HEADER, properties=[
        Property("Visible", "sDeltaBool", get="!o->isHidden()", set="o->setVisible(v)"),
        Property("Collidable", "sDeltaBool", get="o->isCollidable()", set="o->setCollidable(v)"),
        Property("Name", "cDeltaString", get="o->getName()", set="o->setName(cFxName<char>(v))"),
        value("SphereCentre", "cFxVector4", "mSphereCentre"),
        value("SphereRadius", "sFloat32", "mSphereRadius"),
        value("SphereTransformID", "sInt32", "mSphereTransformID"),
        Property("TransformID", "sInt32", form=RESIZABLE_ARRAY, count="o->mTransformIDCount",
                 set_count="o->setTransformIDCount(n)", get="o->mTransformIDs[i]",
                 set="o->mTransformIDs[i] = static_cast<uint16_t>(v)"),
    ]),
    Class("cHcGeometryVertexData", GEOMETRY_HEADER, polymorphic=True),
]
