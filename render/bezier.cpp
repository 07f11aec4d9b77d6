// Bezier curves and surfaces: de Casteljau evaluation in f32 over fixed work
// arrays, so that evaluation never allocates.
#include "render/bezier.h"
#include "runtime/log.h"
#include "runtime/mem.h"

#include <cstring>

namespace {

// The module's work space.
struct BezierState {
  BezierPoint* workPoints = nullptr;  // the de Casteljau construction
  BezierCurve temporary{};            // per-curve results of a surface evaluation
};
// Shared by all evaluations: BEZIER_Curve overwrites workPoints and BEZIER_SurfacePoint overwrites
// temporary, so two evaluations must not run at the same time.
BezierState g;

constexpr BezierPoint kOrigin{0.0f, 0.0f, 0.0f};

// True when the curve has room for one more point; otherwise writes the
// curve-full log line.
bool HasRoom(const BezierCurve* curve) {
  if (curve->count < curve->capacity) return true;
  LOG_Message("BEZIER_CurveAddPoint: Can not add another curve point");
  return false;
}

// Builds the cross curves once the surface holds all its curves.
void BuildCrossCurves(BezierSurface* s) {
  uint32_t bytes = static_cast<uint32_t>(sizeof(BezierCurve)) * s->pointsPerCurve;
  // Cross curve k runs through point k of every curve, which is the same grid read the other way:
  // 3 curves of 5 points give 5 cross curves of 3 points. BEZIER_SurfacePoint can then start from
  // either direction.
  s->crossCurves = bytes ? static_cast<BezierCurve*>(GetMem(bytes)) : nullptr;
  if (!s->crossCurves) return;
  for (uint16_t k = 0; k < s->pointsPerCurve; ++k) {
    BezierCurve* cross = &s->crossCurves[k];
    cross->points = static_cast<BezierPoint*>(GetMem(s->curveCapacity * sizeof(BezierPoint)));
    cross->capacity = cross->points ? s->curveCapacity : 0;
    cross->count = 0;
    // Without the closed flag BEZIER_CurveAddPoint adds no closing copy, so exactly one point per
    // curve goes in.
    cross->flags = 0;
    for (uint16_t i = 0; i < s->curveCount; ++i) {
      // Reads every slot up to the capacity, so the curves must be filled before the last one is
      // added. Later changes belong in BEZIER_SurfaceSetPoint, which updates both copies.
      const BezierPoint& p = s->curves[i].points[k];
      BEZIER_CurveAddPoint(cross, p.x, p.y, p.z);
    }
  }
}

// A surface can be evaluated once every curve is in and the arrays exist.
bool IsComplete(const BezierSurface* s) {
  return s->curves && s->curveCount == s->curveCapacity && s->curveCount > 0 &&
         s->crossCurves && g.workPoints;
}

}  // namespace

// On false one of the two arrays may still be allocated; BEZIER_Close frees whichever exists.
bool BEZIER_Init() {
  g.workPoints = static_cast<BezierPoint*>(GetMem(BEZIER_MAX_POINTS * sizeof(BezierPoint)));
  g.temporary.points = static_cast<BezierPoint*>(GetMem(BEZIER_MAX_POINTS * sizeof(BezierPoint)));
  g.temporary.capacity = g.temporary.points ? BEZIER_MAX_POINTS : 0;
  g.temporary.count = 0;
  g.temporary.flags = 0;
  return g.workPoints && g.temporary.points;
}

void BEZIER_Close() {
  if (g.workPoints) FreeMem(g.workPoints);
  if (g.temporary.points) FreeMem(g.temporary.points);
  g.workPoints = nullptr;
  g.temporary = BezierCurve{};
}

