// The restless user played: fixed seeds (the same sequences on every run),
// the sequences kept from earlier findings, proof that the driver finds the
// faults it is meant to find, and, when DOVEK_SOAK_SECONDS is set, random
// seeds for that long (scripts/soak.sh).
//   DOVEK_SOAK_SECONDS  play random seeds for this long (the test is skipped otherwise)
//   DOVEK_SOAK_STEPS    steps a sequence (default 300)
//   DOVEK_SOAK_OUT      folder for shrunk failing sequences (default: the working folder)
//   DOVEK_SOAK_REPLAY   a file of steps to play once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <random>

#include "tests/soak/restless_user.h"

namespace {

// The fixed seeds 1 to kSeeds - 1, kSteps steps each.
constexpr int kSeeds = 33;
constexpr int kSteps = 400;

std::string Report(const soak::Steps& steps, const soak::Finding& found) {
  return "after step " + std::to_string(found.step) + ": " + found.what + "\nsteps:\n" +
         soak::ToText(steps);
}

// A failing sequence made as short as it goes while it still fails.
soak::Steps Shrunk(const soak::Steps& steps, const soak::Options& options = {}) {
  return soak::Shrink(steps, [&](const soak::Steps& s) { return soak::Play(s, options).has_value(); });
}

class FixedSeed : public ::testing::TestWithParam<int> {};

TEST_P(FixedSeed, BreaksNoRule) {
  const soak::Steps steps = soak::RandomSteps(GetParam(), kSteps);
  soak::Tally tally;
  if (const auto found = soak::Play(steps, {}, &tally)) {
    const soak::Steps shortest = Shrunk(steps);
    FAIL() << Report(steps, *found) << "\nshrunk (keep it in tests/soak/regressions/):\n"
           << soak::ToText(shortest);
  }
  // The sequence did what a day book is for: days written, rows added.
  EXPECT_GT(tally.writesChecked, 10);
  EXPECT_GT(tally.rowsAdded, 0);
}

// The first fixed seeds already meet every kind of trouble.
TEST(Soak, FixedSeedsMeetRefusalsAndReopens) {
  soak::Tally all;
  for (int seed = 1; seed < 5; ++seed) {
    soak::Tally tally;
    soak::Play(soak::RandomSteps(seed, kSteps), {}, &tally);
    all.refusedSaves += tally.refusedSaves;
    all.reopens += tally.reopens;
  }
  EXPECT_GT(all.refusedSaves, 0);
  EXPECT_GT(all.reopens, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FixedSeed, ::testing::Range(1, kSeeds));

// Every sequence once found failing, replayed. A file whose first line is
// "# planted N" was found with those faults planted: with them it must
// still fail, without them not.
TEST(Soak, KeptSequencesBreakNoRule) {
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DOVEK_SOAK_REGRESSIONS)) {
    if (entry.path().extension() != ".steps") continue;
    std::ifstream in(entry.path());
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const soak::Steps steps = soak::FromText(text);
    ++kept;
    const auto found = soak::Play(steps);
    EXPECT_FALSE(found) << entry.path() << "\n" << (found ? Report(steps, *found) : "");
    unsigned planted = 0;
    if (std::sscanf(text.c_str(), "# planted %u", &planted) == 1) {
      EXPECT_TRUE(soak::Play(steps, {planted, false})) << entry.path() << " no longer finds its fault";
    }
  }
  EXPECT_GT(kept, 0);
}

TEST(Soak, StepsReadBackAsWritten) {
  const soak::Steps steps = soak::RandomSteps(7, 200);
  EXPECT_EQ(soak::FromText(soak::ToText(steps)), steps);
  EXPECT_NE(soak::RandomSteps(8, 200), steps);
}

// The faults planted back into the day book are found within the fixed
// seeds: the summary's write that leaves Main on another day by the day
// book's rule, and together with the stamp by the flags, by the files alone
// (a record moved to another day).
struct Planted {
  const char* name;
  soak::Options options;
  const char* finding;  // what the finding must speak of
};

