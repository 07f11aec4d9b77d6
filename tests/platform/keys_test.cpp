// SDL key codes map to the virtual-key codes the program's key table uses.
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(Keys, FunctionKeysEscapeLettersAndDigits) {
  EXPECT_EQ(SYS_VirtualKeyFromSdl(SDLK_ESCAPE), 0x1Bu);
  EXPECT_EQ(SYS_VirtualKeyFromSdl(SDLK_F8), 0x77u);
  EXPECT_EQ(SYS_VirtualKeyFromSdl(SDLK_F9), 0x78u);
  EXPECT_EQ(SYS_VirtualKeyFromSdl(SDLK_F11), 0x7Au);
  EXPECT_EQ(SYS_VirtualKeyFromSdl(SDLK_F12), 0x7Bu);
  EXPECT_EQ(SYS_VirtualKeyFromSdl(SDLK_a), 0x41u);
  EXPECT_EQ(SYS_VirtualKeyFromSdl(SDLK_z), 0x5Au);
  EXPECT_EQ(SYS_VirtualKeyFromSdl(SDLK_0), 0x30u);
  EXPECT_EQ(SYS_VirtualKeyFromSdl(SDLK_SPACE), 0x20u);
  EXPECT_EQ(SYS_VirtualKeyFromSdl(SDLK_CAPSLOCK), 0u);
}

}  // namespace
