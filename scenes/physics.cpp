// PHYSICS scene: the letters as soft bodies (scenes/soft_body) in turning
// boxes. A step deflects the particles off the walls, integrates them and
// measures the springs again.
#include "scenes/physics_local.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "platform/clock.h"
#include "render/clipper.h"
#include "render/render.h"
#include "render/view3d.h"
#include "render/zview.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "scene3d/geometry.h"
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "scenes/frame_art.h"
#include "scenes/frame_picture.h"
#include "scenes/frame_scale.h"
#include "scenes/scene_objects.h"
#include "video/misc.h"
#include "video/misc_shared.h"
#include "video/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Loads five letters and their boxes from one 3D file, then in each frame paints the background,
// places the camera, steps the bodies when due, turns the boxes and draws them. The state sits in
// the single g: the position and toggle functions only write to it, and PHYSICS_MakeScene picks
// the values up at its next call. PHYSICS_Init has to succeed first, because nothing is drawn
// until g.initialised is set. Particles, walls and gravity are kept in each box's own frame, so a
// turning box changes its gravity vector and its walls stay put.
constexpr const char* kSceneFile = "cubs\\dun.t3d";
constexpr const char* kBackgroundFile = "fons\\fons2.jpg";
constexpr const char* kWideBackgroundFile = "fons\\fons2_wide.jpg";  // the same square for large frames
constexpr float kHalfPi = 1.5708106f, kPi = 3.141621f;
constexpr float kOscillation = 25.132969f;  // 8π: four oscillations per PosSet entry
constexpr float kSlide = 750.0f, kSway = 50.0f;
constexpr float kLift[PHYSICS_LETTERS] = {-520.0f, -260.0f, 0.0f, 260.0f, 520.0f};
// Letter i pairs with the box at i + 5: "D" is entry 0 and "BoxD" entry 5. CheckObjects and
// PHYSICS_Init index the found objects by this rule, so both halves need the same order.
constexpr const char* kNames[2 * PHYSICS_LETTERS] = {"D", "U", "N", "O", "R",
                                                     "BoxD", "BoxU", "BoxN", "BoxO", "BoxR"};
constexpr uint32_t kBoxColours[PHYSICS_LETTERS] = {0x7F7F, 0xBFBF, 0xFFFF, 0xAFAF, 0x5F5F};
// By lift this runs from both ends inwards: -520, -260, then 520, 260, and the middle letter at 0
// last.
constexpr uint32_t kDrawOrder[PHYSICS_LETTERS] = {0, 1, 4, 3, 2};  // D, U, R, O, N

PHYSICS_State g;

// Gives back whatever Init has taken so far and forgets the scene.
void Release() {
  for (PHYSICS_Letter& l : g.letters) PHYSICS_FreeBody(&l.body);
  IMAGE_Free(g.background);
  if (g.view3d) VIEW3D_Free(g.view3d);
  // The letter and box pointers in g.letters point into this scene's objects, so they are not
  // freed one by one.
  delete g.scene;
  // Clearing g drops the freed pointers, which matters because PHYSICS_Init calls Release again
  // before loading. It also resets the toggles, angles and offsets.
  g = {};
}

// The boxes and letters of the file meet the fixed copies and the spring memory.
bool CheckObjects(T3DObject* const* objects) {
  // Runs before BuildBoxes, which writes into fixed arrays of 12 walls and 50 corners without
  // checking again. It reads the found objects directly, as g.letters is not filled yet.
  for (uint32_t i = 0; i < PHYSICS_LETTERS; ++i) {
    const T3DObject& letter = *objects[i];
    const T3DObject& box = *objects[PHYSICS_LETTERS + i];
    if (box.faceCount != PHYSICS_BOX_FACES || box.vertexCount > PHYSICS_MAX_BOX_VERTICES) {
      LOG_Error("Box %s has %u vertices and %u faces (a box is 12 faces on at most %u vertices)", box.name,
                box.vertexCount, box.faceCount, PHYSICS_MAX_BOX_VERTICES);
      return false;
    }
    if (letter.vertexCount > PHYSICS_MAX_LETTER_VERTICES) {
      LOG_Error("Letter %s has %u vertices (at most %u)", letter.name, letter.vertexCount,
                PHYSICS_MAX_LETTER_VERTICES);
      return false;
    }
    // This only logs; the letter is still accepted.
    if (letter.vertexCount > PHYSICS_QUEUE_LIMIT)
      LOG_Message("Letter %s has %u vertices: only the first %u move", letter.name, letter.vertexCount,
                  PHYSICS_QUEUE_LIMIT);
  }
  return true;
}

