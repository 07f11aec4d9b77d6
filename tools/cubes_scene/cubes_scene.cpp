// The cubes scene: static layout, letter meshes and the keyframed flight.
#include "tools/cubes_scene/cubes_scene.h"
#include "tools/glyph_mesh/glyph_mesh.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr const char* kLetters = "DUNOR";
constexpr int kCount = 5;

struct V3 {
  double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Lerp(V3 a, V3 b, double t) { return a + (b - a) * t; }

struct Quat {
  double w, x, y, z;
};
Quat operator*(Quat a, Quat b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z, a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x};
}
Quat AxisAngle(V3 axis, double angle) {
  double s = std::sin(angle / 2);
  return {std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s};
}

double Smooth(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}
// 0 before a, 1 after b, smooth between.
double Ramp(double f, double a, double b) { return Smooth((f - a) / (b - a)); }

// Unit vectors of the row: along it (reading direction) and towards the camera.
V3 RowDirection() {
  double a = CUBES_ROW_AZIMUTH * kDegree;
  return {std::sin(a), -std::cos(a), 0};
}
V3 TowardCamera() {
  double a = CUBES_ROW_AZIMUTH * kDegree;
  return {std::cos(a), std::sin(a), 0};
}
// Turn of every box and letter about z in the static pose: local x along the row.
double RowTurn() { return (CUBES_ROW_AZIMUTH - 90.0) * kDegree; }

V3 BoxHome(int i) { return RowDirection() * (CUBES_BOX_PITCH * (i - 2)); }

// Pose of an object at a frame: position and orientation.
struct Pose {
  V3 position;
  Quat rotation;
  double scale = 1.0;
};

constexpr double kFinalScale = 1.5;
constexpr double kCutAngle = 75.0;   // degrees the camera jumps round the row at the cut  // the letters grow as they land

// Boxes: the row; during the flight each turns a quarter about z (a cube
// looks the same again) and the row parts and closes, with a slow bob.
Pose BoxPose(int i, double f) {
  double flight = Ramp(f, 110, 440);
  double part = std::sin(kPi * flight);
  V3 spread = RowDirection() * (CUBES_BOX_PITCH * (i - 2) * 0.35 * part);
  V3 bob = {0, 0, 35.0 * part * std::sin(2 * kPi * flight * 2 + i * 1.3)};
  double turn = (i % 2 ? -1.0 : 1.0) * 0.5 * kPi * flight;
  return {BoxHome(i) + spread + bob, AxisAngle({0, 0, 1}, RowTurn() + turn), 1.0};
}

// Where letter i flies round the row at phase a (radians) of the loop: an
// ellipse round the boxes, passing in front of them and behind them.
V3 Loop(int i, double a) {
  double height = 150 + 60 * std::sin(2 * a + i);
  return RowDirection() * (560 * std::cos(a)) + TowardCamera() * (300 * std::sin(a)) + V3{0, 0, height};
}

// Letters: resting in their boxes, rising, a loop round the row in single
// file (D leading), and landing above their boxes, facing the camera.
Pose LetterPose(int i, double f) {
  V3 home = BoxHome(i);
  V3 risen = home + V3{0, 0, 260};
  V3 final = home + V3{0, 0, 0.5 * CUBES_BOX_SIDE + 0.5 * 0.73 * CUBES_LETTER_EM * kFinalScale + 20};
  double loopPhase = Ramp(f, 130, 430);
  // In single file, D leading, from the left end along the front, nearly two
  // turns, ending behind the row in reading order, from where the letters
  // rise onto their boxes.
  double a = kPi + 0.45 * i - 2.0 * kPi * 1.9 * loopPhase;
  V3 p = Lerp(home, risen, Ramp(f, 0, 110));
  p = Lerp(p, Loop(i, a), Ramp(f, 105, 165));
  p = Lerp(p, final, Ramp(f, 400, 500));
  double spin = (i % 2 ? -2.0 : 2.0) * kPi * Ramp(f, 120, 470);
  double rock = 0.35 * std::sin(kPi * Ramp(f, 110, 480)) * std::sin(0.045 * f + i);
  Quat q = AxisAngle({0, 0, 1}, RowTurn() + spin) * AxisAngle({1, 0, 0}, rock);
  return {p, q, 1.0 + (kFinalScale - 1.0) * Ramp(f, 390, 500)};
}

