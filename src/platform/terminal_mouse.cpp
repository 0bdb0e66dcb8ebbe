#include "platform/terminal_mouse.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

// The development header is not needed to build; where it is present, it
// checks that the records below match the library's.
#if __has_include(<gpm.h>)
#include <gpm.h>
#define MARCATTO_HAVE_GPM_HEADER 1
#endif

namespace marcatto {
namespace {

// libgpm's records (gpm.h, library version 2), as its functions and its
// socket pass them.
struct GpmConnectRecord {
  unsigned short eventMask, defaultMask;
  unsigned short minMod, maxMod;
  int pid;
  int vc;
};

struct GpmEventRecord {
  unsigned char buttons, modifiers;
  unsigned short vc;
  short dx, dy, x, y;
  int type;
  int clicks;
  int margin;
  short wdx, wdy;
};
static_assert(sizeof(GpmEventRecord) == GpmRecordDecoder::kRecordBytes);

#ifdef MARCATTO_HAVE_GPM_HEADER
static_assert(sizeof(GpmConnectRecord) == sizeof(Gpm_Connect));
static_assert(sizeof(GpmEventRecord) == sizeof(Gpm_Event));
static_assert(offsetof(GpmEventRecord, x) == offsetof(Gpm_Event, x));
static_assert(offsetof(GpmEventRecord, type) == offsetof(Gpm_Event, type));
#endif

constexpr int kGpmMove = 1, kGpmDrag = 2, kGpmDown = 4, kGpmUp = 8;
constexpr int kGpmLeft = 4, kGpmMiddle = 2, kGpmRight = 1;

// The console's major device number; minors 1-63 are tty1-tty63.
constexpr unsigned kConsoleMajor = 4;

}  // namespace

uint16_t GpmMouse::buttonsAfter(int eventType, int gpmButtons, uint16_t held) {
  uint16_t buttons = static_cast<uint16_t>(((gpmButtons & kGpmLeft) ? 1 : 0) | ((gpmButtons & kGpmRight) ? 2 : 0) |
                                           ((gpmButtons & kGpmMiddle) ? 4 : 0));
  switch (eventType & 0x0F) {
    case kGpmDown:
      return static_cast<uint16_t>(held | buttons);
    case kGpmUp:
      // An up event names the buttons let go.
      return static_cast<uint16_t>(held & ~buttons);
    case kGpmDrag:
      return buttons;
    case kGpmMove:
      return 0;
    default:
      return held;
  }
}

std::unique_ptr<GpmMouse> GpmMouse::connect(int ttyFd) {
  void* library = ::dlopen("libgpm.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  auto open = reinterpret_cast<int (*)(GpmConnectRecord*, int)>(::dlsym(library, "Gpm_Open"));
  auto close = reinterpret_cast<int (*)()>(::dlsym(library, "Gpm_Close"));
  auto fdVariable = static_cast<int*>(::dlsym(library, "gpm_fd"));
  if (open == nullptr || close == nullptr || fdVariable == nullptr) {
    ::dlclose(library);
    return nullptr;
  }

  // Naming the console spares libgpm guessing it from standard input.
  // /dev/tty is a device of its own; TIOCGDEV tells the terminal behind it.
  int vc = 0;
  unsigned int device = 0;
  if (::ioctl(ttyFd, TIOCGDEV, &device) != 0) {
    struct stat st {};
    if (::fstat(ttyFd, &st) == 0 && S_ISCHR(st.st_mode)) device = static_cast<unsigned int>(st.st_rdev);
  }
  if (major(device) == kConsoleMajor && minor(device) >= 1 && minor(device) <= 63) {
    vc = static_cast<int>(minor(device));
  }
  // Every event to this program, none to gpm's own selection handler (which
  // would draw a second pointer).
  GpmConnectRecord request{};
  request.eventMask = 0xFFFF;
  request.defaultMask = 0;
  request.minMod = 0;
  request.maxMod = 0xFFFF;
  if (open(&request, vc) < 0 || *fdVariable < 0) {
    ::dlclose(library);
    return nullptr;
  }

  std::unique_ptr<GpmMouse> mouse(new GpmMouse());
  mouse->library_ = library;
  mouse->close_ = close;
  mouse->fd_ = *fdVariable;
  int flags = ::fcntl(mouse->fd_, F_GETFL);
  if (flags >= 0) ::fcntl(mouse->fd_, F_SETFL, flags | O_NONBLOCK);
  ::fcntl(mouse->fd_, F_SETFD, FD_CLOEXEC);
  return mouse;
}

GpmMouse::~GpmMouse() {
  if (close_ != nullptr) close_();
  if (library_ != nullptr) ::dlclose(library_);
}

void GpmRecordDecoder::feed(std::span<const uint8_t> bytes, std::vector<InputEvent>& out) {
  partial_.insert(partial_.end(), bytes.begin(), bytes.end());
  size_t at = 0;
  for (; at + sizeof(GpmEventRecord) <= partial_.size(); at += sizeof(GpmEventRecord)) {
    GpmEventRecord event;
    std::memcpy(&event, partial_.data() + at, sizeof event);
    held_ = GpmMouse::buttonsAfter(event.type, event.buttons, held_);
    out.push_back(InputEvent::mouseEvent(held_, std::clamp<int>(event.x, 1, 80), std::clamp<int>(event.y, 1, 25)));
  }
  partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(at));
}

bool GpmMouse::read(std::vector<InputEvent>& out) {
  uint8_t buffer[64 * GpmRecordDecoder::kRecordBytes];
  ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  decoder_.feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), out);
  return true;
}

}  // namespace marcatto

// terminfo's header defines a macro for every capability name (buttons,
// lines, bell, ...): it comes last, after all code that uses such names.
#include <term.h>

namespace marcatto {

bool terminalTypeReportsMouse(const char* term) {
  if (term == nullptr) return false;
  std::string_view name(term);
  if (name.empty() || name == "dumb" || name == "vt100") return false;
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != 0) return false;
  const char* kmous = tigetstr("kmous");
  bool reports = kmous != nullptr && kmous != reinterpret_cast<const char*>(-1) && kmous[0] != '\0';
  del_curterm(cur_term);
  return reports;
}

}  // namespace marcatto
