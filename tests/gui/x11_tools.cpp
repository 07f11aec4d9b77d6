/*
 * Queries and drives the X display by running command-line tools through the shell and parsing
 * what they print. Everything passes through RunCommand, which gives no exit status, so a failed
 * tool shows up as missing output: id 0, zero geometry, an empty name, false, or pixels with the
 * top byte set. Callers find a window by title once and then use its id for the other queries.
 */
#include "tests/gui/x11_tools.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, read);
  pclose(pipe);
  return output;
}

unsigned long FindWindowByTitle(const std::string& title) {
  std::istringstream lines(RunCommand("xwininfo -root -tree 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    // The opening quote is part of the search, so the window's name has to begin with the title,
    // and more text may follow it.
    if (line.find("\"" + title) == std::string::npos) continue;
    return std::stoul(line.substr(line.find("0x")), nullptr, 16);
  }
  return 0;
}

unsigned long WaitForWindow(const std::string& title, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (unsigned long id = FindWindowByTitle(title)) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

WindowGeometry GetWindowGeometry(unsigned long id) {
  WindowGeometry geometry;
  std::istringstream lines(RunCommand("xwininfo -id " + std::to_string(id)));
  std::string line;
  // A line without the key leaves the value alone, so fields that are not found stay 0. Case
  // matters: "Width:" does not match the "Border width:" line.
  auto value = [&](const char* key, int* out) {
    size_t at = line.find(key);
    if (at != std::string::npos) *out = std::stoi(line.substr(at + std::string(key).size()));
  };
  while (std::getline(lines, line)) {
    value("Absolute upper-left X:", &geometry.x);
    value("Absolute upper-left Y:", &geometry.y);
    value("Width:", &geometry.width);
    value("Height:", &geometry.height);
  }
  return geometry;
}

std::string GetWindowName(unsigned long id) {
  std::string output = RunCommand("xprop -id " + std::to_string(id) + " WM_NAME");
  // The outermost quotes are used, so quotes inside a name are kept, and so are its leading and
  // trailing blanks.
  size_t first = output.find('"'), last = output.rfind('"');
  return first == std::string::npos || last <= first ? "" : output.substr(first + 1, last - first - 1);
}

std::vector<uint32_t> ReadScreen(int x, int y, int width, int height) {
  char crop[96];
  std::snprintf(crop, sizeof(crop), "%dx%d+%d+%d", width, height, x, y);
  std::string bytes = RunCommand(std::string("xwd -root -silent | /usr/bin/convert xwd:- -crop ") + crop +
                                 " +repage -depth 8 rgb:-");
  // Pixels start with the top byte set, which no pixel read from the screen has. After a short
  // read the rest thus differ from true black. Bytes 1, 2, 3 become 0x010203.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF000000u);
  for (size_t i = 0; i < pixels.size() && i * 3 + 2 < bytes.size(); ++i)
    pixels[i] = (static_cast<uint8_t>(bytes[i * 3]) << 16) | (static_cast<uint8_t>(bytes[i * 3 + 1]) << 8) |
                static_cast<uint8_t>(bytes[i * 3 + 2]);
  return pixels;
}

bool WindowViewable(unsigned long id) {
  return RunCommand("xwininfo -id " + std::to_string(id) + " 2>/dev/null").find("IsViewable") != std::string::npos;
}

// openbox's output is redirected away from the pipe; otherwise RunCommand would go on reading
// until openbox ended. The shell prints the process id, which the destructor uses.
WindowManager::WindowManager() : pid_(RunCommand("openbox --sm-disable > /dev/null 2>&1 & echo $!")) {
  // Gives openbox time to take over the screen before a test opens its window.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
}

WindowManager::~WindowManager() {
  if (!pid_.empty()) RunCommand("kill " + pid_);
}
