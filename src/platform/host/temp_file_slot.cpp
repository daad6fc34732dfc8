#include "platform/host/temp_file_slot.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace platform::temp_file_slot {

namespace {

// A Save and a settings write may overlap at most; two more leave room.
constexpr std::size_t kSlots = 4;
constexpr std::size_t kPathCapacity = 4096;

struct Slot {
  std::array<char, kPathCapacity> path{};
  // Set only once the path is whole, cleared before the slot is reused: a handler reads a path
  // only while this is set.
  volatile sig_atomic_t held = 0;
};
std::array<Slot, kSlots> slots;

}  // namespace

char* hold(std::string_view pathTemplate) {
  if (pathTemplate.size() >= kPathCapacity) return nullptr;
  for (Slot& slot : slots) {
    if (slot.held) continue;
    std::memcpy(slot.path.data(), pathTemplate.data(), pathTemplate.size());
    slot.path[pathTemplate.size()] = '\0';
    slot.held = 1;
    return slot.path.data();
  }
  return nullptr;
}

void release(char* path) {
  for (Slot& slot : slots)
    if (slot.path.data() == path) slot.held = 0;
}

void removeAll() {
  for (Slot& slot : slots)
    if (slot.held) unlink(slot.path.data());
}

}  // namespace platform::temp_file_slot
