// Text for a stream gathered into large blocks. A writer asks for room for
// a whole line, writes it through the pointer it gets and keeps it with
// commit(); text written but not committed never reaches the stream, so a
// line given up half-way leaves no trace.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string_view>

namespace jet {

class OutputBlock {
 public:
  // The stream gets the text in writes of about `blockBytes`.
  OutputBlock(std::ostream& out, std::size_t blockBytes);
  // Writes what was committed.
  ~OutputBlock();
  OutputBlock(const OutputBlock&) = delete;
  OutputBlock& operator=(const OutputBlock&) = delete;

  // Where to write the next text, with at least `bytes` of room after it.
  char* room(std::size_t bytes) {
    return bytes <= static_cast<std::size_t>(capacityEnd_ - end_) ? end_ : makeRoom(bytes);
  }
  // Keeps the text from the last room() up to `end`.
  void commit(char* end) {
    end_ = end;
    if (static_cast<std::size_t>(end_ - buffer_.get()) >= blockBytes_) flush();
  }
  void append(std::string_view text);
  void flush();

 private:
  char* makeRoom(std::size_t bytes);

  std::ostream& out_;
  std::size_t blockBytes_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  char* end_;          // of the committed text
  char* capacityEnd_;  // of the buffer
};

}  // namespace jet
