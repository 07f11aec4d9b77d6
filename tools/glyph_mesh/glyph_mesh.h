// Glyph meshes: closed, extruded letter meshes built from a TrueType font's
// outlines (the Debian DejaVu faces), for the production's data tools.
//
// A glyph outline is flattened into polygons (curves within a tolerance, long
// edges split to a maximum length), its contours are sorted into outer shapes
// and holes by nesting, each shape is triangulated into a cap (ear clipping
// with hole bridging, then Delaunay edge flips), and the caps are joined by
// side walls. Every mesh is closed (each edge is used once in each direction)
// and wound outward: a triangle (a, b, c) has the outward normal (b - a) x (c - a),
// as the engine's plane computation expects.
//
// Axis conventions. The builder works in glyph coordinates: u along the text
// (reading direction), v up the glyph (baseline at v = 0), w the depth, from
// the front cap (w = 0) to the back cap (w = depth). `right`, `up` and `back`
// give the world direction of u, v and w. The default (x, y, z) stands the text
// upright and reading along +x, its front facing -z, so a camera at negative z
// looking along +z (the engine's camera space: x right, y up, z forward) reads
// it. Any other orthonormal choice works, mirrored ones too: the winding is
// reversed when the axes are mirrored, so the normals always point outward.
//
// Depends on: FreeType and the standard library.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What to build: the text's glyphs, the font, sizes and the axis layout.
struct GLYPHMESH_Params {
  std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::string text = "A";          // characters (one byte each, Latin-1); a single glyph is a one-character text
  float emSize = 1.0f;             // world units per em
  float depthEm = 0.2f;            // extrusion depth, in em
  float toleranceEm = 0.0025f;     // largest distance of a flattened curve from the outline, in em
  float maxEdgeEm = 0.0f;          // longest outline edge, in em; 0 keeps the edges as flattened
  float simplifyEm = 0.0f;         // drops outline points that lie closer than this to the line of their neighbours (0: none)
  float trackingEm = 0.0f;         // extra space after each character, in em
  bool centre = false;             // move the bounding box's centre to the origin (else: pen start on the baseline, front at w = 0)
  std::array<float, 3> right = {1, 0, 0};  // world direction of u (along the text)
  std::array<float, 3> up = {0, 1, 0};     // world direction of v (up the glyph)
  std::array<float, 3> back = {0, 0, 1};   // world direction of w (front cap to back cap)
};

// The vertices and triangles of one character of the text, in the mesh's arrays.
struct GLYPHMESH_Letter {
  uint8_t character = 0;
  uint32_t firstVertex = 0, vertexCount = 0;
  uint32_t firstTriangle = 0, triangleCount = 0;
  float penU = 0;  // the character's pen position along u, in world units (before centring)
};

// The built mesh. Each letter's triangles use only that letter's vertices.
struct GLYPHMESH_Mesh {
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<GLYPHMESH_Letter> letters;  // one per character (blanks have no triangles)
  std::string error;                      // why the build failed, empty on success
};

// Builds the extruded mesh of `params.text` into `mesh` (replacing its content).
// Returns false with `mesh->error` set when the font cannot be read, a character
// has no glyph, the parameters are out of range or a cap cannot be triangulated.
// Deterministic: the same parameters and font file give the same mesh.
// Called by the production's data generators and the tests.
bool GLYPHMESH_Build(const GLYPHMESH_Params& params, GLYPHMESH_Mesh* mesh);
