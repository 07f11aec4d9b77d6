// Cap triangulator: hole bridging, ear clipping, Delaunay flips.
#include "tools/glyph_mesh/cap_triangulator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// A polygon as a ring of nodes; bridging visits some points twice.
struct Ring {
  std::vector<uint32_t> point;  // point index of each node
  std::vector<int> prev, next;

  int Add(uint32_t index) {
    point.push_back(index);
    prev.push_back(-1);
    next.push_back(-1);
    return static_cast<int>(point.size()) - 1;
  }
  void Link(int a, int b) {
    next[a] = b;
    prev[b] = a;
  }
};

bool SamePlace(const GLYPHMESH_Point& a, const GLYPHMESH_Point& b) { return a.x == b.x && a.y == b.y; }

// Whether p lies inside or on the border of the counter-clockwise triangle (a, b, c).
bool InTriangle(const GLYPHMESH_Point& a, const GLYPHMESH_Point& b, const GLYPHMESH_Point& c,
                const GLYPHMESH_Point& p) {
  return GLYPHMESH_Orient(a, b, p) >= -kGlyphMeshAreaEpsilon && GLYPHMESH_Orient(b, c, p) >= -kGlyphMeshAreaEpsilon &&
         GLYPHMESH_Orient(c, a, p) >= -kGlyphMeshAreaEpsilon;
}

// Links a closed contour into the ring; returns its first node.
int AddContour(Ring* ring, const std::vector<uint32_t>& contour) {
  int first = -1, last = -1;
  for (uint32_t index : contour) {
    int node = ring->Add(index);
    if (first < 0) first = node;
    if (last >= 0) ring->Link(last, node);
    last = node;
  }
  ring->Link(last, first);
  return first;
}

// Whether the direction from node n towards q starts inside the polygon's interior angle at n.
bool LocallyInside(const std::vector<GLYPHMESH_Point>& pts, const Ring& ring, int n, const GLYPHMESH_Point& q) {
  const GLYPHMESH_Point& a = pts[ring.point[ring.prev[n]]];
  const GLYPHMESH_Point& p = pts[ring.point[n]];
  const GLYPHMESH_Point& b = pts[ring.point[ring.next[n]]];
  if (GLYPHMESH_Orient(a, p, b) > kGlyphMeshAreaEpsilon)
    return GLYPHMESH_Orient(a, p, q) > kGlyphMeshAreaEpsilon && GLYPHMESH_Orient(p, b, q) > kGlyphMeshAreaEpsilon;
  return GLYPHMESH_Orient(a, p, q) > kGlyphMeshAreaEpsilon || GLYPHMESH_Orient(p, b, q) > kGlyphMeshAreaEpsilon;
}

// The node of the outer ring that the hole's node m (its rightmost point) can see
// along or near the ray towards +x; -1 when there is none.
int FindBridge(const std::vector<GLYPHMESH_Point>& pts, const Ring& ring, int outer, int m) {
  const GLYPHMESH_Point& mp = pts[ring.point[m]];
  double bestX = INFINITY;
  int candidate = -1;
  int n = outer;
  do {
    const GLYPHMESH_Point& a = pts[ring.point[n]];
    const GLYPHMESH_Point& b = pts[ring.point[ring.next[n]]];
    if (a.y == mp.y) {
      // A point on the ray is a candidate of its own.
      if (a.x >= mp.x && a.x < bestX) {
        bestX = a.x;
        candidate = n;
      }
    } else if (b.y != mp.y && ((a.y < mp.y) != (b.y < mp.y))) {
      // An edge crossing the ray: its right end is the candidate.
      double x = a.x + (mp.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x >= mp.x && x < bestX) {
        bestX = x;
        candidate = (a.x > b.x) ? n : ring.next[n];
      }
    }
    n = ring.next[n];
  } while (n != outer);
  if (candidate < 0) return -1;
  // A point of the ring inside the triangle (m, crossing, candidate) may hide the
  // candidate: take the one with the smallest angle to the ray, then the nearest.
  const GLYPHMESH_Point hit{bestX, mp.y};
  const GLYPHMESH_Point& cp = pts[ring.point[candidate]];
  int best = -1;
  double bestTan = INFINITY, bestDist = INFINITY;
  n = outer;
  do {
    const GLYPHMESH_Point& p = pts[ring.point[n]];
    bool inside = (mp.y < cp.y) ? InTriangle(mp, hit, cp, p) : InTriangle(mp, cp, hit, p);
    if (p.x >= mp.x && !SamePlace(p, mp) && inside && LocallyInside(pts, ring, n, mp)) {
      double tan = std::fabs(mp.y - p.y) / std::max(p.x - mp.x, 1e-300);
      double dist = (p.x - mp.x) * (p.x - mp.x) + (p.y - mp.y) * (p.y - mp.y);
      if (tan < bestTan || (tan == bestTan && dist < bestDist)) {
        best = n;
        bestTan = tan;
        bestDist = dist;
      }
    }
    n = ring.next[n];
  } while (n != outer);
  return best >= 0 ? best : candidate;
}

