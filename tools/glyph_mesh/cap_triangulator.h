// Cap triangulator of the glyph meshes: triangulates a polygon with holes whose
// vertices are all kept (collinear ones included), so that the cap's border
// edges are exactly the polygon's edges. Ear clipping after bridging each hole
// to the outer polygon, then Delaunay edge flips against slivers.
// Depends on: the standard library only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct GLYPHMESH_Point {
  double x = 0, y = 0;
};

// Twice the signed area of (a, b, c): positive when a, b, c turn left (counter-clockwise).
double GLYPHMESH_Orient(const GLYPHMESH_Point& a, const GLYPHMESH_Point& b, const GLYPHMESH_Point& c);

// The area below which three points count as collinear (the one tolerance of
// every orientation test), for coordinates in em.
constexpr double kGlyphMeshAreaEpsilon = 1e-10;

// Triangulates the shape bounded by `outer` (indices into `points`, counter-
// clockwise) minus the `holes` (each clockwise, inside the outer polygon, not
// touching each other). Appends counter-clockwise triangles to `triangles`;
// every polygon edge appears in exactly one triangle, in the polygon's direction.
// Returns false when the polygon cannot be triangulated (it is not simple).
bool GLYPHMESH_TriangulateShape(const std::vector<GLYPHMESH_Point>& points, const std::vector<uint32_t>& outer,
                                const std::vector<std::vector<uint32_t>>& holes,
                                std::vector<std::array<uint32_t, 3>>* triangles);

// Flips interior edges of a counter-clockwise triangulation until every edge is
// locally Delaunay; border edges (used by one triangle) never change.
void GLYPHMESH_DelaunayFlips(const std::vector<GLYPHMESH_Point>& points,
                             std::vector<std::array<uint32_t, 3>>* triangles);
