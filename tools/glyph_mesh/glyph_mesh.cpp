// Glyph meshes: outlines from FreeType, flattened, capped and extruded.
#include "tools/glyph_mesh/glyph_mesh.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "tools/glyph_mesh/cap_triangulator.h"

namespace {

using Contour = std::vector<GLYPHMESH_Point>;

// Flattening state handed to FT_Outline_Decompose; coordinates in em.
struct Flattener {
  double scale = 1;       // em per font unit
  double tolerance = 0;   // em
  std::vector<Contour> contours;
  GLYPHMESH_Point pen;

  GLYPHMESH_Point At(const FT_Vector* v) const { return {v->x * scale, v->y * scale}; }
  void Add(const GLYPHMESH_Point& p) {
    Contour& c = contours.back();
    if (c.empty() || c.back().x != p.x || c.back().y != p.y) c.push_back(p);
    pen = p;
  }
  // Segments for a curve whose second differences reach `bend` (em), so that each chord stays within the tolerance.
  int Segments(double bend, double factor) const {
    double n = std::ceil(std::sqrt(factor * bend / tolerance));
    return static_cast<int>(std::clamp(n, 1.0, 256.0));
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  Flattener* f = static_cast<Flattener*>(user);
  f->contours.emplace_back();
  f->Add(f->At(to));
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  Flattener* f = static_cast<Flattener*>(user);
  f->Add(f->At(to));
  return 0;
}

// A quadratic piece: chord error <= |p0 - 2 p1 + p2| / (4 n^2).
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  Flattener* f = static_cast<Flattener*>(user);
  GLYPHMESH_Point p0 = f->pen, p1 = f->At(control), p2 = f->At(to);
  double bend = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
  int n = f->Segments(bend, 0.25);
  for (int i = 1; i <= n; ++i) {
    double t = static_cast<double>(i) / n, s = 1 - t;
    f->Add({s * s * p0.x + 2 * s * t * p1.x + t * t * p2.x, s * s * p0.y + 2 * s * t * p1.y + t * t * p2.y});
  }
  return 0;
}

// A cubic piece: chord error <= 3/4 max|second difference| / n^2.
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Flattener* f = static_cast<Flattener*>(user);
  GLYPHMESH_Point p0 = f->pen, p1 = f->At(c1), p2 = f->At(c2), p3 = f->At(to);
  double bend = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                         std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
  int n = f->Segments(bend, 0.75);
  for (int i = 1; i <= n; ++i) {
    double t = static_cast<double>(i) / n, s = 1 - t;
    double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
    f->Add({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  return 0;
}

// Drops, one at a time, the point that lies nearest to the line through its
// two neighbours while that distance is below `limit` (em), keeping at least
// four points per contour: fewer vertices for the same shape within `limit`.
void Simplify(std::vector<Contour>* contours, double limit) {
  if (limit <= 0) return;
  for (Contour& c : *contours) {
    while (c.size() > 4) {
      size_t best = 0;
      double nearest = limit;
      for (size_t i = 0; i < c.size(); ++i) {
        const GLYPHMESH_Point& a = c[(i + c.size() - 1) % c.size()];
        const GLYPHMESH_Point& p = c[i];
        const GLYPHMESH_Point& b = c[(i + 1) % c.size()];
        double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length <= 0) continue;
        double d = std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
        if (d < nearest) {
          nearest = d;
          best = i + 1;
        }
      }
      if (best == 0) break;
      c.erase(c.begin() + static_cast<long>(best - 1));
    }
  }
}

double SignedArea(const Contour& c) {
  double sum = 0;
  for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) sum += c[j].x * c[i].y - c[i].x * c[j].y;
  return sum / 2;
}

// Even-odd test of a point against a closed contour.
bool Inside(const Contour& c, const GLYPHMESH_Point& p) {
  bool in = false;
  for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
    if ((c[i].y > p.y) != (c[j].y > p.y) &&
        p.x < (c[j].x - c[i].x) * (p.y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
      in = !in;
  }
  return in;
}

// Whether contour a lies inside contour b: most of a's points are inside b.
bool ContourInside(const Contour& a, const Contour& b) {
  size_t inside = 0;
  for (const GLYPHMESH_Point& p : a) inside += Inside(b, p) ? 1 : 0;
  return 2 * inside > a.size();
}

// Closes each contour (drops a last point that repeats the first) and splits edges longer than maxEdge.
void Tidy(std::vector<Contour>* contours, double maxEdge) {
  std::vector<Contour> out;
  for (Contour& c : *contours) {
    while (c.size() > 1 && c.back().x == c.front().x && c.back().y == c.front().y) c.pop_back();
    if (c.size() < 3 || std::fabs(SignedArea(c)) <= kGlyphMeshAreaEpsilon) continue;
    Contour split;
    for (size_t i = 0; i < c.size(); ++i) {
      const GLYPHMESH_Point &a = c[i], &b = c[(i + 1) % c.size()];
      int pieces = 1;
      if (maxEdge > 0) pieces = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / maxEdge)));
      for (int k = 0; k < pieces; ++k) {
        double t = static_cast<double>(k) / pieces;
        split.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
      }
    }
    out.push_back(std::move(split));
  }
  *contours = std::move(out);
}