// Camera: the stored pose frames the row; from the first frame it orbits
// slowly round the row (a steady drift of the azimuth); during the flight it
// swings round and rises to see the loop, then settles on the final pose, the
// row with its letters standing above it, and orbits on, drawing back from the
// word, while the objects hold still.
void CameraPose(double f, V3* position, V3* target) {
  double flight = Ramp(f, 20, 420), settle = Ramp(f, 400, 510);
  double swing = std::sin(kPi * flight);
  // Steady, not eased, so that the picture never stands still: a drift over
  // the whole flight, a faster orbit and a dolly out over the held pose.
  double last = CUBES_FRAMES - 1;
  double drift = 14.0 * f / last + 36.0 * std::clamp((f - 420.0) / (last - 420.0), 0.0, 1.0);  // degrees
  // The cut on the bar line: a second angle, from the other side of the loop,
  // that swings back onto the path over the next two bars.
  double cut = f >= CUBES_CUT_FRAME ? kCutAngle * (1 - Ramp(f, CUBES_CUT_FRAME + 30, CUBES_CUT_FRAME + 90)) : 0.0;
  double azimuth = CUBES_ROW_AZIMUTH - 25.0 * std::sin(2 * kPi * flight) * (1 - settle) + drift + cut;
  double elevation = 6.0 + 18.0 * swing + 3.0 * settle;
  double distance = 800.0 + 260.0 * swing + 90.0 * settle + 90.0 * std::clamp((f - 450.0) / (last - 450.0), 0.0, 1.0) -
                    30.0 * std::sin(kPi * Ramp(f, 0, 110));  // a dolly in and out while the letters rise
  *target = V3{0, 0, 50 + 80.0 * swing + 5.0 * settle};
  double az = azimuth * kDegree, el = elevation * kDegree;
  *position = *target + V3{std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)} * distance;
}

// The roll (radians, as stored in the file) that keeps world z up on the
// screen for a camera at p looking at t, given how the engine builds the view.
double UprightRoll(V3 p, V3 t) {
  V3 d = t - p;
  double yaw = -std::atan2(d.x, d.z), pitch = std::asin(d.y / std::sqrt(Dot(d, d)));
  double a = -std::sin(pitch) * std::cos(yaw), b = -std::sin(yaw);
  double rho = std::atan2(b, a);                    // camera-space roll angle
  return -rho / (57.29526 * 0.01745345);            // stored roll, radians
}

std::array<float, 3> F3(V3 v) { return {float(v.x), float(v.y), float(v.z)}; }

void SetMatrix(float* m, const Pose& pose) {
  const Quat& q = pose.rotation;
  double r[9] = {q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z, 2 * (q.x * q.y - q.w * q.z),
                 2 * (q.x * q.z + q.w * q.y),
                 2 * (q.w * q.z + q.x * q.y), q.w * q.w - q.x * q.x + q.y * q.y - q.z * q.z,
                 2 * (q.y * q.z - q.w * q.x),
                 2 * (q.x * q.z - q.w * q.y), 2 * (q.y * q.z + q.w * q.x),
                 q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z};
  double t[3] = {pose.position.x, pose.position.y, pose.position.z};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) m[row * 4 + col] = float(r[row * 3 + col] * pose.scale);
    m[row * 4 + 3] = float(t[row]);
  }
}

// The frames of the keys: every 10 frames while anything moves, then the
// hold; the camera moves to the last frame.
std::vector<int32_t> KeyFrames(int32_t last = CUBES_HOLD_FROM) {
  std::vector<int32_t> frames;
  for (int32_t f = 0; f <= last; f += 10) frames.push_back(f);
  if (frames.back() != last) frames.push_back(last);
  return frames;
}

