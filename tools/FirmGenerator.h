// m7data generate: a synthetic but realistic firm as a CSV data set, for
// demos, tests and benchmarks. The same seed always gives the same bytes
// (own PRNG, no library distributions).
#pragma once

#include <cstdint>
#include <string>

namespace tools {

struct GenerateOptions {
    long clients = 0;
    uint64_t seed = 1;
    // About one amount in a hundred carries a fraction of a cent.
    bool subCent = false;
};

struct GenerateSummary {
    long clients = 0;
    long ledgerEntries = 0;
    long allocations = 0;
    long archiveLines = 0;
};

// Writes m7custom.csv, m7client.csv, m7note.csv, m7ledger.csv, m7pymalc.csv,
// m7rctalc.csv and m7arch.csv into dir (created when missing).
GenerateSummary generateFirm(const std::string& dir, const GenerateOptions& options);

// splitmix64: small, fast and the same on every platform.
class SplitMix64 {
  public:
    explicit SplitMix64(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0).
    long below(long n) { return static_cast<long>(next() % static_cast<uint64_t>(n)); }
    // lo .. hi inclusive.
    long between(long lo, long hi) { return lo + below(hi - lo + 1); }
    // True with the given chance in percent.
    bool percent(int p) { return below(100) < p; }

  private:
    uint64_t state_;
};

}  // namespace tools
