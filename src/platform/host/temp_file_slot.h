// The temporary files of safe replacements that exist on the disk at this moment, kept where a
// signal handler that ends the program at once can find and remove them.
#pragma once

#include <string_view>

namespace platform::temp_file_slot {

// Takes a slot for a file about to be made from a mkstemp template and returns the slot's copy
// of the template: the file is made with that very buffer, so that the slot names it from the
// moment it exists. Nothing when the path is too long or every slot is taken; such a file is
// then left to the removal of stale files at the next start.
char* hold(std::string_view pathTemplate);
// The file has been renamed or removed: the slot forgets it. Nothing for nothing.
void release(char* slot);
// Removes every file a slot names. Async-signal-safe: called by the immediate ends.
void removeAll();

}  // namespace platform::temp_file_slot
