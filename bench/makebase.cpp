// dovek_bench_makebase FILE ROWS [ROWS_PER_TRANSACTION]: makes a new
// day-book base with ROWS expense rows (every index kept, 10000 rows to a
// transaction unless told) and prints how many rows a second the engine
// inserted, by the clock and by the processor time it used.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "bench/expense_rows.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: dovek_bench_makebase FILE ROWS [ROWS_PER_TRANSACTION]\n";
    return 2;
  }
  try {
    const std::uint64_t rows = std::stoull(argv[2]);
    const std::uint64_t perTransaction = argc == 4 ? std::stoull(argv[3]) : 10000;
    if (perTransaction == 0) throw std::invalid_argument("ROWS_PER_TRANSACTION must be at least 1");
    const dovekbench::FillResult result = dovekbench::makeExpenseBase(argv[1], rows, perTransaction);
    const auto perSecond = [&](double seconds) {
      return static_cast<std::uint64_t>(static_cast<double>(result.rows) / (seconds > 0 ? seconds : 1e-9));
    };
    std::cout << result.rows << " rows in " << result.seconds << " s (" << result.cpuSeconds
              << " s of processor time): " << perSecond(result.seconds) << " rows/s, "
              << perSecond(result.cpuSeconds) << " rows per processor second (" << perTransaction
              << " rows per transaction)\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "dovek_bench_makebase: " << e.what() << '\n';
    return 1;
  }
}
