// Starting and ending the lock file stand-in (lock_stand_in_main.cpp): a real
// separate process that has a base open as another program on Access's
// engine would show it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace dovek::testing {

class LockStandIn {
 public:
  enum class AtEnd { Remove, Leave };

  // Starts the stand-in on `lockFile` and waits until it holds its byte;
  // throws when it cannot.
  LockStandIn(const std::string& lockFile, int slot, const std::string& computer,
              const std::string& user, AtEnd atEnd = AtEnd::Remove) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("no pipe for the stand-in");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string slotText = std::to_string(slot);
    const std::string end = atEnd == AtEnd::Remove ? "remove" : "leave";
    const char* args[] = {DOVEK_LOCK_STAND_IN, lockFile.c_str(), slotText.c_str(), computer.c_str(),
                          user.c_str(), end.c_str(), nullptr};
    const int spawned = ::posix_spawn(&pid_, DOVEK_LOCK_STAND_IN, &actions, nullptr,
                                      const_cast<char* const*>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    std::string said;
    char c;
    while (spawned == 0 && said.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1)
      said += c;
    ::close(out[0]);
    if (spawned != 0) pid_ = -1;
    if (said != "ready\n") {
      stop();
      throw std::runtime_error("the lock file stand-in did not start");
    }
  }
  ~LockStandIn() { stop(); }
  LockStandIn(const LockStandIn&) = delete;
  LockStandIn& operator=(const LockStandIn&) = delete;

  // Lets it end as it was told, and waits for it.
  void stop() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

}  // namespace dovek::testing
