// Writes sound file pairs as fuzz inputs: isam_fuzz_seed OUTPUT_DIR WORK_DIR.
#include <cstdio>
#include <string>
#include <vector>

#include "isam/fuzz/fuzz_input.h"
#include "isam/isam.h"

// Returns 2 on a wrong argument count and 1 when any engine step fails.
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string out = argv[1], work = argv[2];
    isam::Engine engine;
    if (!engine.open({16, 4, 0}).ok()) return 1;
    using M = isam::SegmentMode;
    // Variant 1 holds 400 records, so its index spans more pages. Variant 2 makes records
    // variable-length.
    for (int variant = 0; variant < 3; ++variant) {
        isam::FileSpec fileDesc;
        fileDesc.recordLength = 40;
        fileDesc.variableLength = variant == 2;
        fileDesc.maxVariableLength = variant == 2 ? 100 : 0;
        // Key 0 is the serial number at offset 2. Key 1 is 12 text bytes at offset 10. Key 2 joins
        // a 4-byte integer at 22 with a double at 26.
        fileDesc.keys = {isam::KeyDef{false, {{2, 4, M::Serial}}},
                         isam::KeyDef{variant != 1, {{10, 12, M::Text}}},
                         isam::KeyDef{true, {{22, 4, M::SignedInt}, {26, 8, M::Float}}}};
        fileDesc.schema = {{"NAME", 0x90, 12}, {"NUMBER", 0x33, 4}, {"AMOUNT", 0x67, 8}};
        std::string name = work + "/seed" + std::to_string(variant);
        // Removes both files first, because createFile fails with kFileExists when they exist.
        platform::removeFile(name + ".dat");
        platform::removeFile(name + ".idx");
        if (!engine.createFile(name, fileDesc).ok()) return 1;
        isam::FileId id;
        if (!engine.openFile(name, &id, nullptr).ok()) return 1;
        isam::Cursor c;
        if (!c.open(engine, id).ok()) return 1;
        int count = variant == 1 ? 400 : 30;
        for (int i = 0; i < count; ++i) {
            // In variant 2, records run from 40 to 89 bytes, padded with 'v'.
            std::vector<uint8_t> rec(40 + (variant == 2 ? i % 50 : 0), 'v');
            // The size limit of 12 includes the terminating NUL, so the name never spills past the
            // key's 12 bytes.
            std::snprintf(reinterpret_cast<char*>(&rec[10]), 12, "name%d", i * 7 % 101);
            int32_t number = i % 5 - 2;
            double amount = i * 0.5 - 3;
            std::memcpy(&rec[22], &number, 4);
            std::memcpy(&rec[26], &amount, 8);
            if (!c.add(rec.data(), rec.size()).ok()) return 1;
        }
        c.close();
        // Closes the file so that every page is on disk before the files are read back as bytes.
        if (!engine.closeFile(id).ok()) return 1;
        std::string dat = isam::fuzz::readWhole(name + ".dat");
        std::string idx = isam::fuzz::readWhole(name + ".idx");
        // Writes two inputs per variant that differ only in flag bit 0. The target reseals
        // checksums only for the input with that bit set.
        for (uint8_t flags : {0, 1}) {
            std::string input(1, static_cast<char>(flags));
            uint8_t len[4];
            // A little-endian length, matching the loadLe32 read at data + 1 in the fuzz target.
            isam::storeLe32(len, static_cast<uint32_t>(dat.size()));
            input.append(reinterpret_cast<char*>(len), 4);
            input += dat + idx;
            std::string file =
                out + "/seed" + std::to_string(variant) + "_" + std::to_string(flags);
            isam::fuzz::writeWhole(file, reinterpret_cast<const uint8_t*>(input.data()),
                                   input.size());
        }
    }
    return engine.close().ok() ? 0 : 1;
}