// The particles of every letter from its centred vertices, springs at rest.
bool BuildLetters() {
  for (PHYSICS_Letter& l : g.letters) {
    // Centring comes before the body is built, so that the particles start from the centred
    // vertices and share an origin with the centred box. On failure the bodies already built are
    // left for the caller's Release.
    g.scene->CenterObject(l.letter);
    if (!PHYSICS_BuildBody(&l.body, l.letter->vertices, l.letter->vertexCount)) return false;
  }
  return true;
}

// Centres and paints the boxes, and builds their walls from copies shrunk to 0.85.
void BuildBoxes() {
  for (uint32_t i = 0; i < PHYSICS_LETTERS; ++i) {
    T3DObject* box = g.letters[i].box;
    g.scene->CenterObject(box);
    for (uint32_t f = 0; f < box->faceCount; ++f) {
      const T3DFace& face = box->faces[f];
      box->facePlanes[f] = PlaneFromTriangle(box->vertices[face.a], box->vertices[face.b], box->vertices[face.c]);
      box->faces[f].colour = kBoxColours[i];
    }
  }
  Matrix shrink;
  MatrixScale(&shrink, PHYSICS_BOX_SCALE, PHYSICS_BOX_SCALE, PHYSICS_BOX_SCALE);
  // The shrink is about the origin, so the walls move evenly inwards only because the box was
  // centred above. A corner at x = 100 gives a wall corner at x = 85, while the drawn box keeps
  // its full size.
  for (PHYSICS_Letter& l : g.letters) {
    Vector corners[PHYSICS_MAX_BOX_VERTICES];
    for (uint32_t v = 0; v < l.box->vertexCount; ++v) TransformPoint(&corners[v], l.box->vertices[v], shrink);
    for (uint32_t f = 0; f < PHYSICS_BOX_FACES; ++f) {
      const T3DFace& face = l.box->faces[f];
      l.walls[f] = PHYSICS_Wall(corners[face.a], corners[face.b], corners[face.c]);
    }
  }
}

// Recomputes the face planes of a letter whose vertices moved.
void UpdatePlanes(T3DObject* object) {
  for (uint32_t f = 0; f < object->faceCount; ++f) {
    const T3DFace& face = object->faces[f];
    object->facePlanes[f] =
        PlaneFromTriangle(object->vertices[face.a], object->vertices[face.b], object->vertices[face.c]);
  }
}

// The box's front faces, the letter and the box's back faces with matrix
// view x (offset x W).
void DrawLetter(PHYSICS_Letter& l) {
  // The rightmost matrix acts first: a vertex is turned, placed by the box's static matrix,
  // shifted by the offset and then taken to the camera. The clipper's planes are brought into
  // object space with the same matrix, so they have to be set again for each letter.
  TW3D_TriangleClipper* clipper = RENDER_GetClipper();
  if (!clipper) return;
  l.letter->boundingSphere = Sphere{{0.0f, 0.0f, 0.0f}, 0.0f};
  Matrix move, placed, m;
  MatrixTranslation(&move, l.offset.x, l.offset.y, l.offset.z);
  MatrixMultiply(&placed, move, l.world);
  MatrixMultiply(&m, g.view, placed);
  FrustumToObjectSpace(&clipper->planeSet, m);
  RENDER_SetColours(128, 128, 128, 0, 0, 0);
  RENDER_Object(0, m, *l.box, 1, 0, 1, 1, 0);
  RENDER_SetColours(255, 255, 255, 0, 16, 32);
  RENDER_Object(0, m, *l.letter, 1, 0, 1, 0, 7);
  RENDER_SetColours(255, 255, 255, 64, 64, 64);
  RENDER_Object(0, m, *l.box, 1, 1, 1, 1, 0);
}

