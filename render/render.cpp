// Mesh renderer: mode tables, stage slots, the two face loops and shading.
// All per-call state is module-wide: only the demo thread draws.
#include "render/render.h"
#include "render/clipper.h"
#include "render/raster.h"
#include "render/transformation_buffer.h"
#include "render/view3d.h"
#include "render/zorder.h"
#include "runtime/log.h"
#include "scene3d/t3d.h"

#include <algorithm>
#include <cmath>

Vector RENDER_LightDir = {0.57735f, 0.57735f, 0.57735f};
uint8_t RENDER_Highlight[3] = {0, 0, 255};
uint8_t RENDER_Ambient[3] = {128, 64, 64};
uint8_t RENDER_Alpha[3] = {64, 64, 64};
uint32_t (*RENDER_Shade)(uint32_t) = RENDER_ShadeDiffuse;
RENDER_Mode RENDER_ModeTable[RENDER_TABLE_SIZE];
RENDER_Mode RENDER_ZModeTable[RENDER_TABLE_SIZE];
uint64_t RENDER_TransformCount = 0;

namespace {

using ClipSlot = int32_t (*)();
using StageSlot = void (*)();

constexpr float kThird = 0.33333334f;

// The renderer's state: the pipeline objects it draws through, and the
// per-call state of the face loops and the static records of the four
// triangle-entry families. Only the demo thread draws.
struct RenderState {
  TW3D_BufferZOrder* zorder = nullptr;
  TW3D_TriangleClipper* clipper = nullptr;
  TW3D_TransformationBuffer* shared = nullptr;

  uint32_t callCull = 0, callPipeline = 0;
  Vector eye;
  ClipSlot ClipStage;
  StageSlot TriangleStage, PolygonStage, FanStage;
  uint32_t faceColour = 0;
  Vector shadingNormal;
  const float* P[3];  // projected: sx, sy, w
  const float* E[3];  // camera space; only E[i][2], the depth, is read
  Vector scratchObject[3];
  float scratchCamera[3][3], scratchProjected[3][3];
  float polygonCamera[TW3D_MAX_POLYGON][3], polygonProjected[TW3D_MAX_POLYGON][3];
  uint32_t FanColour = 0;
  bool sharingRefusedLogged = false;

