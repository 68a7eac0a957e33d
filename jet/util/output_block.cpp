// Block-gathered output (see output_block.h).
#include "jet/util/output_block.h"

#include <algorithm>
#include <cstring>

namespace jet {
namespace {

// Room beyond a block, so that a line usually fits before the block is written.
constexpr std::size_t kLineSlack = 1 << 15;

}  // namespace

OutputBlock::OutputBlock(std::ostream& out, std::size_t blockBytes)
    : out_(out),
      blockBytes_(blockBytes),
      capacity_(blockBytes + kLineSlack),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)),
      end_(buffer_.get()),
      capacityEnd_(buffer_.get() + capacity_) {}

OutputBlock::~OutputBlock() { flush(); }

void OutputBlock::append(std::string_view text) {
  char* at = room(text.size());
  std::memcpy(at, text.data(), text.size());
  commit(at + text.size());
}

void OutputBlock::flush() {
  out_.write(buffer_.get(), end_ - buffer_.get());
  end_ = buffer_.get();
}

char* OutputBlock::makeRoom(std::size_t bytes) {
  flush();
  if (bytes > capacity_) {  // a line longer than any before it
    capacity_ = std::max(bytes, 2 * capacity_);
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    end_ = buffer_.get();
    capacityEnd_ = buffer_.get() + capacity_;
  }
  return end_;
}

}  // namespace jet