// One glyph's cap: points (em), contours as index lists oriented with the
// material on their left, and counter-clockwise triangles.
struct Cap {
  std::vector<GLYPHMESH_Point> points;
  std::vector<std::vector<uint32_t>> contours;
  std::vector<std::array<uint32_t, 3>> triangles;
};

// Sorts the contours into shapes by nesting depth (even: outer, odd: hole of the
// innermost enclosing outer) and triangulates each shape.
bool Triangulate(const std::vector<Contour>& contours, Cap* cap) {
  size_t count = contours.size();
  std::vector<std::vector<bool>> within(count, std::vector<bool>(count, false));
  std::vector<int> depth(count, 0);
  for (size_t i = 0; i < count; ++i)
    for (size_t j = 0; j < count; ++j)
      if (i != j && ContourInside(contours[i], contours[j])) {
        within[i][j] = true;
        ++depth[i];
      }
  for (size_t i = 0; i < count; ++i) {
    Contour c = contours[i];
    bool hole = depth[i] % 2 == 1;
    if ((SignedArea(c) > 0) == hole) std::reverse(c.begin(), c.end());
    std::vector<uint32_t> indices;
    for (const GLYPHMESH_Point& p : c) {
      indices.push_back(static_cast<uint32_t>(cap->points.size()));
      cap->points.push_back(p);
    }
    cap->contours.push_back(std::move(indices));
  }
  for (size_t i = 0; i < count; ++i) {
    if (depth[i] % 2 == 1) continue;
    std::vector<std::vector<uint32_t>> holes;
    for (size_t j = 0; j < count; ++j)
      if (depth[j] == depth[i] + 1 && within[j][i]) holes.push_back(cap->contours[j]);
    std::vector<std::array<uint32_t, 3>> shape;
    if (!GLYPHMESH_TriangulateShape(cap->points, cap->contours[i], holes, &shape)) return false;
    GLYPHMESH_DelaunayFlips(cap->points, &shape);
    cap->triangles.insert(cap->triangles.end(), shape.begin(), shape.end());
  }
  return true;
}

// Appends the extruded glyph: front cap (w = 0, facing -w), back cap (w = depth), walls.
// Coordinates are (u, v, w) in world units; `mirror` reverses every triangle.
void Extrude(const Cap& cap, double emSize, double penU, double depth, bool mirror, GLYPHMESH_Mesh* mesh) {
  uint32_t base = static_cast<uint32_t>(mesh->vertices.size());
  uint32_t n = static_cast<uint32_t>(cap.points.size());
  for (int side = 0; side < 2; ++side)
    for (const GLYPHMESH_Point& p : cap.points)
      mesh->vertices.push_back({static_cast<float>(penU + p.x * emSize), static_cast<float>(p.y * emSize),
                                static_cast<float>(side * depth)});
  auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
    if (mirror) std::swap(b, c);
    mesh->triangles.push_back({base + a, base + b, base + c});
  };
  for (const auto& t : cap.triangles) {
    add(t[0], t[2], t[1]);
    add(n + t[0], n + t[1], n + t[2]);
  }
  for (const std::vector<uint32_t>& contour : cap.contours)
    for (size_t i = 0; i < contour.size(); ++i) {
      uint32_t a = contour[i], b = contour[(i + 1) % contour.size()];
      add(a, b, n + b);
      add(a, n + b, n + a);
    }
}

// Moves the vertices from (u, v, w) into world axes, centring them first when asked.
void PlaceInWorld(const GLYPHMESH_Params& params, GLYPHMESH_Mesh* mesh) {
  double centre[3] = {0, 0, 0};
  if (params.centre && !mesh->vertices.empty()) {
    for (int k = 0; k < 3; ++k) {
      float lo = mesh->vertices[0][k], hi = lo;
      for (const auto& v : mesh->vertices) {
        lo = std::min(lo, v[k]);
        hi = std::max(hi, v[k]);
      }
      centre[k] = (static_cast<double>(lo) + hi) / 2;
    }
  }
  for (auto& v : mesh->vertices) {
    double u = v[0] - centre[0], w0 = v[1] - centre[1], w = v[2] - centre[2];
    for (int k = 0; k < 3; ++k)
      v[k] = static_cast<float>(u * params.right[k] + w0 * params.up[k] + w * params.back[k]);
  }
}