void BEZIER_CurveInit(BezierCurve* curve, uint32_t n, uint32_t flags) {
  // A closed curve needs a slot for the copy of its first point: n 4 gives capacity 5, and n equal
  // to BEZIER_MAX_POINTS is refused.
  uint32_t capacity = (flags & BEZIER_CLOSED) ? n + 1 : n;
  curve->points = nullptr;
  // Stays 0 when the size is refused or the memory is missing, so that adding a point is turned
  // down and evaluation gives the origin.
  curve->capacity = 0;
  curve->count = 0;
  curve->flags = flags;
  if (n == 0 || capacity > BEZIER_MAX_POINTS) {
    LOG_Error("BEZIER_CurveInit: A curve can have from 1 to %u points, not %u",
              BEZIER_MAX_POINTS, capacity);
    return;
  }
  // Room for every evaluated point, the closing copy of point 0 included.
  curve->points = static_cast<BezierPoint*>(GetMem(capacity * sizeof(BezierPoint)));
  if (curve->points) curve->capacity = static_cast<uint16_t>(capacity);
}

void BEZIER_CurveAddPoint(BezierCurve* curve, float x, float y, float z) {
  if (!HasRoom(curve)) return;
  curve->points[curve->count++] = BezierPoint{x, y, z};
  // The last point of the caller brings the closing copy with it. With capacity 5 the fourth point
  // makes count 4, point 0 is copied to slot 4, and the curve is full.
  if (curve->count + 1 == curve->capacity && (curve->flags & BEZIER_CLOSED)) {
    curve->points[curve->count] = curve->points[0];
    curve->count++;
  }
}

void BEZIER_Curve(BezierPoint* out, const BezierCurve* curve, float t) {
  // The capacity and not the count sets the degree, so all slots must be filled before the curve
  // is evaluated.
  uint32_t n = curve->capacity;
  if (!g.workPoints || !curve->points || n == 0 || n > BEZIER_MAX_POINTS) {
    *out = kOrigin;
    return;
  }
  BezierPoint* p = g.workPoints;
  // The construction overwrites its points, so it works on a copy and leaves the curve as it is.
  std::memcpy(p, curve->points, n * sizeof(BezierPoint));
  float s = 1.0f - t;
  // Each level blends a point with its right neighbour and leaves one point fewer. Working in
  // place is correct because p[i + 1] still holds the previous level when p[i] is written. Values
  // 0, 10, 0 at t 0.5 become 5, 5 and then 5; a single point skips the loop and is returned as it
  // is.
  for (uint32_t level = 1; level < n; ++level) {
    for (uint32_t i = 0; i + level < n; ++i) {
      p[i].x = t * p[i + 1].x + s * p[i].x;
      p[i].y = t * p[i + 1].y + s * p[i].y;
      p[i].z = t * p[i + 1].z + s * p[i].z;
    }
  }
  *out = p[0];
}

void BEZIER_SurfaceInit(BezierSurface* surface, uint16_t n) {
  *surface = BezierSurface{};
  if (n == 0 || n > BEZIER_MAX_CURVES) {
    LOG_Error("BEZIER_SurfaceInit: A surface can have from 1 to %u curves, not %u",
              BEZIER_MAX_CURVES, static_cast<uint32_t>(n));
    return;
  }
  surface->curves = static_cast<BezierCurve*>(GetMem(n * static_cast<uint32_t>(sizeof(BezierCurve))));
  if (surface->curves) surface->curveCapacity = n;
}

void BEZIER_SurfaceAddCurve(BezierSurface* s, const BezierCurve* curve) {
  if (!s->curves) {
    LOG_Message("BEZIER_SurfaceAddCurve: You should call BEZIER_SurfaceInit first");
    return;
  }
  if (s->curveCount >= s->curveCapacity) {
    LOG_Message("BEZIER_SurfaceAddCurve: Can not add another curve");
    return;
  }
  // Curves of other lengths (or without points) would make the cross curves
  // read past the shorter point arrays.
  if (!curve->points || curve->capacity == 0 ||
      (s->curveCount > 0 && curve->capacity != s->pointsPerCurve)) {
    LOG_Error("BEZIER_SurfaceAddCurve: Number of curve points do not match with previous curves");
    return;
  }
  // Copies the structure but not the points: the surface shares the caller's array, which must
  // live as long as the surface is used.
  s->curves[s->curveCount] = *curve;
  if (s->curveCount == 0) s->pointsPerCurve = curve->capacity;
  s->curveCount++;
  if (s->curveCount == s->curveCapacity) BuildCrossCurves(s);
}

