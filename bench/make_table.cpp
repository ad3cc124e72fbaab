// Writes a deterministic synthetic CSV table for benchmarks and larger trials:
// the header, a cost row and `rows` examples of `inputs` columns plus a class
// column. The class follows a few columns through fixed thresholds, with some
// label noise, so a tree has real structure to find.
//
//   zelvan_make_table ROWS INPUTS CLASSES SEED OUT.csv

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every machine.
struct Generator {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

void AppendFixed(std::string& out, double value, int decimals) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: zelvan_make_table ROWS INPUTS CLASSES SEED OUT.csv\n";
        return 2;
    }
    const long long rows = std::atoll(argv[1]);
    const int inputs = std::atoi(argv[2]);
    const int classes = std::atoi(argv[3]);
    Generator random{static_cast<std::uint64_t>(std::atoll(argv[4]))};
    if (rows < 2 || inputs < 1 || classes < 2 || classes > 256) {
        std::cerr << "zelvan_make_table: need ROWS >= 2, INPUTS >= 1, CLASSES in 2..256\n";
        return 2;
    }
    std::ofstream file(argv[5], std::ios::binary);
    if (!file) {
        std::cerr << "zelvan_make_table: cannot write " << argv[5] << '\n';
        return 1;
    }

    std::string line;
    for (int c = 0; c < inputs; ++c) line += "x" + std::to_string(c + 1) + ",";
    line += "class\r\n";
    // Costs rise across the columns, so cheap and dear columns compete.
    for (int c = 0; c < inputs; ++c) line += std::to_string(1 + (c * 37) % 100) + ",";
    line += "1\r\n";
    file << line;

    std::vector<double> x(static_cast<std::size_t>(inputs));
    for (long long r = 0; r < rows; ++r) {
        line.clear();
        for (int c = 0; c < inputs; ++c) {
            x[c] = random.Uniform() * 100.0;
            AppendFixed(line, x[c], 3);
            line += ',';
        }
        // The signal: a weighted sum of the first columns cut into class bands.
        double signal = x[0];
        if (inputs > 1) signal += 0.5 * x[1];
        if (inputs > 2) signal -= 0.25 * x[2] * x[std::min(3, inputs - 1)] / 100.0;
        int label = static_cast<int>((signal + 25.0) / 175.0 * classes);
        label = std::clamp(label, 0, classes - 1);
        if (random.Uniform() < 0.05) label = static_cast<int>(random.Next() % classes);
        line += std::to_string(label);
        line += "\r\n";
        file << line;
    }
    return file.good() ? 0 : 1;
}