// Determinant of the axis layout (negative when mirrored).
double AxisDeterminant(const GLYPHMESH_Params& p) {
  const auto &r = p.right, &u = p.up, &b = p.back;
  return r[0] * (u[1] * b[2] - u[2] * b[1]) - r[1] * (u[0] * b[2] - u[2] * b[0]) + r[2] * (u[0] * b[1] - u[1] * b[0]);
}

std::string CheckParams(const GLYPHMESH_Params& p) {
  if (!(p.emSize > 0)) return "em size must be positive";
  if (!(p.depthEm > 0)) return "depth must be positive";
  if (!(p.toleranceEm >= 1e-5f && p.toleranceEm <= 0.25f)) return "tolerance must be between 0.00001 and 0.25 em";
  if (!(p.maxEdgeEm == 0 || p.maxEdgeEm >= 0.002f)) return "maximum edge must be 0 or at least 0.002 em";
  if (!(p.simplifyEm >= 0 && p.simplifyEm <= 0.25f)) return "simplification must be between 0 and 0.25 em";
  if (std::fabs(AxisDeterminant(p)) < 1e-3) return "axes must span space";
  return "";
}

// Builds every character of the text with an open FreeType face.
bool BuildText(FT_Face face, const GLYPHMESH_Params& params, GLYPHMESH_Mesh* mesh) {
  double unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  bool mirror = AxisDeterminant(params) < 0;
  double pen = 0;  // em
  FT_UInt previous = 0;
  for (unsigned char ch : params.text) {
    FT_UInt index = FT_Get_Char_Index(face, ch);
    if (index == 0) {
      mesh->error = std::string("no glyph for character ") + std::to_string(ch);
      return false;
    }
    if (previous != 0 && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &kern) == 0) pen += kern.x / unitsPerEm;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
      mesh->error = std::string("cannot load the outline of character ") + std::to_string(ch);
      return false;
    }
    Flattener flat;
    flat.scale = 1 / unitsPerEm;
    flat.tolerance = params.toleranceEm;
    FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &flat) != 0) {
      mesh->error = std::string("cannot read the outline of character ") + std::to_string(ch);
      return false;
    }
    Simplify(&flat.contours, params.simplifyEm);
    Tidy(&flat.contours, params.maxEdgeEm);
    Cap cap;
    if (!Triangulate(flat.contours, &cap)) {
      mesh->error = std::string("cannot triangulate character ") + std::to_string(ch);
      return false;
    }
    GLYPHMESH_Letter letter;
    letter.character = ch;
    letter.penU = static_cast<float>(pen * params.emSize);
    letter.firstVertex = static_cast<uint32_t>(mesh->vertices.size());
    letter.firstTriangle = static_cast<uint32_t>(mesh->triangles.size());
    Extrude(cap, params.emSize, pen * params.emSize, params.depthEm * params.emSize, mirror, mesh);
    letter.vertexCount = static_cast<uint32_t>(mesh->vertices.size()) - letter.firstVertex;
    letter.triangleCount = static_cast<uint32_t>(mesh->triangles.size()) - letter.firstTriangle;
    mesh->letters.push_back(letter);
    pen += face->glyph->metrics.horiAdvance / unitsPerEm + params.trackingEm;
    previous = index;
  }
  return true;
}

}  // namespace

bool GLYPHMESH_Build(const GLYPHMESH_Params& params, GLYPHMESH_Mesh* mesh) {
  *mesh = GLYPHMESH_Mesh();
  mesh->error = CheckParams(params);
  if (!mesh->error.empty()) return false;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    mesh->error = "cannot start FreeType";
    return false;
  }
  FT_Face face = nullptr;
  bool ok = false;
  if (FT_New_Face(library, params.fontPath.c_str(), 0, &face) != 0) {
    mesh->error = "cannot open font " + params.fontPath;
  } else {
    ok = BuildText(face, params, mesh);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  if (!ok) {
    mesh->vertices.clear();
    mesh->triangles.clear();
    mesh->letters.clear();
    return false;
  }
  PlaceInWorld(params, mesh);
  return true;
}