// Splices the hole ring (entered at m) into the outer ring at node o:
// ... o, m, hole ..., m', o', ... where m' and o' are copies.
void Splice(Ring* ring, int o, int m) {
  int oCopy = ring->Add(ring->point[o]);
  int mCopy = ring->Add(ring->point[m]);
  int oNext = ring->next[o];
  int mPrev = ring->prev[m];
  ring->Link(o, m);
  ring->Link(mPrev, mCopy);
  ring->Link(mCopy, oCopy);
  ring->Link(oCopy, oNext);
}

// Whether the node e with its neighbours forms an ear: convex, and no other point of the ring in it.
bool IsEar(const std::vector<GLYPHMESH_Point>& pts, const Ring& ring, int e) {
  const GLYPHMESH_Point& a = pts[ring.point[ring.prev[e]]];
  const GLYPHMESH_Point& p = pts[ring.point[e]];
  const GLYPHMESH_Point& b = pts[ring.point[ring.next[e]]];
  if (GLYPHMESH_Orient(a, p, b) <= kGlyphMeshAreaEpsilon) return false;
  for (int n = ring.next[ring.next[e]]; n != ring.prev[e]; n = ring.next[n]) {
    const GLYPHMESH_Point& q = pts[ring.point[n]];
    if (SamePlace(q, a) || SamePlace(q, p) || SamePlace(q, b)) continue;
    if (InTriangle(a, p, b, q)) return false;
  }
  return true;
}

// Clips ears from the ring entered at `start` until a triangle is left.
bool ClipEars(const std::vector<GLYPHMESH_Point>& pts, Ring* ring, int start,
              std::vector<std::array<uint32_t, 3>>* triangles) {
  int count = 1;
  for (int n = ring->next[start]; n != start; n = ring->next[n]) ++count;
  int e = start;
  int tried = 0;
  while (count > 3) {
    if (IsEar(pts, *ring, e)) {
      int a = ring->prev[e], b = ring->next[e];
      triangles->push_back({ring->point[a], ring->point[e], ring->point[b]});
      ring->Link(a, b);
      --count;
      e = b;
      tried = 0;
      continue;
    }
    e = ring->next[e];
    if (++tried > count) return false;
  }
  int a = ring->prev[e], b = ring->next[e];
  if (GLYPHMESH_Orient(pts[ring->point[a]], pts[ring->point[e]], pts[ring->point[b]]) <= kGlyphMeshAreaEpsilon)
    return false;
  triangles->push_back({ring->point[a], ring->point[e], ring->point[b]});
  return true;
}

// The angle at c in the triangle (a, b, c).
double AngleAt(const GLYPHMESH_Point& a, const GLYPHMESH_Point& b, const GLYPHMESH_Point& c) {
  double ux = a.x - c.x, uy = a.y - c.y, vx = b.x - c.x, vy = b.y - c.y;
  return std::atan2(std::fabs(ux * vy - uy * vx), ux * vx + uy * vy);
}

}  // namespace

