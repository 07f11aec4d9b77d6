// The `t3d render` subcommand: draws the objects of a T3D file with the
// engine's renderer into a picture, to look at models without running the
// production.
//   t3d render FILE OUT.png [--object NAME] [--frame F]
//              [--mode pipeline,cull,shading,blend,zflags] [--size WxH]
// Depends on: render (views, pipeline, renderer), scene3d, video (views),
// tools/imgconv (PNG writer), platform (names).
#pragma once

// Runs the subcommand on the arguments after "render"; 0 on success, 1 when
// the scene cannot be drawn or written, 2 for bad arguments.
int T3D_RenderCommand(int argc, char** argv);