  ZAlphaTriangle zAlphaRecord;
  ZTriangle zRecord;
  AlphaTriangle2D alphaRecord;
  Triangle2D plainRecord;
};
RenderState g;

// ---- triangle-entry families: record, entry and vertex layout ----

// Plain and z-buffered opaque, average and alpha: record type, entry, static record.
template <bool Z, int Blend> struct Family;
template <> struct Family<true, 0> {
  using Record = ZTriangle;
  static constexpr RASTER_Entry kEntry = RASTER_ZSolidTri;
  static Record& Direct() { return g.zRecord; }
};
template <> struct Family<true, 1> {
  using Record = ZTriangle;
  static constexpr RASTER_Entry kEntry = RASTER_ZHalfTri;
  static Record& Direct() { return g.zRecord; }
};
template <> struct Family<true, 2> {
  using Record = ZAlphaTriangle;
  static constexpr RASTER_Entry kEntry = RASTER_ZAlphaTri;
  static Record& Direct() { return g.zAlphaRecord; }
};
template <> struct Family<false, 0> {
  using Record = Triangle2D;
  static constexpr RASTER_Entry kEntry = RASTER_SolidTri;
  static Record& Direct() { return g.plainRecord; }
};
template <> struct Family<false, 1> {
  using Record = Triangle2D;
  static constexpr RASTER_Entry kEntry = RASTER_HalfTri;
  static Record& Direct() { return g.plainRecord; }
};
template <> struct Family<false, 2> {
  using Record = AlphaTriangle2D;
  static constexpr RASTER_Entry kEntry = RASTER_AlphaTri;
  static Record& Direct() { return g.alphaRecord; }
};

// RENDER_Alpha as the alpha word of the triangle records (blue in byte 0).
uint32_t AlphaWord() {
  return RENDER_Alpha[0] | (RENDER_Alpha[1] << 8) | (RENDER_Alpha[2] << 16);
}

// Writes projected vertex p into vertex i of a record.
template <class Record>
void PutVertex(Record& r, int i, const float* p) {
  r.v[i].x = p[0];
  r.v[i].y = p[1];
  if constexpr (sizeof(r.v[i]) == 3 * sizeof(float)) r.v[i].w = p[2];
}

// Writes the colour (and for the alpha entries the alpha) into a record.
template <int Blend, class Record>
void PutColour(Record& r, uint32_t colour) {
  if constexpr (Blend == 2) r.alpha = AlphaWord();
  r.colour = colour;
}

// The current face colour, shaded in the lit modes.
template <int Shading>
uint32_t FaceColour() {
  return Shading ? RENDER_Shade(g.faceColour) : g.faceColour;
}

// ---- direct stages ----

// Direct stages: fill the family's static record and run its entry.
template <bool Z, int Blend, int Shading>
void DirectTriangle() {
  auto& r = Family<Z, Blend>::Direct();
  for (int i = 0; i < 3; ++i) PutVertex(r, i, g.P[i]);
  PutColour<Blend>(r, FaceColour<Shading>());
  Family<Z, Blend>::kEntry(&r);
}

template <bool Z, int Blend, int Shading>
void DirectPolygon() {
  auto& r = Family<Z, Blend>::Direct();
  PutColour<Blend>(r, FaceColour<Shading>());
  PutVertex(r, 0, g.P[0]);
}

template <bool Z, int Blend>
void DirectFan() {
  auto& r = Family<Z, Blend>::Direct();
  PutVertex(r, 1, g.P[1]);
  PutVertex(r, 2, g.P[2]);
  Family<Z, Blend>::kEntry(&r);
}

// ---- deferred stages ----

// Deferred stages: append a copy of the record with its mean-depth key.
template <bool Z, int Blend>
void AppendDeferred(uint32_t colour) {
  typename Family<Z, Blend>::Record r;
  for (int i = 0; i < 3; ++i) PutVertex(r, i, g.P[i]);
  PutColour<Blend>(r, colour);
  float key = (g.E[0][2] + g.E[1][2] + g.E[2][2]) * kThird;
  g.zorder->Append(Family<Z, Blend>::kEntry, &r, sizeof(r), key);
}

template <bool Z, int Blend, int Shading>
void DeferredTriangle() {
  AppendDeferred<Z, Blend>(FaceColour<Shading>());
}

template <int Shading>
void DeferredPolygon() {
  if (Shading) g.FanColour = RENDER_Shade(g.faceColour);
}

template <bool Z, int Blend, int Shading>
void DeferredFan() {
  AppendDeferred<Z, Blend>(Shading ? g.FanColour : g.faceColour);
}

// Stages of the blend-3 entries, and the clip operation of the drawing ones.
void EmptyStage() {}
int32_t EmptyClip() { return 0; }
int32_t ClipOperation() { return g.clipper->Clip(g.scratchObject, 3); }

// ---- transformation ----

// Object space to camera space (cam) and to the screen (proj: sx, sy, w = 1/z).
void TransformProject(const Matrix& m, const Vector& v, float* cam, float* proj) {
  const float* a = m.m;
  cam[0] = a[0] * v.x + a[1] * v.y + a[2] * v.z + a[3];
  cam[1] = a[4] * v.x + a[5] * v.y + a[6] * v.z + a[7];
  cam[2] = a[8] * v.x + a[9] * v.y + a[10] * v.z + a[11];
  float w = 1.0f / cam[2];
  proj[0] = cam[0] * w * GBL3D_FactorX + GBL3D_CenterX;
  proj[1] = GBL3D_CenterY - cam[1] * w * GBL3D_FactorY;
  proj[2] = w;
  RENDER_TransformCount++;
}

// Vertex k of the face through the transformation buffer.
void SharedVertex(const Matrix& m, const T3DObject& o, uint32_t index, int k) {
  float* entry = g.shared->Entry(index);
  if (g.shared->IsDone(index)) {
    g.P[k] = entry;
    g.E[k] = entry + 1;  // E[k][2] is the entry's depth
    return;
  }
  TransformProject(m, o.vertices[index], g.scratchCamera[k], entry);
  entry[3] = g.scratchCamera[k][2];
  g.shared->SetDone(index);
  g.P[k] = entry;
  g.E[k] = g.scratchCamera[k];
}

// Transforms the clipper's polygon and draws it as a fan from vertex 0.
void DrawClippedPolygon(const Matrix& m) {
  uint32_t k = g.clipper->vertexCount;
  if (k < 3) return;
  for (uint32_t i = 0; i < k; ++i)
    TransformProject(m, g.clipper->vertices[i], g.polygonCamera[i], g.polygonProjected[i]);
  for (int i = 0; i < 3; ++i) {
    g.P[i] = g.polygonProjected[i];
    g.E[i] = g.polygonCamera[i];
  }
  g.PolygonStage();
  for (uint32_t j = 2; j < k; ++j) {
    g.FanStage();
    if (j + 1 == k) break;
    g.P[1] = g.P[2];
    g.E[1] = g.E[2];
    g.P[2] = g.polygonProjected[j + 1];
    g.E[2] = g.polygonCamera[j + 1];
  }
}

// Culls face i by the eye; on success writes the drawing order and normal.
bool FaceVisible(const T3DObject& o, uint32_t i, uint32_t order[3]) {
  const T3DFace& f = o.faces[i];
  if (f.a >= o.vertexCount || f.b >= o.vertexCount || f.c >= o.vertexCount) return false;
  const Plane& plane = o.facePlanes[i];
  float dist = g.eye.x * plane.normal.x + g.eye.y * plane.normal.y + g.eye.z * plane.normal.z -
               plane.distance;
  bool front = dist > 0.0f;
  if ((g.callCull == 0 && !front) || (g.callCull == 1 && front)) return false;
  order[0] = f.a;
  order[1] = front ? f.b : f.c;
  order[2] = front ? f.c : f.b;
  g.shadingNormal = front ? plane.normal
                        : Vector{-plane.normal.x, -plane.normal.y, -plane.normal.z};
  g.faceColour = static_cast<uint32_t>(f.colour);
  return true;
}

// Whether this object can use the transformation buffer.
bool SharingFits(const T3DObject& o) {
  if (g.shared && g.shared->stride >= 4 && o.vertexCount <= g.shared->capacity) return true;
  if (!g.sharingRefusedLogged) {
    LOG_Message("RENDER_Object: %u vertices do not fit the transformation buffer, not shared",
                o.vertexCount);
    g.sharingRefusedLogged = true;
  }
  return false;
}

// The face loop, with or without shared vertices.
void FaceLoop(const Matrix& m, const T3DObject& o, int32_t code, bool share) {
  if (share) g.shared->Reset(o.vertexCount);
  uint32_t order[3];
  for (uint32_t i = 0; i < o.faceCount; ++i) {
    if (!FaceVisible(o, i, order)) continue;
    if (code < 0) {
      for (int k = 0; k < 3; ++k) {
        if (share) {
          SharedVertex(m, o, order[k], k);
        } else {
          TransformProject(m, o.vertices[order[k]], g.scratchCamera[k], g.scratchProjected[k]);
          g.P[k] = g.scratchProjected[k];
          g.E[k] = g.scratchCamera[k];
        }
      }
      g.TriangleStage();
    } else {
      for (int k = 0; k < 3; ++k) g.scratchObject[k] = o.vertices[order[k]];
      if (g.ClipStage() != 0) DrawClippedPolygon(m);
    }
  }
}

// A mode entry of the tables: the z-buffered family or not, shaded or not, blend.
template <bool Z, int Shading, int Blend>
void ModeEntry(const Matrix& m, const T3DObject& o) {
  int32_t code = SphereClipCode(o.boundingSphere, g.clipper->planeSet);
  g.clipper->planeMask = static_cast<uint32_t>(code);
  if (code == 0) return;
  g.eye = g.clipper->planeSet.eye;
  if constexpr (Blend == 3) {
    g.ClipStage = EmptyClip;
    g.TriangleStage = g.PolygonStage = g.FanStage = EmptyStage;
  } else {
    g.ClipStage = ClipOperation;
    bool deferred = (g.callPipeline & 2) && g.zorder;
    g.TriangleStage = deferred ? DeferredTriangle<Z, Blend, Shading> : DirectTriangle<Z, Blend, Shading>;
    g.PolygonStage = deferred ? DeferredPolygon<Shading> : DirectPolygon<Z, Blend, Shading>;
    g.FanStage = deferred ? DeferredFan<Z, Blend, Shading> : DirectFan<Z, Blend>;
  }
  if (!o.vertices || !o.faces || !o.facePlanes) return;
  FaceLoop(m, o, code, (g.callPipeline & 1) && SharingFits(o));
}

// The entries of every unfilled table index.
void EmptyMode(const Matrix&, const T3DObject&) {}

// Fills page 0 of one table: shading 0, 1, 2 by blend 0..3.
template <bool Z>
void FillPage0(RENDER_Mode* table) {
  const RENDER_Mode stored[4] = {ModeEntry<Z, 0, 0>, ModeEntry<Z, 0, 1>, ModeEntry<Z, 0, 2>,
                                 ModeEntry<Z, 0, 3>};
  const RENDER_Mode shaded[4] = {ModeEntry<Z, 1, 0>, ModeEntry<Z, 1, 1>, ModeEntry<Z, 1, 2>,
                                 ModeEntry<Z, 1, 3>};
  for (int blend = 0; blend < 4; ++blend) {
    table[0 * 4 + blend] = stored[blend];
    table[1 * 4 + blend] = shaded[blend];
    table[2 * 4 + blend] = shaded[blend];
  }
}

// One channel moved towards the highlight (t > 0) or darkened, plus ambient.
uint32_t ShadeChannels(uint32_t colour, float intensity, float sign) {
  uint32_t out = 0;
  int t = 0, k = 255;
  if (sign > 0.0f) {
    float f = intensity * 255.0f;
    // floats of 2^31 and above are multiples of 256: their remainder is 0
    t = f < 2147483648.0f ? static_cast<int>(static_cast<int64_t>(f) & 255) : 0;
  } else {
    float f = -sign * 255.0f;
    int rest = (f >= 0.0f && f < 2147483648.0f) ? static_cast<int>(static_cast<int64_t>(f) & 255) : 0;
    k = 255 - rest;
  }
  for (int ch = 0; ch < 3; ++ch) {
    int c = static_cast<int>((colour >> (ch * 8)) & 0xFF);
    int v = sign > 0.0f ? c + (((RENDER_Highlight[ch] - c) * t) >> 8) : (c * k) >> 8;
    v = std::min(v + RENDER_Ambient[ch], 255);
    out |= static_cast<uint32_t>(v) << (ch * 8);
  }
  return out;
}

// L . n summed z, y, x.
float LightIntensity() {
  return RENDER_LightDir.z * g.shadingNormal.z + RENDER_LightDir.y * g.shadingNormal.y +
         RENDER_LightDir.x * g.shadingNormal.x;
}

}  // namespace

