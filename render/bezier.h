// Bezier curves of any degree and tensor-product Bezier surfaces built from a
// row of curves, evaluated with the de Casteljau construction in f32, and
// tessellated into grids of points. The flare scene animates a 5 x 4 surface.
// A curve holds at most BEZIER_MAX_POINTS points and a surface at most
// BEZIER_MAX_CURVES curves (the sizes of the module's work arrays).
// Depends on: runtime (log, memory).
#pragma once
#include <cstdint>

constexpr uint32_t BEZIER_MAX_POINTS = 100;
constexpr uint32_t BEZIER_MAX_CURVES = 100;
constexpr uint32_t BEZIER_CLOSED = 2;  // curve flag: the first point repeats at the end

// A control or evaluated point.
struct BezierPoint {
  float x, y, z;
};

// A curve evaluated over `capacity` points (n, or n + 1 when closed).
struct BezierCurve {
  BezierPoint* points;
  uint16_t capacity;
  uint16_t count;
  uint32_t flags;
};

// A row of curves of equal length; the cross curves (point k of every curve)
// are built when the last curve is added.
struct BezierSurface {
  BezierCurve* crossCurves;
  BezierCurve* curves;
  uint16_t pointsPerCurve;
  uint16_t curveCapacity;
  uint16_t curveCount;
};

// Creates the work arrays; called before any evaluation (flare scene init).
// False when memory ran out (GetMem has reported it); evaluations then give the origin.
bool BEZIER_Init();
// Gives the work arrays back (flare scene close).
void BEZIER_Close();
// Prepares a curve for n points; refuses (logged, capacity 0) more than the limit.
void BEZIER_CurveInit(BezierCurve* curve, uint32_t n, uint32_t flags);
// Appends one control point; a closed curve closes itself after its last own point.
void BEZIER_CurveAddPoint(BezierCurve* curve, float x, float y, float z);
// Point of the curve at parameter t (0 = first point, 1 = last).
void BEZIER_Curve(BezierPoint* out, const BezierCurve* curve, float t);
// Prepares a surface for n curves; refuses (logged) more than the limit.
void BEZIER_SurfaceInit(BezierSurface* surface, uint16_t n);
// Appends a copy of the curve's record (its point array is shared).
void BEZIER_SurfaceAddCurve(BezierSurface* surface, const BezierCurve* curve);
// Point k of curve i (out unchanged when out of range).
void BEZIER_SurfaceGetPoint(BezierPoint* out, const BezierSurface* surface, uint16_t i, uint16_t k);
// Moves point k of curve i, keeping the cross curve in step.
void BEZIER_SurfaceSetPoint(BezierSurface* surface, uint16_t i, uint16_t k, const BezierPoint* point);
// Surface point at (u along the curves, v across them).
void BEZIER_SurfacePoint(BezierPoint* out, const BezierSurface* surface, float u, float v);
// Tessellates into rows x columns points, row-major: rows follow u, columns v.
void BEZIER_Surface(BezierPoint* out, const BezierSurface* surface, int32_t columns, int32_t rows);
// Gives back a curve's point array (owners call it when they are done).
void BEZIER_CurveFree(BezierCurve* curve);
// Gives back the surface's curve records and cross curves (not the callers' point arrays).
void BEZIER_SurfaceFree(BezierSurface* surface);
