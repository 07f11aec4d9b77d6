// Glyph meshes: closed, outward, without degenerate triangles, for the
// production's letters, the whole alphabet and every axis layout; stable
// under repeated builds; bad parameters fail with a reason.
#include "tools/glyph_mesh/glyph_mesh.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

using Vec = std::array<double, 3>;

Vec At(const GLYPHMESH_Mesh& m, uint32_t i) { return {m.vertices[i][0], m.vertices[i][1], m.vertices[i][2]}; }
Vec Sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(Vec a, Vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double Dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Directed edges that do not have exactly one partner running the other way (0 for a closed mesh).
int OpenEdges(const GLYPHMESH_Mesh& m) {
  std::map<std::pair<uint32_t, uint32_t>, int> uses;
  for (const auto& t : m.triangles)
    for (int k = 0; k < 3; ++k) ++uses[{t[k], t[(k + 1) % 3]}];
  int open = 0;
  for (const auto& [edge, count] : uses) {
    auto back = uses.find({edge.second, edge.first});
    if (count != 1 || back == uses.end() || back->second != 1) ++open;
  }
  return open;
}

// Six times the signed volume: positive when (b - a) x (c - a) points out of the mesh.
double SignedVolume6(const GLYPHMESH_Mesh& m) {
  double sum = 0;
  for (const auto& t : m.triangles) sum += Dot(At(m, t[0]), Cross(At(m, t[1]), At(m, t[2])));
  return sum;
}

// Triangles whose area is tiny against their longest edge (needles and repeated corners).
int Degenerate(const GLYPHMESH_Mesh& m, double emSize) {
  int bad = 0;
  for (const auto& t : m.triangles) {
    Vec a = At(m, t[0]), b = At(m, t[1]), c = At(m, t[2]);
    double area2 = std::sqrt(Dot(Cross(Sub(b, a), Sub(c, a)), Cross(Sub(b, a), Sub(c, a))));
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2] || area2 < 1e-7 * emSize * emSize) ++bad;
  }
  return bad;
}

// Every triangle's normal points away from the side its letter's material is on:
// the point a little inside the face, along the normal, must be outside the letter;
// checked on the caps through the depth axis (caps face -w and +w).
struct CapNormals {
  int front = 0, back = 0, other = 0;
};
CapNormals CountCaps(const GLYPHMESH_Mesh& m, double depth) {
  CapNormals c;
  for (const auto& t : m.triangles) {
    Vec a = At(m, t[0]), b = At(m, t[1]), d = At(m, t[2]);
    Vec n = Cross(Sub(b, a), Sub(d, a));
    bool flat = a[2] == b[2] && b[2] == d[2];
    if (flat && a[2] == 0 && n[2] < 0) ++c.front;
    else if (flat && std::fabs(a[2] - depth) < 1e-6 && n[2] > 0) ++c.back;
    else if (!flat) ++c.other;
  }
  return c;
}

GLYPHMESH_Params Letters(const std::string& text, float maxEdge) {
  GLYPHMESH_Params p;
  p.text = text;
  p.emSize = 100;
  p.maxEdgeEm = maxEdge;
  return p;
}

struct ShapeCase {
  const char* text;
  float maxEdgeEm;
  int holes;  // contours beyond one outer per letter, seen in the Euler characteristic
};

class GlyphMeshShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(GlyphMeshShape, ClosedOutwardAndClean) {
  const ShapeCase& c = GetParam();
  GLYPHMESH_Mesh mesh;
  ASSERT_TRUE(GLYPHMESH_Build(Letters(c.text, c.maxEdgeEm), &mesh)) << mesh.error;
  ASSERT_FALSE(mesh.triangles.empty());
  EXPECT_EQ(OpenEdges(mesh), 0);
  EXPECT_GT(SignedVolume6(mesh), 0);
  EXPECT_EQ(Degenerate(mesh, 100), 0);
  // Each letter is a solid with `holes` tunnels: V - E + F = 2 (shells - tunnels).
  long vertices = long(mesh.vertices.size()), faces = long(mesh.triangles.size()), edges = faces * 3 / 2;
  long shells = long(std::string(c.text).size());
  EXPECT_EQ(vertices - edges + faces, 2 * (shells - c.holes));
  // Caps: every flat triangle at w = 0 faces -w, every one at w = depth faces +w.
  CapNormals caps = CountCaps(mesh, 20);
  EXPECT_GT(caps.front, 0);
  EXPECT_EQ(caps.front, caps.back);
  EXPECT_EQ(size_t(caps.front + caps.back + caps.other), mesh.triangles.size());
}

