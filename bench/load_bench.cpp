// Times one load of a table, the way the load step does it, and reports the
// throughput and the peak resident memory of the process.
//
//   zelvan_load_bench csv FILE.csv   parse the CSV
//   zelvan_load_bench dat FILE.csv   names and costs from the CSV, rows from its DAT twin
//   zelvan_load_bench convert FILE.csv   write the DAT twin (not timed as a load)

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <iostream>

#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/DatTwin.h"

using namespace zelvan;

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "csv") && std::strcmp(argv[1], "dat") && std::strcmp(argv[1], "convert"))) {
        std::cerr << "usage: zelvan_load_bench csv|dat|convert FILE.csv\n";
        return 2;
    }
    const std::string mode = argv[1];
    const std::string csv = argv[2];
    LewelLog2File = 100;  // keep the log out of the measurement

    try {
        const auto start = std::chrono::steady_clock::now();
        std::string source = csv;
        TBigData table;
        if (mode == "convert") {
            ConvertCSVToDat(csv, ',');
            source = DatFileName(csv);
        } else {
            table.LoadData(csv, mode == "dat");
            if (mode == "dat") source = DatFileName(csv);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double megabytes = static_cast<double>(FileSizeByName(source)) / 1e6;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double values = static_cast<double>(table.MaxIdx + 1) * table.Header.size();
        std::cout << Format(
            "%s %s: %.3f s, %.1f MB, %.1f MB/s, rows %d, peak RSS %.1f MB, values %.1f MB\n",
            {mode, source, seconds, megabytes, megabytes / seconds,
             static_cast<std::int64_t>(table.MaxIdx + 1), usage.ru_maxrss / 1024.0, values * 4 / 1e6});
    } catch (const std::exception& error) {
        std::cerr << "zelvan_load_bench: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
