// The parts of the operating-system layer (os_file.h) that are the same on
// every system (os_file_shared.cpp): a File's moves, and the test hooks (the
// operation counts, the armed fault and the recording of changes). Each
// system's file (os_file.cpp, os_file_windows.cpp) calls the hooks around
// its own calls and turns a planned fault into its own error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "jet/pager/os_file.h"

namespace jet::os::hooks {

// Counts an operation of kind `op` about to be done and returns the failure
// the armed plan gives it, or nothing to go ahead. A plan to end the process
// ends it here; a plan to stop it stops it here (stopThisProcess) and then
// lets the operation go ahead.
std::optional<FaultAction> beforeOperation(Op op);

// Counts bytes that reached a file.
void wrote(std::size_t bytes);

// Adds a change to the recording, while one is made (startRecording).
void record(Change::Kind kind, const std::string& path, std::uint64_t offset = 0,
            std::span<const std::uint8_t> data = {});

// Defined by each system's file: stops this process until another process
// lets it continue.
void stopThisProcess();

}  // namespace jet::os::hooks