INSTANTIATE_TEST_SUITE_P(
    Letters, GlyphMeshShape,
    ::testing::Values(ShapeCase{"D", 0, 1}, ShapeCase{"U", 0, 0}, ShapeCase{"N", 0, 0}, ShapeCase{"O", 0, 1},
                      ShapeCase{"R", 0, 1}, ShapeCase{"DUNOR", 0, 3}, ShapeCase{"D", 0.03f, 1},
                      ShapeCase{"U", 0.03f, 0}, ShapeCase{"N", 0.03f, 0}, ShapeCase{"O", 0.03f, 1},
                      ShapeCase{"R", 0.03f, 1}, ShapeCase{"DUNOR", 0.05f, 3}, ShapeCase{"B", 0.02f, 2},
                      ShapeCase{"8", 0, 2}, ShapeCase{"%", 0.04f, 0}),
    [](const auto& info) { return CaseName(std::string(info.param.text) + " " + CaseNumber(info.param.maxEdgeEm)); });

// Dropping the outline points that lie nearly in line keeps every letter a
// closed solid with its holes, with fewer vertices, and the outline within
// the limit: the ink's extent moves by no more than it.
TEST(GlyphMesh, SimplifiedOutlinesStayClosedWithFewerVertices) {
  const struct {
    const char* text;
    int holes;
  } cases[] = {{"D", 1}, {"U", 0}, {"N", 0}, {"O", 1}, {"R", 1}, {"B", 2}, {"8", 2}, {"%", 0}};  // "%": three pieces, two holes
  for (const auto& c : cases) {
    GLYPHMESH_Params p = Letters(c.text, 0);
    p.toleranceEm = 0.04f;
    GLYPHMESH_Mesh plain, simple;
    ASSERT_TRUE(GLYPHMESH_Build(p, &plain)) << plain.error;
    p.simplifyEm = 0.02f;
    ASSERT_TRUE(GLYPHMESH_Build(p, &simple)) << simple.error;
    EXPECT_LE(simple.vertices.size(), plain.vertices.size()) << c.text;
    EXPECT_EQ(OpenEdges(simple), 0) << c.text;
    EXPECT_GT(SignedVolume6(simple), 0) << c.text;
    long v = long(simple.vertices.size()), f = long(simple.triangles.size()), e = f * 3 / 2;
    EXPECT_EQ(v - e + f, 2 * (1 - c.holes)) << c.text;
    for (int axis = 0; axis < 2; ++axis) {
      float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
      for (int k = 0; k < 2; ++k)
        for (const auto& q : (k ? simple : plain).vertices) {
          lo[k] = std::min(lo[k], q[axis]);
          hi[k] = std::max(hi[k], q[axis]);
        }
      EXPECT_NEAR(lo[0], lo[1], 2.0f + 0.5f) << c.text;  // 0.02 em of 100 units, and rounding
      EXPECT_NEAR(hi[0], hi[1], 2.0f + 0.5f) << c.text;
    }
  }
  GLYPHMESH_Params r = Letters("R", 0);
  r.toleranceEm = 0.04f;
  r.simplifyEm = 0.02f;
  GLYPHMESH_Mesh mesh;
  ASSERT_TRUE(GLYPHMESH_Build(r, &mesh));
  EXPECT_LE(mesh.vertices.size(), 36u) << "the R of the cubes scene";
}

