// Lookup of a scene's named objects with one error for a missing one.
#include "scenes/scene_objects.h"
#include "runtime/log.h"
#include "platform/names.h"
#include "scene3d/t3d.h"

bool SCENE_FindObjects(T3DScene& scene, const char* file, const char* const* names, uint32_t count,
                       T3DObject** found) {
  for (uint32_t i = 0; i < count; ++i) {
    found[i] = nullptr;
    for (uint16_t j = 0; j < scene.objectCount && !found[i]; ++j)
      if (NAME_EqualIgnoringCase(scene.objects[j].name, names[i])) found[i] = &scene.objects[j];
    if (!found[i]) {
      LOG_Error("Object %s not found in %s", names[i], file);
      return false;
    }
  }
  return true;
}