void BEZIER_SurfaceGetPoint(BezierPoint* out, const BezierSurface* s, uint16_t i, uint16_t k) {
  // Outside the grid the output keeps its old value.
  if (i >= s->curveCount || k >= s->curves[i].capacity) return;
  *out = s->curves[i].points[k];
}

void BEZIER_SurfaceSetPoint(BezierSurface* s, uint16_t i, uint16_t k, const BezierPoint* point) {
  if (i >= s->curveCount || k >= s->curves[i].capacity) return;
  s->curves[i].points[k] = *point;
  // The same point sits in cross curve k at place i, with the indices swapped. Both must agree,
  // since BEZIER_SurfacePoint reads one or the other depending on the grid's shape. Until the last
  // curve is added there are no cross curves to update.
  if (s->crossCurves && k < s->pointsPerCurve && i < s->crossCurves[k].capacity)
    s->crossCurves[k].points[i] = *point;
}

void BEZIER_SurfacePoint(BezierPoint* out, const BezierSurface* s, float u, float v) {
  if (!IsComplete(s) || !g.temporary.points) {
    *out = kOrigin;
    return;
  }
  BezierPoint q;
  g.temporary.count = 0;
  // Both orders give the same point apart from rounding; the shorter direction goes first because
  // the work grows with the square of the length. For 10 curves of 4 points this takes 10 * 6 + 45
  // = 105 blends, against 4 * 45 + 6 = 186 the other way.
  if (s->pointsPerCurve <= s->curveCapacity) {
    // Set to the number of results to come, because BEZIER_Curve takes its degree from the
    // capacity.
    g.temporary.capacity = s->curveCapacity;
    for (uint16_t i = 0; i < s->curveCount; ++i) {
      BEZIER_Curve(&q, &s->curves[i], u);
      BEZIER_CurveAddPoint(&g.temporary, q.x, q.y, q.z);
    }
    BEZIER_Curve(out, &g.temporary, v);
  } else {
    g.temporary.capacity = s->pointsPerCurve;
    for (uint16_t k = 0; k < s->pointsPerCurve; ++k) {
      BEZIER_Curve(&q, &s->crossCurves[k], v);
      BEZIER_CurveAddPoint(&g.temporary, q.x, q.y, q.z);
    }
    BEZIER_Curve(out, &g.temporary, u);
  }
}

void BEZIER_Surface(BezierPoint* out, const BezierSurface* s, int32_t columns, int32_t rows) {
  if (!out) {
    LOG_Error("BEZIER_Surface: You should get some memory first");
    return;
  }
  if (columns < 1 || rows < 1) return;
  // A single row or column is sampled at parameter 0 instead of dividing by zero.
  float du = rows > 1 ? 1.0f / static_cast<float>(rows - 1) : 0.0f;
  // The samples include both ends: 5 columns give a step of 0.25, and column 4 lands on 1. Rows
  // step u along the curves, columns step v across them.
  float dv = columns > 1 ? 1.0f / static_cast<float>(columns - 1) : 0.0f;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      // The points are stored row by row, so out needs room for rows * columns of them.
      BEZIER_SurfacePoint(&out[r * columns + c], s, static_cast<float>(r) * du,
                          static_cast<float>(c) * dv);
    }
  }
}

void BEZIER_CurveFree(BezierCurve* curve) {
  if (curve->points) FreeMem(curve->points);
  *curve = BezierCurve{};
}

void BEZIER_SurfaceFree(BezierSurface* s) {
  if (s->crossCurves) {
    // The cross curves own their points, and pointsPerCurve tells how many there are, so this runs
    // before the reset.
    for (uint16_t k = 0; k < s->pointsPerCurve; ++k) BEZIER_CurveFree(&s->crossCurves[k]);
    FreeMem(s->crossCurves);
  }
  // Frees the array of curves but not their points, which stay with the caller to be freed by
  // BEZIER_CurveFree.
  if (s->curves) FreeMem(s->curves);
  *s = BezierSurface{};
}
