#include "scene/sorting/z_sorted_scene_graph.h"

void cHcZSortedSceneGraph::shutdownAll() {}

void cHcZSortedSceneGraph::shutdownRegistry() {}
