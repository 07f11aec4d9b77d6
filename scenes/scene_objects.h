// Objects that a scene needs from its T3D file, found by name before the scene
// uses them, so that a file lacking one fails the scene's start-up with one
// clear error instead of an error per use.
// Depends on: scene3d/t3d.h, runtime/log.h, platform/names.h.
#pragma once
#include <cstdint>

class T3DScene;
struct T3DObject;

// The first object of each name (ignoring ASCII case) into found[i]. False,
// with one error naming the first missing object and the file, when any is
// missing. Called by the scenes' Init right after loading their file.
bool SCENE_FindObjects(T3DScene& scene, const char* file, const char* const* names, uint32_t count,
                       T3DObject** found);
