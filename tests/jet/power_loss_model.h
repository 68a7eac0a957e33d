// A model of what a power cut leaves of a folder, for the power-loss tests.
//
// The changes the engine made (recorded by the operating-system layer, see
// os::startRecording) are replayed up to a cut point over the files as they
// were when the recording started. What the disk then holds depends on the
// syncs: a file's content is durable up to its last sync, and the folder's
// entries (creations, removals) up to the last sync of the folder. Of what
// was not made durable, a power cut may keep any part: every unsynced write
// is dropped, kept, or torn at 512-byte sectors (some sectors kept, the rest
// not), every unsynced truncation kept or dropped, every unsynced creation
// or removal kept or lost. PowerCut::image() makes one such outcome, chosen
// by a Survival rule.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/pager/os_file.h"

namespace jet::testing {

using FileContent = std::vector<std::uint8_t>;

inline constexpr std::size_t kSectorSize = 512;

// Which of the unsynced changes a power cut keeps.
struct Survival {
  enum class Rule { NoneKept, AllKept, Seeded };
  Rule rule = Rule::NoneKept;
  std::uint32_t seed = 0;
};

class PowerCut {
 public:
  // `files`: the folder's files (by full path) when the recording started,
  // all durable.
  explicit PowerCut(const std::map<std::string, FileContent>& files) {
    for (const auto& [path, content] : files) {
      auto file = std::make_shared<File>();
      file->durable = content;
      file->current = content;
      names_[path] = file;
      durableNames_[path] = file;
    }
  }

  void apply(const os::Change& change) {
    using Kind = os::Change::Kind;
    switch (change.kind) {
      case Kind::Write: {
        File& f = at(change.path);
        f.pending.push_back({false, change.offset, change.data});
        writeInto(f.current, change.offset, change.data);
        break;
      }
      case Kind::Truncate: {
        File& f = at(change.path);
        f.pending.push_back({true, change.offset, {}});
        f.current.resize(change.offset);
        break;
      }
      case Kind::Sync: {
        File& f = at(change.path);
        f.durable = f.current;
        f.pending.clear();
        break;
      }
      case Kind::Create: {
        auto it = names_.find(change.path);
        if (it != names_.end()) {  // emptied: a truncation of the same file
          it->second->pending.push_back({true, 0, {}});
          it->second->current.clear();
        } else {
          names_[change.path] = std::make_shared<File>();
        }
        break;
      }
      case Kind::Remove:
        names_.erase(change.path);
        break;
      case Kind::SyncFolder:
        // The engine keeps its files in one folder: the database's.
        durableNames_ = names_;
        break;
    }
  }

  // The files a power cut at this point leaves, by full path.
  std::map<std::string, FileContent> image(const Survival& survival) const {
    std::mt19937 random(survival.seed);
    auto keep = [&](int percent) {
      switch (survival.rule) {
        case Survival::Rule::NoneKept: return false;
        case Survival::Rule::AllKept: return true;
        case Survival::Rule::Seeded: return std::uniform_int_distribution<int>(0, 99)(random) < percent;
      }
      return false;
    };
    std::map<std::string, std::shared_ptr<File>> names;
    for (const auto& [path, file] : durableNames_) {
      auto now = names_.find(path);
      const bool changed = now == names_.end() || now->second != file;
      if (!changed || !keep(50)) names[path] = file;  // the entry as the last folder sync left it
    }
    for (const auto& [path, file] : names_) {
      auto then = durableNames_.find(path);
      if (then == durableNames_.end() || then->second != file) {
        if (keep(50)) names[path] = file;  // an unsynced creation that made it
      }
    }
    std::map<std::string, FileContent> out;
    for (const auto& [path, file] : names) {
      FileContent content = file->durable;
      for (const Pending& p : file->pending) {
        if (p.truncate) {
          if (keep(50)) content.resize(p.offset);
          continue;
        }
        if (survival.rule != Survival::Rule::Seeded) {
          if (keep(50)) writeInto(content, p.offset, p.data);
          continue;
        }
        // Dropped, kept, or torn at sectors, a third of the time each.
        const int fate = std::uniform_int_distribution<int>(0, 2)(random);
        if (fate == 0) continue;
        for (std::size_t from = 0; from < p.data.size(); from = nextSector(p.offset + from) - p.offset) {
          const std::size_t to = std::min(p.data.size(), nextSector(p.offset + from) - p.offset);
          if (fate == 1 || keep(50))
            writeInto(content, p.offset + from, std::span(p.data).subspan(from, to - from));
        }
      }
      out[path] = std::move(content);
    }
    return out;
  }

 private:
  struct Pending {
    bool truncate;
    std::uint64_t offset;  // a truncation: the new size
    FileContent data;
  };
  struct File {
    FileContent durable;
    FileContent current;
    std::vector<Pending> pending;  // since the last sync, in order
  };

  static std::uint64_t nextSector(std::uint64_t offset) { return (offset / kSectorSize + 1) * kSectorSize; }

  static void writeInto(FileContent& content, std::uint64_t offset, std::span<const std::uint8_t> data) {
    if (content.size() < offset + data.size()) content.resize(offset + data.size());
    std::copy(data.begin(), data.end(), content.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  File& at(const std::string& path) {
    auto it = names_.find(path);
    if (it == names_.end()) throw std::logic_error("the recording changes " + path + ", which does not exist");
    return *it->second;
  }

  std::map<std::string, std::shared_ptr<File>> names_;         // the folder now
  std::map<std::string, std::shared_ptr<File>> durableNames_;  // as last synced
};

}  // namespace jet::testing