// The whole printable alphabet of several faces stays closed and outward.
TEST(GlyphMesh, EveryPrintableGlyphOfSeveralFaces) {
  const char* faces[] = {"DejaVuSans-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSansMono-BoldOblique.ttf"};
  for (const char* face : faces)
    for (float maxEdge : {0.0f, 0.04f})
      for (int ch = 33; ch < 127; ++ch) {
        GLYPHMESH_Params p = Letters(std::string(1, char(ch)), maxEdge);
        p.fontPath = std::string("/usr/share/fonts/truetype/dejavu/") + face;
        GLYPHMESH_Mesh mesh;
        ASSERT_TRUE(GLYPHMESH_Build(p, &mesh)) << face << " '" << char(ch) << "': " << mesh.error;
        EXPECT_EQ(OpenEdges(mesh), 0) << face << " '" << char(ch) << "' edge " << maxEdge;
        EXPECT_GT(SignedVolume6(mesh), 0) << face << " '" << char(ch) << "'";
        EXPECT_EQ(Degenerate(mesh, 100), 0) << face << " '" << char(ch) << "'";
      }
}

// The edge limit raises the vertex count of straight letters, which flattening alone does not.
TEST(GlyphMesh, EdgeLimitReachesAVertexBudget) {
  struct Case {
    float toleranceEm, maxEdgeEm;
  };
  size_t coarse = 0;
  for (Case c : {Case{0.0025f, 0}, Case{0.0005f, 0}, Case{0.0025f, 0.03f}}) {
    GLYPHMESH_Params p = Letters("N", c.maxEdgeEm);
    p.toleranceEm = c.toleranceEm;
    GLYPHMESH_Mesh mesh;
    ASSERT_TRUE(GLYPHMESH_Build(p, &mesh)) << mesh.error;
    if (c.maxEdgeEm == 0) {
      if (coarse == 0) coarse = mesh.vertices.size();
      EXPECT_EQ(mesh.vertices.size(), coarse) << "a straight letter ignores the curve tolerance";
    } else {
      EXPECT_GT(mesh.vertices.size(), 5 * coarse);
    }
  }
  // A finer tolerance adds points on a round letter.
  GLYPHMESH_Params fine = Letters("O", 0), rough = Letters("O", 0);
  fine.toleranceEm = 0.0005f;
  rough.toleranceEm = 0.01f;
  GLYPHMESH_Mesh a, b;
  ASSERT_TRUE(GLYPHMESH_Build(fine, &a));
  ASSERT_TRUE(GLYPHMESH_Build(rough, &b));
  EXPECT_GT(a.vertices.size(), b.vertices.size() + 20);
}

struct AxisCase {
  const char* name;
  std::array<float, 3> right, up, back;
};

class GlyphMeshAxes : public ::testing::TestWithParam<AxisCase> {};

// Every layout, mirrored ones included, keeps the mesh closed and outward, and
// puts the reading direction, the glyph's up and the depth on the asked axes.
TEST_P(GlyphMeshAxes, LayoutKeepsOutwardNormals) {
  const AxisCase& c = GetParam();
  GLYPHMESH_Params p = Letters("DUNOR", 0);
  p.centre = true;
  p.right = c.right;
  p.up = c.up;
  p.back = c.back;
  GLYPHMESH_Mesh mesh;
  ASSERT_TRUE(GLYPHMESH_Build(p, &mesh)) << mesh.error;
  EXPECT_EQ(OpenEdges(mesh), 0);
  EXPECT_GT(SignedVolume6(mesh), 0);
  // Extents along the asked axes: the word is wide, less tall, and 20 units deep.
  auto extent = [&](const std::array<float, 3>& axis) {
    double lo = 1e9, hi = -1e9;
    for (const auto& v : mesh.vertices) {
      double d = v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2];
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    EXPECT_NEAR(lo + hi, 0, 1e-3) << "centred";
    return hi - lo;
  };
  EXPECT_GT(extent(c.right), 300);
  // Cap height of DejaVu Sans Bold (0.729 em), plus the overshoot of the round letters.
  double height = extent(c.up);
  EXPECT_GT(height, 72.8);
  EXPECT_LT(height, 77);
  EXPECT_NEAR(extent(c.back), 20, 1e-3);
  // The first letter (D) lies at the start of the reading direction.
  const GLYPHMESH_Letter& d = mesh.letters[0];
  double sum = 0;
  for (uint32_t i = d.firstVertex; i < d.firstVertex + d.vertexCount; ++i)
    sum += mesh.vertices[i][0] * c.right[0] + mesh.vertices[i][1] * c.right[1] + mesh.vertices[i][2] * c.right[2];
  EXPECT_LT(sum / d.vertexCount, -100);
}