void PrintTo(const Planted& p, std::ostream* out) { *out << p.name; }

class PlantedFault : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedFault, IsFoundWithinTheFixedSeeds) {
  for (int seed = 1; seed < kSeeds; ++seed) {
    const soak::Steps steps = soak::RandomSteps(seed, kSteps);
    if (const auto found = soak::Play(steps, GetParam().options)) {
      EXPECT_NE(found->what.find(GetParam().finding), std::string::npos) << Report(steps, *found);
      std::cout << "seed " << seed << ", step " << found->step << ": " << found->what << "\n";
      return;
    }
  }
  ADD_FAILURE() << "no seed found the planted fault";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PlantedFault,
    ::testing::Values(Planted{"KeepDroppedDay", {TDayBook::kKeepDroppedDay, true}, "the day book's rule"},
                      Planted{"OldDayBook",
                              {TDayBook::kKeepDroppedDay | TDayBook::kStampByFlags, false},
                              "changed though not shown"}),
    [](const auto& info) { return std::string(info.param.name); });

// One sequence from a file, as scripts/soak.sh kept it (DOVEK_SOAK_REPLAY).
TEST(Soak, ReplayOfAFile) {
  const char* file = std::getenv("DOVEK_SOAK_REPLAY");
  if (!file) GTEST_SKIP() << "set DOVEK_SOAK_REPLAY to a file of steps";
  std::ifstream in(file);
  const soak::Steps steps = soak::FromText({std::istreambuf_iterator<char>(in), {}});
  if (const auto found = soak::Play(steps)) FAIL() << Report(steps, *found);
}

// Shrinks what a fixed seed finds with faults planted (DOVEK_SOAK_PLANT),
// to be kept as a regression case.
TEST(Soak, ShrinkAPlantedFinding) {
  const char* plant = std::getenv("DOVEK_SOAK_PLANT");
  if (!plant) GTEST_SKIP() << "set DOVEK_SOAK_PLANT to the faults to plant";
  const soak::Options options{static_cast<unsigned>(std::atoi(plant)), false};
  for (int seed = 1; seed < kSeeds; ++seed) {
    const soak::Steps steps = soak::RandomSteps(seed, kSteps);
    if (const auto found = soak::Play(steps, options)) {
      const soak::Steps shortest = Shrunk(steps, options);
      std::cout << "# planted " << plant << ": " << soak::Play(shortest, options)->what << "\n"
                << soak::ToText(shortest);
      return;
    }
  }
}

// The long run: random seeds until the time is up; a failing sequence is
// shrunk and written out to be kept.
TEST(Soak, RandomSeedsForAWhile) {
  const char* seconds = std::getenv("DOVEK_SOAK_SECONDS");
  if (!seconds) GTEST_SKIP() << "set DOVEK_SOAK_SECONDS to play random seeds";
  const int steps = std::getenv("DOVEK_SOAK_STEPS") ? std::atoi(std::getenv("DOVEK_SOAK_STEPS")) : 300;
  const std::string out = std::getenv("DOVEK_SOAK_OUT") ? std::getenv("DOVEK_SOAK_OUT") : ".";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoll(seconds));
  std::random_device entropy;
  long sequences = 0, played = 0, failures = 0;
  while (std::chrono::steady_clock::now() < end) {
    const std::uint64_t seed = (std::uint64_t{entropy()} << 32) | entropy();
    const soak::Steps sequence = soak::RandomSteps(seed, steps);
    const auto found = soak::Play(sequence);
    ++sequences;
    played += found ? found->step + 1 : steps;
    if (!found) continue;
    ++failures;
    const soak::Steps shortest = Shrunk(sequence);
    const std::string file = out + "/seed-" + std::to_string(seed) + ".steps";
    std::ofstream(file) << "# " << found->what << "\n" << soak::ToText(shortest);
    ADD_FAILURE() << "seed " << seed << ": " << Report(shortest, *found) << "\nkept in " << file;
  }
  std::cout << "restless user: " << sequences << " sequences, " << played << " steps, " << failures
            << " failing\n";
}

}  // namespace