T3DW_Key Key(int32_t frame, V3 v) {
  T3DW_Key key;
  key.frame = frame;
  key.value[0] = float(v.x);
  key.value[1] = float(v.y);
  key.value[2] = float(v.z);
  return key;
}

// Position, rotation and (when `scaled`) scale tracks of an object from its pose function; the
// static matrix and stored pose are those of frame 0. Rotation keys hold the
// turn from the previous key, taken the short way.
template <class PoseAt>
void Animate(T3DW_Object* o, PoseAt poseAt, bool scaled) {
  Pose start = poseAt(0.0);
  SetMatrix(o->matrix, start);
  Quat previous = {1, 0, 0, 0};
  for (int32_t f : KeyFrames()) {
    Pose pose = poseAt(double(f));
    o->positionTrack.push_back(Key(f, pose.position));
    Quat q = pose.rotation;
    Quat relative = q * Quat{previous.w, -previous.x, -previous.y, -previous.z};
    if (relative.w < 0) relative = {-relative.w, -relative.x, -relative.y, -relative.z};
    double s = std::sqrt(relative.x * relative.x + relative.y * relative.y + relative.z * relative.z);
    double angle = 2 * std::atan2(s, relative.w);
    V3 axis = s > 1e-12 ? V3{relative.x / s, relative.y / s, relative.z / s} : V3{0, 0, 1};
    T3DW_Key key;
    key.frame = f;
    key.value[0] = float(angle);
    key.value[1] = float(axis.x);
    key.value[2] = float(axis.y);
    key.value[3] = float(axis.z);
    o->rotationTrack.push_back(key);
    previous = relative * previous;
    if (scaled) o->scaleTrack.push_back(Key(f, V3{pose.scale, pose.scale, pose.scale}));
  }
}

// A closed box of 8 corners and 12 faces, normals pointing inward.
T3DW_Object Box(const std::string& name) {
  T3DW_Object o;
  o.name = name;
  float h = 0.5f * CUBES_BOX_SIDE;
  for (int i = 0; i < 8; ++i) o.vertices.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
  // Each quad listed so that (b - a) x (c - a) points out of the box; the
  // triangles take the reverse order to point in.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    o.faces.push_back({uint16_t(q[0]), uint16_t(q[2]), uint16_t(q[1])});
    o.faces.push_back({uint16_t(q[0]), uint16_t(q[3]), uint16_t(q[2])});
  }
  return o;
}

bool Letter(const CUBES_Params& params, char c, T3DW_Object* o, std::string* error) {
  GLYPHMESH_Params g;
  g.fontPath = params.fontPath;
  g.text = std::string(1, c);
  g.emSize = CUBES_LETTER_EM;
  g.toleranceEm = params.toleranceEm;
  g.maxEdgeEm = params.maxEdgeEm;
  g.simplifyEm = params.simplifyEm;
  g.centre = true;
  g.right = {1, 0, 0};  // along the row
  g.up = {0, 0, 1};
  g.back = {0, -1, 0};  // the front cap faces the camera (local +y)
  GLYPHMESH_Mesh mesh;
  if (!GLYPHMESH_Build(g, &mesh)) {
    *error = std::string("letter ") + c + ": " + mesh.error;
    return false;
  }
  o->name = std::string(1, c);
  o->vertices = mesh.vertices;
  for (const auto& t : mesh.triangles) o->faces.push_back({uint16_t(t[0]), uint16_t(t[1]), uint16_t(t[2])});
  return true;
}