// R(L) of every letter from the angles, gravity in each frame and W(L).
void TurnLetters() {
  // Each letter scales the three shared angles by its own factors, so the boxes turn at different
  // rates: a = 10 turns D by 10, U by 12 and N by -14. The inverse rotation expresses the fixed
  // down direction in the box's turned frame, where the walls and particles live.
  const float a = g.angles[0], b = g.angles[1], c = g.angles[2];
  const float angles[PHYSICS_LETTERS][3] = {{a, b, c},
                                            {1.2f * a, 1.3f * b, 1.2f * c},
                                            {-1.4f * a, -1.32f * b, 1.4f * c},
                                            {0.9f * a, 1.23f * b, -1.2f * c},
                                            {-1.6f * a, -b, -1.5f * c}};
  for (uint32_t i = 0; i < PHYSICS_LETTERS; ++i) {
    PHYSICS_Letter& l = g.letters[i];
    Matrix inverse;
    MatrixRotation(&l.rotation, angles[i][0], angles[i][1], angles[i][2]);
    MatrixInverse(&inverse, l.rotation);
    TransformPoint(&l.gravity, l.down, inverse);
    MatrixMultiply(&l.world, l.box->staticMatrix, l.rotation);
  }
}

// The registered callbacks take only a float, so the letter's index is baked into a separate
// function for each letter.
template <uint32_t L>
void PosUp(float p) { PHYSICS_PosUp(L, p); }
template <uint32_t L>
void PosDown(float p) { PHYSICS_PosDown(L, p); }
template <uint32_t L>
void PosSet(float p) { PHYSICS_PosSet(L, p); }

// Adds three names per letter, such as "dunorPHYSICS_PosUpD". The longest has 21 characters and
// fits the buffer.
template <uint32_t L>
void RegisterLetter(const char* letter) {
  char name[32];
  const char* kinds[3] = {"PosUp", "PosDown", "PosSet"};
  GUIO_Callback callbacks[3] = {PosUp<L>, PosDown<L>, PosSet<L>};
  for (int k = 0; k < 3; ++k) {
    std::snprintf(name, sizeof(name), "dunorPHYSICS_%s%s", kinds[k], letter);
    GUIO_AddPublicFunction(callbacks[k], name);
  }
}

}  // namespace

// The direction must be in the box's frame, like the walls; (0, 0, -1) gives an acceleration of
// (0, 0, -9.8). Walls are handled before integration, and the springs are measured last so that
// they see the new positions.
void PHYSICS_Step(PHYSICS_Letter* letter, const Vector& down) {
  SOFTBODY_Body& body = letter->body;
  SOFTBODY_Particle* p = body.particles;
  for (uint32_t i = 0; i < body.count; ++i) p[i].acceleration = Vector{0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < body.count; ++i) {
    p[i].acceleration = Vector{down.x * PHYSICS_GRAVITY, down.y * PHYSICS_GRAVITY, down.z * PHYSICS_GRAVITY};
    p[i].accelerationCopy = p[i].acceleration;
    PHYSICS_Collide(&p[i], letter->walls, PHYSICS_BOX_FACES, PHYSICS_REACH);
    PHYSICS_Contain(&p[i], letter->walls, PHYSICS_BOX_FACES);
  }
  // Saved after the wall handling and before integration, so it holds the position from which this
  // step moves.
  for (uint32_t i = 0; i < body.count; ++i) p[i].previous = p[i].position;
  PHYSICS_Integrate(&body);
  PHYSICS_UpdateSprings(&body, false);
  // The copy stops at the shorter of body and mesh, so vertices without a particle keep their
  // place. A letter without a mesh can still be stepped.
  for (uint32_t i = 0; i < body.count && letter->letter && i < letter->letter->vertexCount; ++i)
    letter->letter->vertices[i] = p[i].position;
}

