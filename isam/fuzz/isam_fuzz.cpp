// Opens arbitrary bytes as a data and index file pair and walks them every
// way the engine offers. Any crash, hang or sanitizer report is a fault.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "isam/fuzz/fuzz_input.h"
#include "isam/isam.h"

namespace {

// Both NAME.dat and NAME.idx are written under this one stem on every run, and each run replaces
// them, so nothing from an earlier input carries over.
const std::string kName = std::string(MK_FUZZ_DIR) + "/fuzzed";

// Drives every kind of cursor call over each key of the open file. Each loop has a fixed bound so
// that a damaged file whose chain of records never ends still lets the run finish.
void walk(isam::Engine& engine, isam::FileId id, const isam::FileSpec& fileDesc,
          const uint8_t* probe, size_t probeLen) {
    isam::Cursor c;
    if (!c.open(engine, id).ok()) return;
    std::vector<uint8_t> rec(fileDesc.recordLength),
        var(fileDesc.recordLength + fileDesc.maxVariableLength);
    // Starting at kPhysicalOrder (-1) walks the data file in physical order first, then each key
    // by number.
    for (int key = isam::kPhysicalOrder; key < static_cast<int>(fileDesc.keys.size()); ++key) {
        isam::Status rc = c.step(key, isam::StepDir::First, rec.data());
        for (int i = 0; rc == isam::kOk && i < 2000; ++i) {
            size_t len;
            (void)c.readVariable(var.data(), var.size(), &len);
            rc = c.step(key, isam::StepDir::Next, rec.data());
        }
        rc = c.step(key, isam::StepDir::Last, rec.data());
        for (int i = 0; rc == isam::kOk && i < 200; ++i)
            rc = c.step(key, isam::StepDir::Previous, rec.data());
        // Find, sets, counts and rewrite take a real key number, so the physical-order pass stops
        // here.
        if (key < 0) continue;
        std::vector<uint8_t> k(fileDesc.keys[static_cast<size_t>(key)].length(), 0);
        // The probe key comes from the input's leading bytes. It is zero-padded when the input is
        // shorter than the key.
        std::memcpy(k.data(), probe, std::min(k.size(), probeLen));
        // Casts 0 to 4 to try each of the five FindMode values in turn.
        for (int mode = 0; mode < 5; ++mode)
            (void)c.find(key, k.data(), static_cast<isam::FindMode>(mode), rec.data());
        rc = c.setFirst(1, key, k.data(), k.size() / 2, rec.data());
        for (int i = 0; rc == isam::kOk && i < 200; ++i) rc = c.setNext(1, rec.data());
        int64_t n;
        // An upper bound of all 0xFF bytes makes countKeys count from the probe to the top of the
        // key.
        std::vector<uint8_t> hi(k.size(), 0xFF);
        (void)c.countKeys(key, k.data(), hi.data(), &n);
        if (c.hasCurrent()) (void)c.rewrite(rec.data(), rec.size());
    }
    int64_t n;
    (void)c.countRecords(&n);
    (void)c.add(rec.data(), rec.size());
    c.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Needs at least the flag byte and the four length bytes.
    if (size < 5) return 0;
    isam::Engine engine;
    if (!engine.open({8, 4, 0}).ok()) return 0;
    uint32_t datLen = isam::loadLe32(data + 1);
    // Clamps the declared length to the bytes that follow. For example, with size 105 and a
    // declared 1000, datLen becomes 100 and the index file is empty.
    if (datLen > size - 5) datLen = static_cast<uint32_t>(size - 5);
    std::vector<uint8_t> dat(data + 5, data + 5 + datLen), idx(data + 5 + datLen, data + size);
    if (data[0] & 1) isam::fuzz::reseal(dat.data(), dat.size(), idx.data(), idx.size());
    if (!isam::fuzz::writeWhole(kName + ".dat", dat.data(), dat.size()) ||
        !isam::fuzz::writeWhole(kName + ".idx", idx.data(), idx.size()))
        return 0;

    std::vector<std::string> problems;
    (void)engine.verifyFile(kName, &problems);
    isam::FileId id;
    isam::FileSpec fileDesc;
    if (engine.openFile(kName, &id, &fileDesc).ok()) {
        walk(engine, id, fileDesc, data, size);
        (void)engine.closeFile(id);
    }
    isam::RepairResult repaired;
    // Accepting every lost record lets the repair go on to change the files instead of stopping.
    auto keep = [](const std::vector<isam::LostRecord>&) { return isam::kOk; };
    if (engine.repairFile(kName, keep, &repaired).ok() &&
        engine.openFile(kName, &id, &fileDesc).ok()) {
        walk(engine, id, fileDesc, data, size);
        (void)engine.closeFile(id);
    }
    return 0;
}
