#include "render/draw/matrix_pipeline.h"

#include <cstring>

#include "platform/gx/mtx.h"

cHcMatrixPipeline::cHcMatrixPipeline()
{
    Mtx44 projection;
    C_MTXPerspective(projection, 44.0f, 640.0f / 448.0f, 0.25f, 2000.0f);
    std::memcpy(mViewToProjected.m, projection, sizeof projection);
}