INSTANTIATE_TEST_SUITE_P(Layouts, GlyphMeshAxes,
                         ::testing::Values(AxisCase{"Upright", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                           AxisCase{"LyingFacingUp", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                                           AxisCase{"Mirrored", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                                           AxisCase{"Turned", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Letters: one record per character, blanks without triangles, pens growing.
TEST(GlyphMesh, LettersPartitionTheMesh) {
  GLYPHMESH_Mesh mesh;
  ASSERT_TRUE(GLYPHMESH_Build(Letters("DU NOR", 0.04f), &mesh)) << mesh.error;
  ASSERT_EQ(mesh.letters.size(), 6u);
  uint32_t vertex = 0, triangle = 0;
  for (size_t i = 0; i < mesh.letters.size(); ++i) {
    const GLYPHMESH_Letter& l = mesh.letters[i];
    EXPECT_EQ(l.character, uint8_t("DU NOR"[i]));
    EXPECT_EQ(l.firstVertex, vertex);
    EXPECT_EQ(l.firstTriangle, triangle);
    if (i > 0) {
      EXPECT_GT(l.penU, mesh.letters[i - 1].penU);
    }
    for (uint32_t t = l.firstTriangle; t < l.firstTriangle + l.triangleCount; ++t)
      for (uint32_t v : mesh.triangles[t]) EXPECT_TRUE(v >= l.firstVertex && v < l.firstVertex + l.vertexCount);
    vertex += l.vertexCount;
    triangle += l.triangleCount;
  }
  EXPECT_EQ(mesh.letters[2].triangleCount, 0u);
  EXPECT_EQ(vertex, mesh.vertices.size());
  EXPECT_EQ(triangle, mesh.triangles.size());
}

// The same parameters give the same mesh, bit for bit.
TEST(GlyphMesh, Deterministic) {
  GLYPHMESH_Params p = Letters("DUNOR", 0.03f);
  p.centre = true;
  GLYPHMESH_Mesh a, b;
  ASSERT_TRUE(GLYPHMESH_Build(p, &a));
  ASSERT_TRUE(GLYPHMESH_Build(p, &b));
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  EXPECT_EQ(0, std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(a.vertices[0])));
  EXPECT_EQ(a.triangles, b.triangles);
}

struct BadCase {
  const char* name;
  void (*change)(GLYPHMESH_Params&);
  const char* reason;  // part of the error text
};

class GlyphMeshBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(GlyphMeshBad, FailsWithAReason) {
  GLYPHMESH_Params p = Letters("DUNOR", 0);
  GetParam().change(p);
  GLYPHMESH_Mesh mesh;
  mesh.vertices.push_back({1, 2, 3});
  EXPECT_FALSE(GLYPHMESH_Build(p, &mesh));
  EXPECT_NE(mesh.error.find(GetParam().reason), std::string::npos) << mesh.error;
  EXPECT_TRUE(mesh.vertices.empty());
  EXPECT_TRUE(mesh.triangles.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Params, GlyphMeshBad,
    ::testing::Values(BadCase{"NoFont", [](GLYPHMESH_Params& p) { p.fontPath = "/nonexistent.ttf"; }, "cannot open font"},
                      BadCase{"NotAFont", [](GLYPHMESH_Params& p) { p.fontPath = "/etc/hostname"; }, "cannot open font"},
                      BadCase{"ZeroEm", [](GLYPHMESH_Params& p) { p.emSize = 0; }, "em size"},
                      BadCase{"FlatDepth", [](GLYPHMESH_Params& p) { p.depthEm = 0; }, "depth"},
                      BadCase{"NoTolerance", [](GLYPHMESH_Params& p) { p.toleranceEm = 0; }, "tolerance"},
                      BadCase{"TinyEdges", [](GLYPHMESH_Params& p) { p.maxEdgeEm = 0.0001f; }, "maximum edge"},
                      BadCase{"NegativeSimplify", [](GLYPHMESH_Params& p) { p.simplifyEm = -0.01f; }, "simplification"},
                      BadCase{"FlatAxes", [](GLYPHMESH_Params& p) { p.back = p.right; }, "axes"},
                      BadCase{"NoGlyph", [](GLYPHMESH_Params& p) { p.text = "D\x01"; }, "no glyph for character 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
