"""The node classes of a model's scene graph below the node base (geometry
nodes, bounding and level-of-detail nodes, material, collision, light-selector,
inserter and sorter nodes), the primitive-set and collision descriptions the
nodes own, the vertex types, and the visitors and collision queries (known to
the registry for construction and casts; they carry no properties)."""

from model import (Class, Default, Enum, Property, DEFAULT_NULL_REFERENCE, READ_ONLY, RESIZABLE_ARRAY)

GEOMETRY_NODE_HEADER = "scene/geometry/geometry_node.h"
BLEND_HEADER = "scene/geometry/blend_transforms_node.h"
BOUNDING_HEADER = "scene/nodes/bounding_nodes.h"
MATERIAL_NODES_HEADER = "scene/nodes/material_nodes.h"
PRIMITIVE_SET_HEADER = "render/geometry/primitive_set.h"
DX_HEADER = "render/geometry/primitive_set_dx.h"
VERTEX_TYPE_HEADER = "render/geometry/vertex_type.h"
VISITOR_HEADER = "scene/visitors/visitor_graph_node.h"
RESULT_SET_HEADER = "scene/visitors/visitor_result_set.h"
BOUNDS_VISITORS_HEADER = "scene/visitors/bounding_volume_visitors.h"
FINDERS_HEADER = "scene/visitors/finders.h"
COLLISION_PRIMITIVE_HEADER = "scene/collision/collision_primitive.h"
RAY_HEADER = "scene/collision/collision_ray.h"
CYLINDER_HEADER = "scene/collision/collision_cylinder.h"

NODE = "cHcSceneGraphNode"
VERTEX_ARRAY = "cHcPrimitiveSetDescWii::cHcVertexArrayWii"

ENUMS = [
    Enum("cHcPrimitiveSetDescDx::ePrimitiveType", DX_HEADER, [
        ("PRIMTYPE_POINTLIST", 1),
        ("PRIMTYPE_LINELIST", 2),
        ("PRIMTYPE_LINESTRIP", 3),
        ("PRIMTYPE_TRIANGLELIST", 4),
        ("PRIMTYPE_TRIANGLESTRIP", 5),
        ("PRIMTYPE_TRIANGLEFAN", 6),
        ("NUM_PRIMITIVE_TYPES", 7),
    ]),
]


def member(name, type, field, **extra):
    """A value property bound to a data member."""
    return Property(name, type, member=field, **extra)


def id_array(name="TransformID"):
    """The transform ids of a node, held as 16 bits behind their accessors."""
    return Property(name, "sInt32", form=RESIZABLE_ARRAY, count="o->getTransformIDCount()",
                    set_count="o->setTransformIDCount(n)", get="o->getTransformID(i)",
                    set="o->setTransformID(i, v)")


def variant(name, flag):
    return Property(name, "sDeltaBool", get=f"o->getVariantFlag(cHcGeometryNode::{flag})",
                    set=f"o->setVariantFlag(cHcGeometryNode::{flag}, v)", attribute=Default("bool", False))


def material(name, type):
    """The node's material property."""
    if type.endswith(" *"):
        return [Property(name, type, get="o->getMaterial()", set="o->setMaterial(v)")]
    return [member(name, type, "mMaterial")]


def node(name, header, properties, base=NODE):
    return Class(name, header, bases=[base], polymorphic=True, properties=properties)


def visitor(name, header, base, concrete=True):
    """A visitor or collision query: no properties; the collision primitive
    base is reflected without a base, so the queries below it take no
    dispatch key."""
    return Class(name, header, bases=[base] if base else [], concrete=concrete, polymorphic=True)


