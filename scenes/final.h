// FINAL: the closing cubes scene. The five letters of the production's name
// fly among five translucent boxes, one per letter, seen through the scene's
// animated camera over a background picture. Two public functions: one copies
// the background into the frame, the other draws the animation at a point
// chosen by its fraction.
// Depends on: scene3d (t3d, matrix), render (view3d, zview, clipper, render),
// image, video (view, misc), guio (registry), runtime (log).
#pragma once

// Loads "cubs\dun.t3d" and "fons\fons2.jpg", creates the scene's 70-degree
// View3D and paints the faces of the boxes and letters. False (one error,
// everything taken released) when a file, an object, camera 0 or the view is
// missing. Called by the production main while loading.
bool FINAL_Init();
// Releases the background, the View3D and the scene. Called at teardown.
void FINAL_Close();
// Registers "dunorFINAL_Scene" and "dunorFINAL_Cubs", in this order.
void FINAL_Register();

// "dunorFINAL_Scene": copies the background into the current view; f unused.
void FINAL_Scene(float f);
// "dunorFINAL_Cubs": the boxes, then the letters, at frame f x frame count
// (wrapped by the scene's frame count).
void FINAL_Cubs(float f);
