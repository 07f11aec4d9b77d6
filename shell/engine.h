// Engine start-up and teardown, in the production's fixed order, with the
// steps whose subsystems exist: display, views, pipeline objects, music, archive,
// frame-rate counter, texture slots, fast tables, renderer and profiler.
// Depends on: video, render, scene3d, music, guio (hooks), profile, runtime (archive, memory, settings).
#pragma once

struct View;
struct View3D;
struct ZView;
class TW3D_TriangleClipper;
class TW3D_BufferZOrder;
class TW3D_TransformationBuffer;

// The main view: the frame every scene draws into; current from start to teardown.
extern View* ENGINE_MainView;
// The engine's projection (75 degrees) and depth buffer of the main frame.
extern View3D* ENGINE_View3D;
extern ZView* ENGINE_ZView;
// The renderer's pipeline objects, from engine start to engine close.
extern TW3D_TriangleClipper* ENGINE_Clipper;
extern TW3D_BufferZOrder* ENGINE_ZOrder;
extern TW3D_TransformationBuffer* ENGINE_Transformation;

// Where the timeline and the music begin, in seconds (TAVOLEN_START); 0 plays
// the script as written with the music from its beginning. Set before DEMO_Main.
extern double ENGINE_StartSeconds;

// Opens the display, creates the main view, the 3D view, the Z view and the
// pipeline objects and makes the views current, starts and loads the music (with
// Sound on), opens the archive, starts the frame-rate counter, the texture slots,
// the fast tables and the renderer, starts the profiler and installs the
// sequencer's hooks (present, music start, current frame). False at the first
// failing step (which has reported itself), with everything made so far
// released again. First step of DEMO_Main.
bool ENGINE_Init();
// Removes the sequencer's hooks, closes the texture slots, the profiler, the
// archive and the music, frees the 3D view, the Z view, the main view and the
// pipeline objects and closes the display; only what ENGINE_Init made. Last
// step of DEMO_Main.
void ENGINE_Close();