void RENDER_Init(TW3D_BufferZOrder* z, TW3D_TriangleClipper* c, TW3D_TransformationBuffer* t) {
  g.zorder = z;
  g.clipper = c;
  g.shared = t;
  std::fill_n(RENDER_ModeTable, RENDER_TABLE_SIZE, EmptyMode);
  std::fill_n(RENDER_ZModeTable, RENDER_TABLE_SIZE, EmptyMode);
  FillPage0<false>(RENDER_ModeTable);
  FillPage0<true>(RENDER_ZModeTable);
  RENDER_Shade = RENDER_ShadeDiffuse;
  RENDER_LightDir = Vector{0.57735f, 0.57735f, 0.57735f};
  const uint8_t highlight[3] = {0, 0, 255}, ambient[3] = {128, 64, 64}, alpha[3] = {64, 64, 64};
  std::copy_n(highlight, 3, RENDER_Highlight);
  std::copy_n(ambient, 3, RENDER_Ambient);
  std::copy_n(alpha, 3, RENDER_Alpha);
  g.sharingRefusedLogged = false;
}

TW3D_TriangleClipper* RENDER_GetClipper() { return g.clipper; }

void RENDER_Object(uint32_t page, const Matrix& matrix, const T3DObject& object, uint32_t pipeline,
                   uint32_t cull, uint32_t shading, uint32_t blend, uint32_t zflags) {
  if (zflags & 1) RASTER_ZMode = (zflags >> 1) & 3;
  g.callCull = cull;
  g.callPipeline = pipeline;
  uint64_t index = static_cast<uint64_t>(page) * 16 + static_cast<uint64_t>(shading) * 4 + blend;
  if (!g.clipper || index >= RENDER_TABLE_SIZE) return;
  RENDER_Mode mode = (zflags & 1) ? RENDER_ZModeTable[index] : RENDER_ModeTable[index];
  mode(matrix, object);
}