T3DW_Camera Camera() {
  T3DW_Camera camera;
  camera.name = "Camera01";
  camera.targetName = "Camera01.Target";
  V3 p, t;
  CameraPose(0, &p, &t);
  std::copy_n(F3(p).data(), 3, camera.position);
  std::copy_n(F3(t).data(), 3, camera.target);
  camera.roll = float(UprightRoll(p, t));
  std::vector<int32_t> frames = KeyFrames(CUBES_FRAMES - 1);
  frames.insert(std::lower_bound(frames.begin(), frames.end(), CUBES_CUT_FRAME), CUBES_CUT_FRAME - 1);
  for (int32_t f : frames) {
    CameraPose(double(f), &p, &t);
    // Both sides of the cut are held keys (tension 1: no tangent), so the
    // curves on either side do not swing out towards the other angle.
    float tension = f == CUBES_CUT_FRAME - 1 || f == CUBES_CUT_FRAME ? 1.0f : 0.0f;
    T3DW_Key position = Key(f, p), target = Key(f, t);
    position.tension = target.tension = tension;
    camera.positionTrack.push_back(position);
    camera.targetTrack.push_back(target);
    T3DW_Key roll;
    roll.frame = f;
    roll.tension = tension;
    roll.value[0] = float(UprightRoll(p, t));
    camera.rollTrack.push_back(roll);
  }
  return camera;
}

// Camera 1, the PHYSICS scene's: over the fraction u (0..1) of a physics
// section it swings from camera 0's stored pose 7 degrees round to one side,
// back and 7 to the other, orbiting a point halfway between the row and the
// boxes' raised places in that scene (offset 750, 750), and draws back a
// little halfway. Each section opens and closes on the stored pose; the row at
// home and the raised boxes both stay in the picture.
void PhysicsCameraPose(double u, V3* position, V3* target) {
  V3 p0, t0;
  CameraPose(0, &p0, &t0);
  V3 pivot = t0 + V3{375, 375, 0};
  double a = 7.0 * std::sin(2 * kPi * u) * kDegree;
  auto turn = [&](V3 v) {
    V3 d = v - pivot;
    return pivot + V3{d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a), d.z};
  };
  V3 p = turn(p0), t = turn(t0);
  V3 ahead = t - p;
  ahead = ahead * (1.0 / std::sqrt(Dot(ahead, ahead)));
  double dolly = -60.0 * std::sin(kPi * u);
  *position = p + ahead * dolly;
  *target = t + ahead * dolly;
}

T3DW_Camera PhysicsCamera() {
  T3DW_Camera camera;
  camera.name = "Camera02";
  camera.targetName = "Camera02.Target";
  V3 p, t;
  double last = CUBES_FRAMES - 1;
  PhysicsCameraPose(0, &p, &t);
  std::copy_n(F3(p).data(), 3, camera.position);
  std::copy_n(F3(t).data(), 3, camera.target);
  camera.roll = float(UprightRoll(p, t));
  for (int32_t f : KeyFrames(CUBES_FRAMES - 1)) {
    PhysicsCameraPose(f / last, &p, &t);
    camera.positionTrack.push_back(Key(f, p));
    camera.targetTrack.push_back(Key(f, t));
    T3DW_Key roll;
    roll.frame = f;
    roll.value[0] = float(UprightRoll(p, t));
    camera.rollTrack.push_back(roll);
  }
  return camera;
}

}  // namespace

bool CUBES_Build(const CUBES_Params& params, T3DW_Scene* scene, std::string* error) {
  *scene = T3DW_Scene{};
  scene->startFrame = 0;
  scene->endFrame = CUBES_FRAMES - 1;
  scene->ticksPerFrame = 1;
  scene->framesPerSecond = 25;
  for (int i = 0; i < kCount; ++i) {
    T3DW_Object box = Box(std::string("Box") + kLetters[i]);
    Animate(&box, [i](double f) { return BoxPose(i, f); }, false);
    scene->objects.push_back(box);
  }
  for (int i = 0; i < kCount; ++i) {
    T3DW_Object letter;
    if (!Letter(params, kLetters[i], &letter, error)) return false;
    Animate(&letter, [i](double f) { return LetterPose(i, f); }, true);
    scene->objects.push_back(letter);
  }
  scene->cameras.push_back(Camera());
  scene->cameras.push_back(PhysicsCamera());
  return true;
}