CLASSES = [
    node("cHcGeometryNode", GEOMETRY_NODE_HEADER, [
        Property("PrimitiveSetByDesc", "cHcPrimitiveSetDesc & ", form=RESIZABLE_ARRAY, owned=True,
                 count="o->getPrimitiveSetByDescCount()", set_count="o->setPrimitiveSetByDescCount(n)",
                 get="&o->getPrimitiveSetByDesc(i)",
                 set="if (v != nullptr) o->setPrimitiveSetByDesc(i, *v)"),
        member("NamedObject", "cHcNamedGeometryObject *", "mNamedObject", attribute=DEFAULT_NULL_REFERENCE),
        member("OcclusionHandle", "sInt16", "mOcclusionHandle", attribute=Default("short", -1)),
        variant("PerPassVariants", "kPerPassVariants"),
        variant("InstanceVariants", "kInstanceVariants"),
        variant("InstancedRendering", "kInstancedRendering"),
    ]),
    node("cHcGeometryNodeSameState", GEOMETRY_NODE_HEADER, [
        Property("PrimaryTransformID", "sInt32", get="o->getPrimaryTransformID()",
                 set="o->setPrimaryTransformID(v)", attribute=Default("int", 0)),
    ], base="cHcGeometryNode"),
    node("cHcGeometryNodeSameStateSkinned", GEOMETRY_NODE_HEADER, [id_array()], base="cHcGeometryNode"),
    node("cHcSGMatPrimListInserter", MATERIAL_NODES_HEADER, material("Material", "cHcBaseMaterial *"),
         base="cHcGeometryNode"),
    node("cHcSGBoundingBox", BOUNDING_HEADER, [
        Property("TransformID", "sInt32", form=READ_ONLY, get="o->getTransformID()",
                 attribute=Default("int", -1)),
        Property("BoxMin", "cFxVector4", address=True, get="o->getBoxMin()", set="o->setBoxMin(v)",
                 pointer="&o->mBoxMin"),
        Property("BoxMax", "cFxVector4", address=True, get="o->getBoxMax()", set="o->setBoxMax(v)",
                 pointer="&o->mBoxMax"),
    ]),
    node("cHcSGBoundingBoxOccluded", BOUNDING_HEADER, [
        member("OcclusionHandle", "sInt16", "mOcclusionHandle"),
    ], base="cHcSGBoundingBox"),
    node("cHcSGBoundingSphere", BOUNDING_HEADER, [
        member("Centre", "cFxVector4", "mCentre"),
        member("Radius", "sFloat32", "mRadius"),
        member("TransformID", "sInt32", "mTransformID"),
    ]),
    node("cHcSGCollisionNode", MATERIAL_NODES_HEADER, material("Material", "cHcBaseMaterial & ") + [
        Property("PrimitiveSetByDesc", "cHcCollisionPrimitiveSetDesc & ", owned=True,
                 get="&o->getPrimitiveSetByDesc()", set="if (v != nullptr) o->setPrimitiveSetByDesc(*v)"),
        member("NamedObject", "cHcNamedGeometryObject *", "mNamedObject"),
    ]),
    node("cHcSGLightSelectorByBox", MATERIAL_NODES_HEADER, [
        member("BoundingBox", "cHcSGBoundingBox *", "mBoundingBox"),
    ]),
    node("cHcSGNodeBlendTransforms", BLEND_HEADER, [id_array()]),
    node("cHcSGNodeLODSelector", BOUNDING_HEADER, [
        member("LODController", "cHcGeometryLODController *", "mLODController"),
        member("TransformID", "sInt32", "mTransformID"),
        member("Point", "cFxVector4", "mPoint", address=True),
    ]),
    node("cHcSGNodeMaterial", MATERIAL_NODES_HEADER, material("Material", "cHcBaseMaterial & ")),
    node("cHcSGNodeZSorter", MATERIAL_NODES_HEADER, [
        member("SortPoint", "cFxVector4", "mSortPoint"),
        member("TransformID", "sInt32", "mTransformID"),
        member("SingleChildTransform", "sDeltaBool", "mSingleChildTransform"),
        member("ChildTransformID", "sInt32", "mChildTransformID"),
    ]),

    # Visitors and collision queries.
    visitor("cHcVisitorGraphNode", VISITOR_HEADER, NODE, concrete=False),
    visitor("cHcVisitorPrimitive", RESULT_SET_HEADER, "cHcVisitorGraphNode", concrete=False),
    visitor("cHcVisitorBounds", BOUNDS_VISITORS_HEADER, "cHcVisitorGraphNode", concrete=False),
    visitor("cHcVisitorBoundingBox", BOUNDS_VISITORS_HEADER, "cHcVisitorBounds"),
    visitor("cHcVisitorBoundingSphere", BOUNDS_VISITORS_HEADER, "cHcVisitorBounds"),
    visitor("cHcVisitorFindLODBounds", FINDERS_HEADER, "cHcVisitorPrimitive"),
    visitor("cHcVisitorFindLODSelector", FINDERS_HEADER, "cHcVisitorPrimitive"),
    visitor("cHcCollisionPrimitive", COLLISION_PRIMITIVE_HEADER, None, concrete=False),
    visitor("cHcCollisionCylinder", CYLINDER_HEADER, "cHcCollisionPrimitive"),
    visitor("cHcCollisionRay", RAY_HEADER, "cHcCollisionPrimitive"),

    # Primitive sets and their descriptions.
    Class("cHcPrimitiveSetDesc", PRIMITIVE_SET_HEADER, concrete=False, polymorphic=True, properties=[
        member("NumPrimitives", "sUInt32", "mNumPrimitives"),
    ]),
    Class("cHcPrimitiveSetDescDx", DX_HEADER, bases=["cHcPrimitiveSetDesc"], polymorphic=True, properties=[
        member("PrimitiveType", "cHcPrimitiveSetDescDx::ePrimitiveType", "mPrimitiveType"),
        member("VertexIndexMin", "sUInt32", "mVertexIndexMin"),
        member("VertexIndexRange", "sUInt32", "mVertexIndexRange"),
        member("VertexIndexBase", "sInt32", "mVertexIndexBase"),
        member("IndexArrayStart", "sInt32", "mIndexArrayStart"),
        member("NumOriginalTriangles", "sUInt32", "mNumOriginalTriangles"),
    ]),
    Class("cHcPrimitiveSetDescWii", PRIMITIVE_SET_HEADER, bases=["cHcPrimitiveSetDesc", "cDeltaBlobOwner"],
          polymorphic=True, properties=[
              member("VertexArray", f"{VERTEX_ARRAY} *", "mVertexArray", owned=True),
              member("Indices", "sUInt32", "mIndices"),
              member("DataType", "sUInt32", "mDataType"),
          ]),
    Class(VERTEX_ARRAY, PRIMITIVE_SET_HEADER, bases=["cDeltaBlobOwner"], polymorphic=True, properties=[
        member("DataSize", "sUInt32", "mDataSize"),
        Property("ArrayOffset", "sInt32", form=RESIZABLE_ARRAY, count="o->getArrayCount()",
                 set_count="o->setArrayCount(n)", get="o->getArrayOffset(i)", set="o->setArrayOffset(i, v)"),
        Property("ArraySize", "sInt32", form=RESIZABLE_ARRAY, count="o->getArrayCount()",
                 set_count="o->setArrayCount(n)", get="o->getArraySize(i)", set="o->setArraySize(i, v)"),
    ]),
    Class("cHcCollisionPrimitiveSetDesc", MATERIAL_NODES_HEADER, polymorphic=True, properties=[
        member("PrimitiveSet", "cHcPrimitiveSetDesc *", "mPrimitiveSet", owned=True),
    ]),
    Class("cHcCollisionPrimitiveSetDescRangedRef", MATERIAL_NODES_HEADER,
          bases=["cHcCollisionPrimitiveSetDesc"], polymorphic=True, properties=[
              member("MinVertexIndex", "sInt32", "mMinVertexIndex"),
              member("NumVertices", "sInt32", "mNumVertices"),
          ]),

    # Vertex types.
    Class("cHcVertexType", VERTEX_TYPE_HEADER, concrete=False, polymorphic=True),
    Class("cHcVertexTypeWii", VERTEX_TYPE_HEADER, bases=["cHcVertexType"], polymorphic=True, properties=[
        member("Flags", "sUInt32", "mFormatFlags"),
    ]),
]
