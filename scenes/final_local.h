// FINAL internals that the tests reach: the box and letter passes and the
// loaded scene.
#pragma once
#include "scenes/final.h"
#include "scene3d/types.h"

class T3DScene;

// One box at a frame: two averaged passes (faces of cull 0, then of cull 1)
// without the Z view.
void FINAL_DrawBox(const char* name, const Matrix& view, float frame);
// One letter at a frame: opaque, z test and write.
void FINAL_DrawLetter(const char* name, const Matrix& view, float frame);

// The loaded scene (null outside Init..Close), for the tests.
T3DScene* FINAL_GetScene();