uint32_t RENDER_ShadeDiffuse(uint32_t colour) {
  float i = LightIntensity();
  return ShadeChannels(colour, i, i);
}

uint32_t RENDER_ShadeShiny(uint32_t colour) {
  float i = LightIntensity();
  float cube = i * i * i;
  return ShadeChannels(colour, cube * cube * cube, i);
}

void RENDER_SetShadingNormal(const Vector& normal) { g.shadingNormal = normal; }

int32_t SphereClipCode(const Sphere& sphere, const TW3D_PlaneSet& set) {
  if (set.planeCount == 0) return -1;
  uint32_t count = std::min(set.planeCount, TW3D_MAX_PLANES);
  bool allInside = true, allOutside = true;
  int32_t mask = 0;
  for (uint32_t j = 0; j < count; ++j) {
    const Plane& p = set.planes[j];
    const Vector& c = sphere.centre;
    float dist = c.x * p.normal.x + c.z * p.normal.z + c.y * p.normal.y - p.distance;
    if (!(dist >= sphere.radius)) allInside = false;
    if (!(dist <= -sphere.radius)) allOutside = false;
    if (dist < sphere.radius) mask |= 1 << j;
  }
  if (allInside) return -1;
  if (allOutside) return 0;
  return mask;
}

TW3D_BufferZOrder* RENDER_GetZOrder() { return g.zorder; }

void RENDER_SetColours(uint8_t hr, uint8_t hg, uint8_t hb, uint8_t ar, uint8_t ag, uint8_t ab) {
  RENDER_Highlight[0] = hb;
  RENDER_Highlight[1] = hg;
  RENDER_Highlight[2] = hr;
  RENDER_Ambient[0] = ab;
  RENDER_Ambient[1] = ag;
  RENDER_Ambient[2] = ar;
}