double GLYPHMESH_Orient(const GLYPHMESH_Point& a, const GLYPHMESH_Point& b, const GLYPHMESH_Point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool GLYPHMESH_TriangulateShape(const std::vector<GLYPHMESH_Point>& points, const std::vector<uint32_t>& outer,
                                const std::vector<std::vector<uint32_t>>& holes,
                                std::vector<std::array<uint32_t, 3>>* triangles) {
  if (outer.size() < 3) return false;
  Ring ring;
  int start = AddContour(&ring, outer);
  // Holes are bridged from the rightmost one leftwards, so that no bridge crosses a hole not yet merged.
  std::vector<std::pair<int, double>> entries;  // rightmost node of each hole, its x
  for (const std::vector<uint32_t>& hole : holes) {
    if (hole.size() < 3) return false;
    int first = AddContour(&ring, hole);
    int right = first;
    for (int n = ring.next[first]; n != first; n = ring.next[n]) {
      const GLYPHMESH_Point &p = points[ring.point[n]], &r = points[ring.point[right]];
      if (p.x > r.x || (p.x == r.x && p.y > r.y)) right = n;
    }
    entries.push_back({right, points[ring.point[right]].x});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& entry : entries) {
    int bridge = FindBridge(points, ring, start, entry.first);
    if (bridge < 0) return false;
    Splice(&ring, bridge, entry.first);
  }
  return ClipEars(points, &ring, start, triangles);
}

void GLYPHMESH_DelaunayFlips(const std::vector<GLYPHMESH_Point>& points,
                             std::vector<std::array<uint32_t, 3>>* triangles) {
  std::vector<std::array<uint32_t, 3>>& tris = *triangles;
  // Directed edge (from, to) -> triangle holding it.
  std::map<std::pair<uint32_t, uint32_t>, size_t> owner;
  for (size_t t = 0; t < tris.size(); ++t)
    for (int k = 0; k < 3; ++k) owner[{tris[t][k], tris[t][(k + 1) % 3]}] = t;
  const double kSlack = 1e-9;
  size_t limit = 50 * tris.size() + 100;
  bool flipped = true;
  while (flipped && limit > 0) {
    flipped = false;
    for (size_t t = 0; t < tris.size() && limit > 0; ++t) {
      for (int k = 0; k < 3; ++k) {
        uint32_t a = tris[t][k], b = tris[t][(k + 1) % 3], c = tris[t][(k + 2) % 3];
        auto other = owner.find({b, a});
        if (other == owner.end()) continue;
        size_t u = other->second;
        uint32_t d = tris[u][0] + tris[u][1] + tris[u][2] - a - b;
        const GLYPHMESH_Point &pa = points[a], &pb = points[b], &pc = points[c], &pd = points[d];
        if (AngleAt(pa, pb, pc) + AngleAt(pb, pa, pd) <= M_PI + kSlack) continue;
        // The new edge (c, d) must leave two proper counter-clockwise triangles.
        if (GLYPHMESH_Orient(pc, pa, pd) <= kGlyphMeshAreaEpsilon || GLYPHMESH_Orient(pd, pb, pc) <= kGlyphMeshAreaEpsilon)
          continue;
        for (int j = 0; j < 3; ++j) {
          owner.erase({tris[t][j], tris[t][(j + 1) % 3]});
          owner.erase({tris[u][j], tris[u][(j + 1) % 3]});
        }
        tris[t] = {c, a, d};
        tris[u] = {d, b, c};
        for (int j = 0; j < 3; ++j) {
          owner[{tris[t][j], tris[t][(j + 1) % 3]}] = t;
          owner[{tris[u][j], tris[u][(j + 1) % 3]}] = u;
        }
        flipped = true;
        --limit;
        break;
      }
    }
  }
}
