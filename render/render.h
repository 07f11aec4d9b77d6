// Mesh renderer: draws one T3D object per call into the current View, in one
// of the render modes chosen from two tables (plain and z-buffered) by
// shading and blend. A mode entry tests the bounding sphere against the
// clipper's planes, installs its four stage slots and runs a face loop that
// culls faces by the eye position, transforms and projects vertices (shared
// through the transformation buffer or not), clips faces of partly visible
// objects and hands flat triangles to the scan converter or, deferred, to the
// z-order buffer.
// Depends on: render (raster, clipper, zorder, transformation_buffer,
// view3d), scene3d (types, t3d), runtime (log).
#pragma once
#include <cstdint>

#include "scene3d/types.h"

struct T3DObject;
class TW3D_BufferZOrder;
class TW3D_TriangleClipper;
class TW3D_TransformationBuffer;
struct TW3D_PlaneSet;

constexpr uint32_t RENDER_TABLE_SIZE = 256;  // 16 pages of shading x 4 + blend

// A mode entry: draws an object with the object-to-camera matrix.
using RENDER_Mode = void (*)(const Matrix& matrix, const T3DObject& object);

// Render state, written by the scenes between calls. Three-byte colours are
// stored blue, green, red (the low bytes of a 0x00RRGGBB word).
extern Vector RENDER_LightDir;        // unit vector towards the light, object space
extern uint8_t RENDER_Highlight[3];   // colour that lit faces move towards
extern uint8_t RENDER_Ambient[3];     // added to every shaded colour, saturating
// Sets the highlight and ambient colours from red, green, blue values (stored blue first).
void RENDER_SetColours(uint8_t hr, uint8_t hg, uint8_t hb, uint8_t ar, uint8_t ag, uint8_t ab);
extern uint8_t RENDER_Alpha[3];       // per-channel weight of the face colour (alpha blend)
extern uint32_t (*RENDER_Shade)(uint32_t colour);  // shading of the lit modes

extern RENDER_Mode RENDER_ModeTable[RENDER_TABLE_SIZE];
extern RENDER_Mode RENDER_ZModeTable[RENDER_TABLE_SIZE];

// Number of vertices transformed and projected since start-up (tests and
// benchmarks read it to see the sharing work).
extern uint64_t RENDER_TransformCount;

// Keeps the pipeline objects, fills the mode tables and sets the defaults.
// Called once by the engine start-up after the three objects exist.
void RENDER_Init(TW3D_BufferZOrder* zorder, TW3D_TriangleClipper* clipper,
                 TW3D_TransformationBuffer* transformation);
// The clipper given to RENDER_Init (null before): the scenes fill its plane set
// with FrustumToObjectSpace before each object they draw.
TW3D_TriangleClipper* RENDER_GetClipper();
// Draws one object. pipeline: bit 0 share vertices, bit 1 defer to the
// z-order buffer; cull: 0 front faces, 1 back faces, else both; shading: 0 the
// stored colour, 1 and 2 through RENDER_Shade; blend: 0 opaque, 1 average,
// 2 alpha, 3 nothing; zflags: bit 0 the z-buffered table, bits 1-2 the z mode.
// The scene has run FrustumToObjectSpace for the object and made the View,
// the View3D and (for z-buffered modes) the Z view current.
void RENDER_Object(uint32_t page, const Matrix& matrix, const T3DObject& object, uint32_t pipeline,
                   uint32_t cull, uint32_t shading, uint32_t blend, uint32_t zflags);
// Diffuse shading of a face colour by RENDER_LightDir towards RENDER_Highlight.
uint32_t RENDER_ShadeDiffuse(uint32_t colour);
// As RENDER_ShadeDiffuse with the ninth power of the light intensity.
uint32_t RENDER_ShadeShiny(uint32_t colour);
// The normal that the shading functions read (the current face's, during a draw).
void RENDER_SetShadingNormal(const Vector& normal);
// -1 sphere inside every plane, 0 beyond every plane at once, else the mask
// of the planes it crosses.
int32_t SphereClipCode(const Sphere& sphere, const TW3D_PlaneSet& set);
// The z-order buffer given to RENDER_Init (null before): scenes that defer
// their triangles reset it before and flush it after their objects.
TW3D_BufferZOrder* RENDER_GetZOrder();
