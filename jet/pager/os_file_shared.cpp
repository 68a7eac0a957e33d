// What the file layer's two systems share (see os_file_shared.h): the
// moves of a File, the test hooks of os_file.h.
#include "jet/pager/os_file_shared.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <vector>

namespace jet::os {
namespace {

// Each file operation passes through beforeOperation, which counts it and matches it against the
// one armed plan, whose answer tells the system layer to go ahead or fail. Completed changes come
// back through wrote and record. Plan, counters and change list are process-wide, and only the
// counters are atomic.
struct FaultPlan {
  bool armed = false;
  Op op = Op::Open;
  std::uint64_t nth = 0;
  FaultAction action = FaultAction::IoError;
  bool sticky = false;
  std::uint64_t seen = 0;
  bool fired = false;
};

std::array<std::atomic<std::uint64_t>, kOpKinds> gCounts{};
std::atomic<std::uint64_t> gBytesWritten{0};
FaultPlan gPlan;

// The changes recorded for the power-loss tests (see startRecording).
bool gRecording = false;
std::vector<Change> gChanges;

}  // namespace

File::File(File&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
  // The destructor closes what handle_ holds, so the source must give it up or the descriptor
  // would be closed twice.
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() { close(); }

namespace hooks {

std::optional<FaultAction> beforeOperation(Op op) {
  // Counted before the plan is consulted, so an operation made to fail counts too.
  ++gCounts[static_cast<std::size_t>(op)];
  if (!gPlan.armed || gPlan.op != op) return std::nullopt;
  ++gPlan.seen;
  // With nth 3, calls 1 and 2 pass and call 3 fires; call 4 fires only if sticky.
  if (gPlan.seen < gPlan.nth || (gPlan.seen > gPlan.nth && !gPlan.sticky)) return std::nullopt;
  gPlan.fired = true;
  switch (gPlan.action) {
    case FaultAction::ExitProcess:
      std::_Exit(kFaultExitStatus);
    case FaultAction::StopProcess:
      stopThisProcess();
      // Reached once the process is continued; the operation then goes ahead.
      return std::nullopt;
    default:
      return gPlan.action;
  }
}

void wrote(std::size_t bytes) { gBytesWritten += bytes; }

void record(Change::Kind kind, const std::string& path, std::uint64_t offset,
            std::span<const std::uint8_t> data) {
  // Copies the bytes, since the span only refers to the caller's buffer.
  if (gRecording) gChanges.push_back(Change{kind, path, offset, {data.begin(), data.end()}});
}

}  // namespace hooks

void armFault(Op op, std::uint64_t nth, FaultAction action, bool sticky) {
  gPlan = FaultPlan{true, op, nth, action, sticky, 0, false};
}

// Leaves fired alone, so faultFired() still answers afterwards.
void disarmFault() { gPlan.armed = false; }

bool faultFired() { return gPlan.fired; }

std::uint64_t operationCount(Op op) { return gCounts[static_cast<std::size_t>(op)]; }

std::uint64_t bytesWritten() { return gBytesWritten; }

void resetCounters() {
  for (auto& count : gCounts) count = 0;
  gBytesWritten = 0;
}

void startRecording() {
  gChanges.clear();
  gRecording = true;
}

std::vector<Change> stopRecording() {
  gRecording = false;
  return std::move(gChanges);
}

std::size_t recordedChanges() { return gChanges.size(); }

}  // namespace jet::os
