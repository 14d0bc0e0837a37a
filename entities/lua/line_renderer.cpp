#include "entities/lua/line_renderer.h"

namespace Entity
{

void cLuaLineRenderer::reset()
{
    mCalls.push_back({kReset, {}});
}

void cLuaLineRenderer::tidyup()
{
    mCalls.push_back({kTidyup, {}});
}

void cLuaLineRenderer::addSphere(float x, float y, float z, float radius)
{
    mCalls.push_back({kSphere, {x, y, z, radius}});
}

void cLuaLineRenderer::addLine(float x0, float y0, float z0, float x1, float y1, float z1)
{
    mCalls.push_back({kLine, {x0, y0, z0, x1, y1, z1}});
}

void cLuaLineRenderer::addMarker(float x, float y, float z, float size)
{
    mCalls.push_back({kMarker, {x, y, z, size}});
}

void cLuaLineRenderer::addCircle(float x, float y, float z, float radius, float angleX, float angleY, float angleZ)
{
    mCalls.push_back({kCircle, {x, y, z, radius, angleX, angleY, angleZ}});
}

} // namespace Entity
