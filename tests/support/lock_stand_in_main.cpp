// A stand-in for another program on Access's engine, for the tests: it does
// to a base's lock file what such a program does while it has the base open,
// with plain system calls and nothing of ours.
//
//   lock_stand_in LOCKFILE SLOT COMPUTER USER [leave|remove]
//
// Opens LOCKFILE (creating it), writes the entry COMPUTER / USER (each
// NUL-padded to 32 bytes) into slot SLOT (1 to 255), holds a process lock on
// its user byte 0x10000000 + SLOT (SLOT 0: no entry, a lock on another
// byte), says "ready" on its standard output, and waits for its standard
// input to close. Then it ends, leaving the file with its entry ("leave", as
// a program that crashed or was not the last out) or removing it ("remove",
// the default, as the last user out does).
//
//   lock_stand_in --probe LOCKFILE
//
// Looks at LOCKFILE as such a program does before it opens the base: prints
// one line "SLOT COMPUTER USER" for every user byte another process holds,
// the names as the entry holds them; nothing when none is held.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int probe(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 0;
  for (int slot = 1; slot <= 255; ++slot) {
    struct flock test {};
    test.l_type = F_WRLCK;
    test.l_whence = SEEK_SET;
    test.l_start = 0x10000000 + slot;
    test.l_len = 1;
    if (::fcntl(fd, F_GETLK, &test) != 0) {
      std::perror("lock test");
      return 1;
    }
    if (test.l_type == F_UNLCK) continue;
    char entry[65] = {};
    if (::pread(fd, entry, 64, (slot - 1) * 64) != 64) continue;
    char computer[33] = {}, user[33] = {};
    std::memcpy(computer, entry, 32);
    std::memcpy(user, entry + 32, 32);
    std::printf("%d %s %s\n", slot, computer, user);
  }
  ::close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--probe") return probe(argv[2]);
  if (argc < 5) {
    std::fprintf(stderr, "usage: lock_stand_in LOCKFILE SLOT COMPUTER USER [leave|remove]\n");
    return 2;
  }
  const char* path = argv[1];
  const long slot = std::strtol(argv[2], nullptr, 10);
  const bool remove = argc < 6 || std::string(argv[5]) != "leave";
  if (slot < 0 || slot > 255) return 2;
  const int fd = ::open(path, O_RDWR | O_CREAT, 0666);
  if (fd < 0) {
    std::perror("open");
    return 1;
  }
  char entry[64] = {};
  std::memcpy(entry, argv[3], std::min<std::size_t>(std::strlen(argv[3]), 32));
  std::memcpy(entry + 32, argv[4], std::min<std::size_t>(std::strlen(argv[4]), 32));
  if (slot > 0 &&
      ::pwrite(fd, entry, sizeof entry, (slot - 1) * 64) != static_cast<ssize_t>(sizeof entry)) {
    std::perror("write");
    return 1;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Slot 0: no entry, and a lock on a byte outside the user range, as the
  // engine takes for other ends at places not published.
  lock.l_start = slot > 0 ? 0x10000000 + slot : 0x10000100;
  lock.l_len = 1;
  if (::fcntl(fd, F_SETLK, &lock) != 0) {
    std::perror("lock");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char ignored[64];
  while (::read(0, ignored, sizeof ignored) > 0) {
  }
  // As the last user out: only when nobody else holds a lock in the file.
  struct flock others {};
  others.l_type = F_WRLCK;
  others.l_whence = SEEK_SET;
  if (remove && ::fcntl(fd, F_GETLK, &others) == 0 && others.l_type == F_UNLCK) ::unlink(path);
  ::close(fd);
  return 0;
}
