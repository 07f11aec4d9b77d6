// The setup dialog on screen: the FLTK front end of SETUP_Init (display,
// message box, the shaped borderless dialog and its About box).
// Depends on: setup/dialog_logic.h, setup/layout.h, setup/artwork.h, FLTK, Xlib, XShape.
#pragma once
#include "setup/dialog_logic.h"

// The front-end slots that the library's SETUP_Init runs with.
extern const TSetupFrontend SETUPWIN_Frontend;
