/*
 * Implements the tests declared in intersections.h on a few local helpers for axis access and
 * three-component arithmetic. Box tests share a slab test, and their finite and widened variants
 * then bound the distance along d. Triangle tests use one two-sided determinant test, whose finite
 * variants filter its t. The cylinder-triangle test rejects by bounds, then tries the three edges,
 * then casts one segment through the triangle. Both sphere overloads share raySphere and differ
 * only in passing a length bound.
 */
#include "scene/collision/intersections.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kEps = kHcIntersectEpsilon;

// Axis 0 is x, 1 is y and any other value z.
float component(const sVector4& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void setComponent(sVector4& v, int axis, float value)
{
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

// The difference always has w = 0, so it behaves as a direction in dot and cross products.
sVector4 sub3(const sVector4& a, const sVector4& b)
{
    return sVector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

sVector4 cross3(const sVector4& a, const sVector4& b)
{
    return a.cross3NoSetW(b);
}

// With a unit d, b is the projection of the centre offset on d and h2 is the squared half-chord.
// Example: origin (0,0,0), d (1,0,0), sphere at (5,0,0) with radius 2 gives b 5, h2 4, t0 3 and a
// hit at (3,0,0).
bool raySphere(const sVector4& o, const sVector4& d, const float* length, const sVector4& sphere, sVector4& hit,
               float* t)
{
    const sVector4 l = sub3(sphere, o);
    const float b = l.dot3(d);
    const float r = sphere.w;
    const float h2 = r * r - (l.dot3(l) - b * b);
    if (h2 < 0.0f)
        return false;
    const float t0 = b - std::sqrt(h2);
    if (t != nullptr)
        *t = t0;
    if (t0 <= -h2)
        return false;
    // A near root behind the origin that passed the check above reports the origin with t 0. For
    // an origin at the centre of a radius-2 sphere, t0 is -2, which is greater than -4, so it hits
    // at the origin.
    if (t0 < 0.0f)
    {
        hit = o;
        if (t != nullptr)
            *t = 0.0f;
        return true;
    }
    // The length bound applies only to the near root.
    if (length != nullptr && t0 > *length)
        return false;
    hit = sVector4(o.x + d.x * t0, o.y + d.y * t0, o.z + d.z * t0, 1.0f);
    return true;
}

} // namespace

bool intersectRayBox(const sVector4& o, const sVector4& d, const sBox3D& box, sVector4& hit, sVector4& normal,
                     bool insideCounts)
{
    // -1: below the slab, 1: above it, 0: within it.
    int side[3];
    // For each axis where the origin lies outside, candidate holds the plane of the near face.
    float candidate[3] = {};
    bool inside = true;
    for (int a = 0; a < 3; ++a)
    {
        const float oa = component(o, a);
        if (oa < component(box.mMin, a))
        {
            side[a] = -1;
            candidate[a] = component(box.mMin, a);
            inside = false;
        }
        else if (oa > component(box.mMax, a))
        {
            side[a] = 1;
            candidate[a] = component(box.mMax, a);
            inside = false;
        }
        else
            side[a] = 0;
    }
    if (inside && insideCounts)
    {
        hit = o;
        normal = sVector4(-d.x, -d.y, -d.z, 1.0f);
        return true;
    }
    float t[3];
    for (int a = 0; a < 3; ++a)
    {
        const float da = component(d, a);
        // Axes with the origin inside the slab, or with d parallel to it, get -1. Example: origin
        // (-2,0.5,0.5), d (1,0,0), box 0..1 gives t (2,-1,-1).
        t[a] = side[a] != 0 && da != 0.0f ? (candidate[a] - component(o, a)) / da : -1.0f;
    }
    // The largest plane distance is where the ray has entered every slab it started outside; in
    // the example that is plane x at t 2.
    int plane = 0;
    for (int a = 1; a < 3; ++a)
        if (t[a] > t[plane])
            plane = a;
    for (int b = 0; b < 3; ++b)
    {
        if (b == plane)
            continue;
        const float c = component(o, b) + component(d, b) * t[plane];
        setComponent(hit, b, c);
        // The other two coordinates of the entry must lie within the box, giving (0,0.5,0.5) in
        // the example.
        if (c < component(box.mMin, b) || c > component(box.mMax, b))
            return false;
    }
    setComponent(hit, plane, component(o, plane) + component(d, plane) * t[plane]);
    normal = sVector4(0.0f, 0.0f, 0.0f, 1.0f);
    // The normal points out of the face crossed, (-1,0,0) in the example, with w 1.
    setComponent(normal, plane, side[plane] == -1 ? -1.0f : 1.0f);
    return true;
}

bool intersectFiniteRayBox(const sVector4& o, const sVector4& d, float L, const sBox3D& box, sVector4& hit,
                           sVector4& normal)
{
    sVector4 h;
    sVector4 n;
    if (!intersectRayBox(o, d, box, h, n, true))
        return false;
    // s is the projection of the entry on d. It is a distance only for a unit d, and it is 0 when
    // the origin is inside.
    const float s = d.dot3(sub3(h, o));
    if (s < 0.0f || s > L)
        return false;
    hit = h;
    normal = n;
    return true;
}

bool intersectFiniteCylinderBox(const sVector4& o, const sVector4& d, float L, float radius, const sBox3D& box,
                                sVector4& hit, sVector4& normal)
{
    // Grows the box by the radius on every axis, then tests a plain ray against it with the
    // distance window widened by the radius at both ends.
    const sBox3D grown = {
        sVector4(box.mMin.x - radius, box.mMin.y - radius, box.mMin.z - radius, 1.0f),
        sVector4(box.mMax.x + radius, box.mMax.y + radius, box.mMax.z + radius, 1.0f),
    };
    sVector4 h;
    sVector4 n;
    if (!intersectRayBox(o, d, grown, h, n, true))
        return false;
    const float s = sub3(h, o).dot3(d);
    if (s < -radius || s > L + radius)
        return false;
    hit = h;
    normal = n;
    return true;
}

bool intersectRayTriangle(const sVector4& o, const sVector4& d, const sVector4& p0, const sVector4& p1,
                          const sVector4& p2, sVector4* bary, float* t)
{
    const sVector4 e1 = sub3(p1, p0);
    const sVector4 e2 = sub3(p2, p0);
    const sVector4 p = cross3(d, e2);
    // A determinant near zero means d lies in the triangle's plane or the triangle is degenerate,
    // and no hit is reported.
    const float det = e1.dot3(p);
    if (det > -kEps && det < kEps)
        return false;
    const float inv = 1.0f / det;
    const sVector4 s = sub3(o, p0);
    const float u = inv * s.dot3(p);
    // u and v weight p1 and p2; each bound allows kEps of slack, so hits on edges are kept.
    if (u < -kEps || u - 1.0f > kEps)
        return false;
    const sVector4 q = cross3(s, e1);
    const float v = inv * d.dot3(q);
    if (v < -kEps || (u + v) - 1.0f > kEps)
        return false;
    if (bary != nullptr)
    {
        bary->x = 1.0f - (u + v);
        bary->y = u;
        bary->z = v;
    }
    if (t != nullptr)
        *t = inv * e2.dot3(q);
    return true;
}

bool intersectFiniteRayTriangleBary(const sVector4& o, const sVector4& d, float L, const sVector4& p0,
                                    const sVector4& p1, const sVector4& p2, sVector4& hit, sVector4& bary)
{
    float t = 0.0f;
    // Accepts t in [0, L] inclusive and rejects hits behind the origin or past L.
    if (!intersectRayTriangle(o, d, p0, p1, p2, &bary, &t) || t < 0.0f || t > L)
        return false;
    hit = sVector4(o.x + d.x * t, o.y + d.y * t, o.z + d.z * t, 1.0f);
    return true;
}

bool intersectFiniteRayTriangle(const sVector4& o, const sVector4& d, float L, const sVector4& p0,
                                const sVector4& p1, const sVector4& p2, sVector4& hit)
{
    sVector4 bary;
    return intersectFiniteRayTriangleBary(o, d, L, p0, p1, p2, hit, bary);
}

bool intersectUprightCylinderLine(const sVectorXZ& centre, float bottom, float top, float radius,
                                  const sVector4& a, const sVector4& b)
{
    // Rejects at once when both ends lie above the top or below the bottom.
    if ((a.y > top && b.y > top) || (a.y < bottom && b.y < bottom))
        return false;
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float len2 = dx * dx + dz * dz;
    float px = a.x;
    float pz = a.z;
    // A segment shorter than kEps in plan tests only its start a.
    if (len2 >= kEps)
    {
        // s is the clamped parameter of the point closest to the axis in plan. Example: centre
        // (0,0), a (-2,·,1), b (2,·,1) gives s 0.5 and a point (0,1) at distance 1.
        float s = ((centre.x - a.x) * dx + (centre.z - a.z) * dz) / len2;
        s = std::clamp(s, 0.0f, 1.0f);
        const float dy = b.y - a.y;
        if (std::fabs(dy) >= kEps)
        {
            const float s1 = (bottom - a.y) / dy;
            const float s2 = (top - a.y) / dy;
            if ((s1 > 1.0f && s2 > 1.0f) || (s1 < 0.0f && s2 < 0.0f))
                return false;
            // s is further clamped to the part of the segment between bottom and top heights, so
            // the point tested lies within the cylinder's height.
            s = std::clamp(s, std::min(s1, s2), std::max(s1, s2));
        }
        px = a.x + s * dx;
        pz = a.z + s * dz;
    }
    const float ex = px - centre.x;
    const float ez = pz - centre.z;
    return ex * ex + ez * ez <= radius * radius;
}

bool intersectUprightCylinderTriangle(const sVectorXZ& centre, float bottom, float top, float radius,
                                      const sVector4& p0, const sVector4& p1, const sVector4& p2)
{
    // Rejects when the bounds of the cylinder and the triangle do not overlap on any one axis.
    if (centre.x + radius < std::min({p0.x, p1.x, p2.x}) || centre.x - radius > std::max({p0.x, p1.x, p2.x}) ||
        centre.z + radius < std::min({p0.z, p1.z, p2.z}) || centre.z - radius > std::max({p0.z, p1.z, p2.z}) ||
        top < std::min({p0.y, p1.y, p2.y}) || bottom > std::max({p0.y, p1.y, p2.y}))
        return false;
    // Any edge touching the cylinder is a hit.
    if (intersectUprightCylinderLine(centre, bottom, top, radius, p0, p1) ||
        intersectUprightCylinderLine(centre, bottom, top, radius, p1, p2) ||
        intersectUprightCylinderLine(centre, bottom, top, radius, p2, p0))
        return true;
    const sVector4 e1 = sub3(p1, p0);
    const sVector4 e2 = sub3(p2, p0);
    sVector4 start;
    sVector4 end;
    // When neither edge rises, the triangle is horizontal and the cylinder's own axis is cast
    // through it.
    if (std::fabs(e1.y) < kEps && std::fabs(e2.y) < kEps)
    {
        start = sVector4(centre.x, bottom, centre.z, 1.0f);
        end = sVector4(centre.x, top, centre.z, 1.0f);
    }
    else
    {
        // Otherwise the segment runs from bottom to top, shifted by radius in opposite directions
        // along the normal's horizontal part; sigma takes its sign from the normal's y.
        const sVector4 n = cross3(e2, e1);
        const float sigma = n.y >= 0.0f ? 1.0f : -1.0f;
        const float horizontal = std::sqrt(n.x * n.x + n.z * n.z);
        // A steep triangle's normal has a horizontal part; a triangle whose
        // edges rise but whose normal is vertical is degenerate.
        if (!(horizontal > 0.0f))
            return false;
        const float k = sigma * radius / horizontal;
        start = sVector4(centre.x - n.x * k, bottom, centre.z - n.z * k, 1.0f);
        end = sVector4(centre.x + n.x * k, top, centre.z + n.z * k, 1.0f);
    }
    const sVector4 along = sub3(end, start);
    const float length = std::sqrt(along.magnitude3Squared());
    if (!(length > 0.0f))
        return false;
    // Cast as a unit ray, so t compares directly with length.
    const sVector4 u = along * (1.0f / length);
    float t = 0.0f;
    return intersectRayTriangle(start, u, p0, p1, p2, nullptr, &t) && t >= 0.0f && t <= length;
}

bool intersectRaySphere(const sVector4& o, const sVector4& d, const sVector4& sphere, sVector4& hit, float* t)
{
    // No length bound is passed, so only the near-root checks apply.
    return raySphere(o, d, nullptr, sphere, hit, t);
}

bool intersectRaySphere(const sVector4& o, const sVector4& d, float L, const sVector4& sphere, sVector4& hit,
                        float* t)
{
    return raySphere(o, d, &L, sphere, hit, t);
}