bool PHYSICS_Init() {
  LOG_Message("Initializing LLETRES PHYSICS");
  Release();
  g.scene = MEM_New<T3DScene>("the physics scene");
  T3DObject* objects[2 * PHYSICS_LETTERS];
  // The chain stops at the first failure, so CheckObjects only sees the array once all ten
  // pointers are found.
  bool ok = g.scene && g.scene->Load(kSceneFile, "") &&
            SCENE_FindObjects(*g.scene, kSceneFile, kNames, 2 * PHYSICS_LETTERS, objects) &&
            CheckObjects(objects);
  if (ok && g.scene->cameraCount == 0) {
    LOG_Error("%s has no camera", kSceneFile);
    ok = false;
  }
  if (ok) ok = (g.background = ART_LoadBackdrop(kBackgroundFile, kWideBackgroundFile, 32)) != nullptr;
  if (ok) {
    g.view3d = VIEW3D_Create(static_cast<uint32_t>(GBL_Width), static_cast<uint32_t>(GBL_Height),
                           static_cast<float>(GBL_Width >> 1), static_cast<float>(GBL_Height >> 1), 1.0f,
                           10000.0f, SCALE_FieldOfView(70.0f, GBL_Width, GBL_Height), 1.0f);
    ok = g.view3d != nullptr;
  }
  if (!ok) {
    Release();
    return false;
  }
  // The pointers must be set before BuildLetters and BuildBoxes, which reach the objects through
  // g.letters. Gravity starts as plain down because no box has turned yet.
  for (uint32_t i = 0; i < PHYSICS_LETTERS; ++i) {
    PHYSICS_Letter& l = g.letters[i];
    l.letter = objects[i];
    l.box = objects[PHYSICS_LETTERS + i];
    l.down = l.gravity = Vector{0.0f, 0.0f, -1.0f};
    MatrixIdentity(&l.rotation);
    MatrixCopy(&l.world, l.box->staticMatrix);
  }
  if (!BuildLetters()) {
    Release();
    return false;
  }
  BuildBoxes();
  g.initialised = true;
  return true;
}

void PHYSICS_Close() {
  LOG_Message("Closing LLETRES PHYSICS");
  Release();
}

void PHYSICS_Register() {
  GUIO_AddPublicFunction(PHYSICS_MakeScene, "dunorPHYSICS_MakeScene");
  GUIO_AddPublicFunction(PHYSICS_OnOff, "dunorPHYSICS_ON_OFF");
  GUIO_AddPublicFunction(PHYSICS_Rotate, "dunorPHYSICS_ROTATE");
  RegisterLetter<0>("D");
  RegisterLetter<1>("U");
  RegisterLetter<2>("N");
  RegisterLetter<3>("O");
  RegisterLetter<4>("R");
}

