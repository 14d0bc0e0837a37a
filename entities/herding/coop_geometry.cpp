#include "entities/herding/coop_geometry.h"

namespace Entity
{

namespace
{
// Far outside the field: the circle never touches a chicken, but the circle
// tests still run over it.
const sCoopCircle kCircles[] = {{2265.0f, 1.0f, 16.0f}};

const sCoopVertex kVertices[] = {
    {-4.0f, 37.0f},   {254.0f, 37.0f},  {254.0f, 96.0f},  {-4.0f, 96.0f},   {71.0f, 84.0f},
    {71.0f, 104.0f},  {111.0f, 104.0f}, {111.0f, 84.0f},  {-4.0f, 114.0f},  {-4.0f, 135.0f},
    {69.0f, 135.0f},  {69.0f, 141.0f},  {112.0f, 116.0f}, {112.0f, 139.0f}, {144.0f, 139.0f},
    {144.0f, 116.0f}, {186.0f, 141.0f}, {186.0f, 135.0f}, {254.0f, 135.0f}, {254.0f, 114.0f},
};

// Each wall is listed twice, once for each side it stops.
const sCoopEdge kEdges[] = {
    {1, 0, 3},   {2, 1, 0},   {0, 3, 2},   {3, 8, 2},   {8, 9, 2},   {9, 10, 1},  {10, 11, 2},
    {12, 13, 2}, {13, 14, 1}, {14, 15, 0}, {16, 17, 0}, {17, 18, 1}, {18, 19, 0}, {19, 2, 3},
    {1, 0, 1},   {2, 1, 2},   {0, 3, 0},   {3, 8, 2},   {8, 9, 0},   {9, 10, 3},  {10, 11, 0},
    {12, 13, 0}, {13, 14, 3}, {15, 14, 2}, {16, 17, 2}, {17, 18, 3}, {18, 19, 2}, {19, 2, 0},
};

const uint8_t kAreas[] = {
    0x84, 0x0D, 0x06, 0x05, 0x0E, 0x0D,                   // door 13-6-5-14-13
    0x06, 0x01, 0x4E, 0x05, 0x04, 0x03, 0x02, 0x01,       // 1-14-5-4-3-2-1, 14→5 inner
    0x06, 0x0A, 0x09, 0x08, 0x07, 0x46, 0x0D, 0x0A,       // 10-9-8-7-6-13-10, 6→13 inner
    0x04, 0x00, 0x0F, 0x8E, 0x01, 0x00,                   // 0-15-14-1-0, 14→1 open
    0x04, 0x0B, 0x8A, 0x0D, 0x0C, 0x0B,                   // 11-10-13-12-11, 10→13 open
    0x00,
};
} // namespace

const sCoopGeom g_Geom = {kCircles, kVertices, kEdges, kAreas, 1, 28};

} // namespace Entity
