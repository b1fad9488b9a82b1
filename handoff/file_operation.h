// Copy, move and delete: the selected files (or the file under the cursor), each with every file
// of its base name, through a batch that the command interpreter of COMSPEC runs while the
// selector waits.
#pragma once

#include <string_view>

#include "frame/shared_state.h"

namespace kv {

enum class FileOpMode { kCopy = 1, kMove = 2, kDelete = 3 };

// Returns when the operation has ended or was cancelled; the selector goes on.
void FileOperation(SharedState& state, FileOpMode mode);

// True when base + extension (the 8- and 4-character fields) exists in root + directory and so
// does base + another extension of an ExecTable or ProgramTable row, shown or hidden.
bool HasSiblingFile(SharedState& state, std::string_view root, std::string_view directory,
                    std::string_view base, std::string_view extension);

}  // namespace kv
