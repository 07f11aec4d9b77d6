// Non-blocking opens of regular files: open(2) with O_NONBLOCK (a FIFO then
// opens at once, or fails for writing without a reader), fstat to tell what
// was opened, then the ordinary blocking stream over the same descriptor.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// "not a regular file (a FIFO)" and the like, for the mode bits of stat.
std::string NotRegular(mode_t mode) {
  const char* kind = S_ISFIFO(mode)  ? "a FIFO"
                     : S_ISDIR(mode) ? "a folder"
                     : S_ISCHR(mode) ? "a character device"
                     : S_ISBLK(mode) ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "a special file";
  return std::string("not a regular file (") + kind + ")";
}

// open(2) flags of an fopen mode.
int OpenFlags(const char* mode) {
  bool update = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return update ? O_RDWR : O_RDONLY;
  }
}

void SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

}  // namespace

std::FILE* FILES_Open(const char* path, const char* mode, std::string* reason) {
  if (!path || !mode || !mode[0]) {
    SetReason(reason, "no file name");
    return nullptr;
  }
  // A special file that exists is refused before open: opening a FIFO for
  // writing, even without blocking, may hand its reader an end of file.
  // Writing into a character device (/dev/null, /dev/full) never waits.
  bool writing = mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+');
  auto acceptable = [&](mode_t kind) { return S_ISREG(kind) || (writing && S_ISCHR(kind)); };
  struct stat before;
  if (stat(path, &before) == 0 && !acceptable(before.st_mode)) {
    SetReason(reason, NotRegular(before.st_mode));
    return nullptr;
  }
  int flags = OpenFlags(mode);
  int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetReason(reason, std::strerror(errno));
    return nullptr;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !acceptable(opened.st_mode)) {
    SetReason(reason, NotRegular(opened.st_mode));
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // fdopen takes the mode without the letters open(2) has already applied.
  std::FILE* file = fdopen(fd, mode[0] == 'w' ? (std::strchr(mode, '+') ? "r+" : "w") : mode);
  if (!file) {
    SetReason(reason, std::strerror(errno));
    close(fd);
  }
  return file;
}

int FILES_OpenToRead(const char* path, std::string* reason, size_t* size) {
  if (!path) {
    SetReason(reason, "no file name");
    return -1;
  }
  // Opening a FIFO for reading without blocking returns at once; what was
  // opened is then told by fstat. The descriptor keeps O_NONBLOCK, which
  // changes nothing for a regular file.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetReason(reason, std::strerror(errno));
    return -1;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    SetReason(reason, NotRegular(opened.st_mode));
    close(fd);
    errno = EINVAL;
    return -1;
  }
  if (size) *size = opened.st_size > 0 ? static_cast<size_t>(opened.st_size) : 0;
  return fd;
}

std::string FILES_CheckReadable(const char* path) {
  struct stat status;
  if (!path || stat(path, &status) != 0) return std::strerror(path ? errno : ENOENT);
  if (!S_ISREG(status.st_mode)) return NotRegular(status.st_mode);
  if (access(path, R_OK) != 0) return std::strerror(errno);
  return "";
}