void PHYSICS_MakeScene(float f) {
  if (!g.initialised || !GBL_Bits || !GBLZ_Bits || GBL_Pixels <= 0) return;
  const uint32_t now = SYS_GetTickCount();
  if (!g.started) {
    g.started = true;
    g.lastStep = now + PHYSICS_STEP_MS + 2;
  }
  VIEW3D_SetCurrent(g.view3d);
  RENDER_Shade = RENDER_ShadeDiffuse;
  // The count is the smallest of frame, picture and z-buffer, so neither the copy nor the clear
  // runs past a smaller buffer.
  int64_t pixels = std::min<int64_t>(GBL_Pixels, static_cast<int64_t>(g.background->width) * g.background->height);
  pixels = std::min<int64_t>(pixels, static_cast<int64_t>(GBLZ_Pitch) * GBLZ_Height);
  MISC_Copy32Shared(GBL_Bits, reinterpret_cast<const uint32_t*>(g.background->bits), static_cast<uint32_t>(pixels));
  MISC_Fill32Shared(reinterpret_cast<uint32_t*>(GBLZ_Bits), 0, static_cast<uint32_t>(pixels));
  // The scene's own camera (the second of the file, when it has one) flies
  // its track once over each section: the fraction picks the frame.
  const uint16_t camera = g.scene->cameraCount > 1 ? 1 : 0;
  // With 101 frames, f = 0.5 gives frame 50. Fractions outside 0 to 1 are held at the track's
  // ends, and a file with only one camera stays at frame 0.
  const float frame = static_cast<float>(std::max(g.scene->GetFrames() - 1, 0)) * std::clamp(f, 0.0f, 1.0f);
  g.scene->GetCameraMatrix(&g.view, camera, camera ? frame : 0.0f, 0);
  // Two seconds after the toggle a is 40. With rotation off the angles are left alone, so the
  // boxes hold their last pose; switching it on again restarts from a = 0.
  if (g.rotationOn) {
    float a = (GUIO_Seconds - g.rotationStart) * 20.0f;
    g.angles[0] = a;
    g.angles[1] = a + kHalfPi;
    g.angles[2] = a + kPi;
  }
  // At most one step is taken per frame, and lost time is not made up: a frame that comes 100 ms
  // after the last step still advances the bodies once.
  if (g.physicsOn && now - g.lastStep >= PHYSICS_STEP_MS) {
    g.lastStep = now;
    ++g.stepCount;
    for (PHYSICS_Letter& l : g.letters) PHYSICS_Step(&l, l.gravity);
    for (PHYSICS_Letter& l : g.letters) UpdatePlanes(l.letter);
  }
  // Called after the step, so the gravity computed here is first used by a later frame's step.
  TurnLetters();
  const float s = GUIO_Seconds;
  // The length varies between 1 and about 1.41, hence the normalisation below. The direction is
  // turned back by each letter's rotation so that the light stays fixed in the scene while the box
  // turns.
  const Vector light = {std::sin(s), std::sin(s), std::cos(s)};
  for (uint32_t i : kDrawOrder) {
    PHYSICS_Letter& l = g.letters[i];
    Matrix inverse;
    MatrixInverse(&inverse, l.rotation);
    TransformPoint(&RENDER_LightDir, light, inverse);
    VectorNormalize(&RENDER_LightDir);
    DrawLetter(l);
  }
}

// Switching off freezes the letters in their present shape, and switching on resumes from it,
// since no particle is reset.
void PHYSICS_OnOff(float) { g.physicsOn = !g.physicsOn; }

void PHYSICS_Rotate(float) {
  g.rotationOn = !g.rotationOn;
  g.rotationStart = GUIO_Seconds;
}

// For letter 0, p = 0.5 gives (375, 375, -260). An index above 4 is ignored.
void PHYSICS_PosUp(uint32_t letter, float p) {
  if (letter < PHYSICS_LETTERS) g.letters[letter].offset = {kSlide * p, kSlide * p, kLift[letter] * p};
}

void PHYSICS_PosDown(uint32_t letter, float p) { PHYSICS_PosUp(letter, 1.0f - p); }

// At p = 0 this equals PosUp at p = 1, so the two join without a jump. One swing takes a quarter
// of p; y peaks at 800 when p = 1/16.
void PHYSICS_PosSet(uint32_t letter, float p) {
  if (letter < PHYSICS_LETTERS)
    g.letters[letter].offset = {kSlide, kSlide + kSway * std::sin(kOscillation * p), kLift[letter]};
}

// Also null after a failed PHYSICS_Init and after PHYSICS_Close, as both clear the flag.
PHYSICS_State* PHYSICS_GetState() { return g.initialised ? &g : nullptr; }
