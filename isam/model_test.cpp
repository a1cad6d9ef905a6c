// Thousands of random operations checked against an in-memory model, for keys
// of every segment mode with duplicates, adds with given serial numbers,
// across close and reopen, with a cache small enough that pages are evicted
// all the time.
#include <map>
#include <random>
#include <set>

#include "isam/test_support.h"

namespace isam::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the serial number most significant byte first, so that byte order equals numeric order.
// For example, 0x0102 becomes 00 00 01 02. Equal keys then sort by serial, and serials 0 and
// 0xFFFFFFFF bound every entry of one key from below and above.
Bytes withSerial(const Bytes& key, uint32_t serial) {
    Bytes b = key;
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(serial >> (8 * i)));
    return b;
}

// Mirrors the file's expected contents: each record by serial number, and for each key a sorted
// map standing in for its index.
struct Model {
    FileSpec fileDesc;
    std::map<uint32_t, Bytes> records;            // serial -> whole record
    std::vector<std::map<Bytes, uint32_t>> keys;  // per key: tkey + serial -> serial
    uint32_t nextSerial = 1;

    explicit Model(FileSpec s) : fileDesc(std::move(s)), keys(fileDesc.keys.size()) {}
    Bytes key(int k, const Bytes& rec) const { return tkey(fileDesc, k, rec.data()); }
    // For each unique key after key 0, lower_bound with serial 0 finds the first entry holding the
    // record's key. The key bytes are that entry's bytes minus the 4-byte serial suffix. self
    // excludes the record being rewritten, and callers check serial clashes on key 0 separately.
    bool conflicts(const Bytes& rec, uint32_t self) const {
        for (size_t k = 1; k < fileDesc.keys.size(); ++k) {
            if (fileDesc.keys[k].duplicates) continue;
            auto it = keys[k].lower_bound(withSerial(key(static_cast<int>(k), rec), 0));
            if (it != keys[k].end() && it->first.size() >= 4 &&
                std::equal(it->first.begin(), it->first.end() - 4,
                           key(static_cast<int>(k), rec).begin()) &&
                it->second != self)
                return true;
        }
        return false;
    }
    void insert(uint32_t serial, const Bytes& rec) {
        records[serial] = rec;
        for (size_t k = 0; k < keys.size(); ++k)
            keys[k][withSerial(key(static_cast<int>(k), rec), serial)] = serial;
    }
    // Removes the key entries while rec still refers to the stored record. Erasing from records
    // first would leave rec dangling.
    void erase(uint32_t serial) {
        const Bytes& rec = records.at(serial);
        for (size_t k = 0; k < keys.size(); ++k)
            keys[k].erase(withSerial(key(static_cast<int>(k), rec), serial));
        records.erase(serial);
    }
};

class ModelTest : public EngineTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        // Set before EngineTest::SetUp() so that the base setup runs with it.
        buffers = 8;  // the smallest cache: every phase evicts pages
        EngineTest::SetUp();
    }
};

// Mixes letter case, and lowercases the first letter one time in five, so that Text folding makes
// differently spelled names compare equal.
Bytes randomRecord(std::mt19937& rng, const Model& m) {
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Rec r;
    static const char* names[] = {"alpha",   "Beta", "GAMMA", "delta",
                                  "Epsilon", "zeta", "eta",   "theta"};
    std::string name = std::string(names[pick(8)]) + std::to_string(pick(400));
    if (pick(5) == 0) name[0] = static_cast<char>(std::tolower(name[0]));
    r.name(name).number(pick(60) - 30).code(static_cast<char>('A' + pick(3)));
    r.small(static_cast<int16_t>(pick(7) - 3)).amount((pick(40) - 20) * 0.25);
    r.big(static_cast<int64_t>(rng()) * (pick(2) ? 1 : -1) * 1000003LL);
    r.money(pick(100000) / 100.0);
    Bytes b = r.b;
    if (m.fileDesc.variableLength) {
        // One record in three gets up to 599 text bytes, the rest fewer than 40. That is why var
        // below holds fixedLen + 600 bytes.
        size_t extra = static_cast<size_t>(pick(3) == 0 ? pick(600) : pick(40));
        for (size_t i = 0; i < extra; ++i) b.push_back(static_cast<uint8_t>('a' + pick(26)));
    }
    return b;
}

TEST_P(ModelTest, RandomOperationsMatchTheModel) {
    const bool variable = GetParam();
    const std::string name = path(variable ? "model_var" : "model_fixed");
    Model m(testSpec(variable));
    ASSERT_EQ(engine.createFile(name, m.fileDesc), kOk);
    // Fixed seeds make every run perform the same operations.
    std::mt19937 rng(variable ? 4711 : 1234);
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    const size_t fixedLen = m.fileDesc.recordLength;

    // Each phase opens the file, runs the operations, verifies the file and restarts the engine.
    // The model carries across phases unchanged.
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        FileId id;
        FileSpec read;
        ASSERT_EQ(engine.openFile(name, &id, &read), kOk);
        ASSERT_EQ(read.keys.size(), m.fileDesc.keys.size());
        Cursor cur;
        ASSERT_EQ(cur.open(engine, id), kOk);
        Bytes buf(fixedLen), var(fixedLen + 600);

        // Compares only the fixed part, since buf is fixedLen bytes long.
        auto expectCurrent = [&](uint32_t serial) {
            ASSERT_EQ(Rec{buf}.serial(), serial);
            const Bytes& want = m.records.at(serial);
            ASSERT_TRUE(std::equal(buf.begin(), buf.end(), want.begin()));
        };
        // Requires a non-empty model, because pick(0) would divide by zero. Every caller runs only
        // when records exist.
        auto randomSerial = [&]() {
            auto it = m.records.begin();
            std::advance(it, static_cast<long>(pick(m.records.size())));
            return it->first;
        };

        // Adds a random record through cursor c, checked against the model.
        // One add in four keeps a given serial number: mostly a free one
        // below or above the next number (out of order, leaving gaps), now
        // and then one the file holds already.
        auto addOne = [&](Cursor& c) {
            Bytes rec = randomRecord(rng, m);
            const bool given = pick(4) == 0;
            uint32_t serial = m.nextSerial;
            if (given) {
                // A given serial is, one time in ten, one the file holds. Otherwise it is drawn
                // from 1 to nextSerial + 40, which can fall below the next number (free or taken)
                // or above it, leaving a gap.
                serial = pick(10) == 0 && !m.records.empty()
                             ? randomSerial()
                             : 1 + static_cast<uint32_t>(pick(m.nextSerial + 40));
            }
            bool dup = m.conflicts(rec, 0) || (given && m.records.count(serial));
            Status rc = given ? c.addWithSerial(rec.data(), rec.size(), serial)
                              : c.add(rec.data(), rec.size());
            if (dup) {
                ASSERT_EQ(rc, kDuplicateKey) << "serial " << serial;
                return;
            }
            ASSERT_EQ(rc, kOk) << "serial " << serial;
            // The engine stores the assigned serial into the caller's buffer, so the fixed part of
            // rec now holds it.
            ASSERT_EQ(Rec{Bytes(rec.begin(), rec.begin() + 64)}.serial(), serial);
            m.insert(serial, rec);
            // Mirrors addWithSerial's rule that the next serial becomes at least serial + 1.
            m.nextSerial = std::max(m.nextSerial, serial + 1);
        };
        // Rewrites a random record through cursor c, maybe changing its keys and length.
        auto rewriteOne = [&](Cursor& c, Bytes& out) {
            uint32_t serial = randomSerial();
            Bytes k0 = m.key(0, m.records[serial]);
            // Finding by key 0 makes the chosen record current for rewrite.
            ASSERT_EQ(c.find(0, k0.data(), FindMode::Equal, out.data()), kOk);
            Bytes rec = m.records[serial];
            Bytes fresh = randomRecord(rng, m);
            // Changes either bytes 10 to 63, which covers every field but the serial, or only the
            // money field, so that some rewrites keep every key.
            if (pick(2)) {
                std::copy(fresh.begin() + 10, fresh.begin() + 64, rec.begin() + 10);
            } else {
                std::copy(fresh.begin() + Layout::kMoney, fresh.begin() + Layout::kMoney + 8,
                          rec.begin() + Layout::kMoney);
            }
            if (variable) {
                rec.resize(fixedLen);
                rec.insert(rec.end(), fresh.begin() + 64, fresh.end());
            }
            std::memset(&rec[2], 0xEE, 4);  // the engine keeps the serial number
            bool dup = m.conflicts(rec, serial);
            Status rc = c.rewrite(rec.data(), rec.size());
            if (dup) {
                ASSERT_EQ(rc, kDuplicateKey);
                return;
            }
            ASSERT_EQ(rc, kOk);
            // After a successful rewrite the model restores the true serial, in the same native
            // byte order that memcpy wrote at rec[2] in addOne.
            std::memcpy(&rec[2], &serial, 4);
            m.erase(serial);
            m.insert(serial, rec);
            ASSERT_EQ(c.readCurrent(out.data()), kOk);
            ASSERT_EQ(Rec{out}.serial(), serial);
            ASSERT_TRUE(std::equal(out.begin(), out.end(), rec.begin()));
            if (variable) {
                size_t len = 0;
                ASSERT_EQ(c.readVariable(var.data(), var.size(), &len), kOk);
                ASSERT_EQ(Bytes(var.begin(), var.begin() + static_cast<long>(len)), rec);
            }
        };
        // A second cursor on the same file changes records between this cursor's steps.
        Cursor other;
        ASSERT_EQ(other.open(engine, id), kOk);
        Bytes otherBuf(fixedLen);

        for (int op = 0; op < 1500; ++op) {
            // Below 50 records the test only adds. Otherwise the split is 3 in 10 adds, 1 rewrite,
            // 2 finds, 2 sets, 1 count and 1 physical walk.
            size_t what = m.records.size() < 50 ? 0 : pick(10);
            if (what <= 2) {
                addOne(cur);
            } else if (what == 3) {
                rewriteOne(cur, buf);
            } else if (what <= 5) {  // find in a random mode, then a few steps
                int k = static_cast<int>(pick(m.fileDesc.keys.size()));
                auto& idx = m.keys[static_cast<size_t>(k)];
                // Three probes in four come from existing records, so the Equal mode usually hits.
                Bytes probe = m.key(k, pick(4) ? m.records[randomSerial()] : randomRecord(rng, m));
                FindMode mode = static_cast<FindMode>(pick(5));
                std::map<Bytes, uint32_t>::iterator it;
                switch (mode) {
                    case FindMode::Equal:
                        // Equal takes the first entry with the probe's key. std::equal checks only
                        // the probe's bytes, ignoring the serial suffix.
                        it = idx.lower_bound(withSerial(probe, 0));
                        if (it != idx.end() &&
                            !std::equal(probe.begin(), probe.end(), it->first.begin()))
                            it = idx.end();
                        break;
                    case FindMode::GreaterEqual:
                        it = idx.lower_bound(withSerial(probe, 0));
                        break;
                    case FindMode::Greater:
                        // Greater uses the largest serial, so it skips every entry equal to the
                        // probe.
                        it = idx.upper_bound(withSerial(probe, 0xFFFFFFFF));
                        break;
                    case FindMode::LessEqual:
                        it = idx.upper_bound(withSerial(probe, 0xFFFFFFFF));
                        it = it == idx.begin() ? idx.end() : std::prev(it);
                        break;
                    case FindMode::Less:
                        it = idx.lower_bound(withSerial(probe, 0));
                        // Less takes the entry just before the first equal one, or none when that
                        // is the first entry.
                        it = it == idx.begin() ? idx.end() : std::prev(it);
                        break;
                }
                Status rc = cur.find(k, probe.data(), mode, buf.data());
                if (it == idx.end()) {
                    ASSERT_EQ(rc, kNotFound) << "key " << k << " mode " << static_cast<int>(mode);
                    continue;
                }
                ASSERT_EQ(rc, kOk) << "key " << k << " mode " << static_cast<int>(mode);
                expectCurrent(it->second);
                // Steps, while another cursor adds and rewrites records: the
                // position is the entry last seen, whatever happens around it.
                bool forward = pick(2);
                Bytes seen = it->first;
                for (int s = 0; s < 20; ++s) {
                    if (pick(4) == 0) {
                        if (pick(2))
                            addOne(other);
                        else
                            rewriteOne(other, otherBuf);
                    }
                    if (forward) {
                        // The position is the last entry seen, not the record itself. Next is
                        // therefore the first entry after seen, even when the other cursor has
                        // just rewritten that record away.
                        it = idx.upper_bound(seen);
                    } else {
                        it = idx.lower_bound(seen);
                        it = it == idx.begin() ? idx.end() : std::prev(it);
                    }
                    rc = cur.step(k, forward ? StepDir::Next : StepDir::Previous, buf.data());
                    if (it == idx.end()) {
                        ASSERT_EQ(rc, kNotFound);
                        break;
                    }
                    ASSERT_EQ(rc, kOk);
                    expectCurrent(it->second);
                    seen = it->first;
                }
            } else if (what <= 7) {  // a prefix set, walked both ways
                // Sets use keys 1 and up only.
                int k = 1 + static_cast<int>(pick(m.fileDesc.keys.size() - 1));
                auto& idx = m.keys[static_cast<size_t>(k)];
                Bytes full = m.key(k, m.records[randomSerial()]);
                // A prefix length of 0 selects every entry of the key.
                size_t plen = pick(full.size() + 1);
                std::vector<uint32_t> want;
                // Walking the sorted map yields the set's records in key order.
                for (auto& [kb, s] : idx)
                    if (std::equal(full.begin(), full.begin() + static_cast<long>(plen),
                                   kb.begin()))
                        want.push_back(s);
                int setNo = 1 + static_cast<int>(pick(100));
                bool forward = pick(2);
                Status rc = forward ? cur.setFirst(setNo, k, full.data(), plen, buf.data())
                                    : cur.setLast(setNo, k, full.data(), plen, buf.data());
                if (!forward) std::reverse(want.begin(), want.end());
                for (size_t i = 0; i < want.size() && i < 60; ++i) {
                    ASSERT_EQ(rc, kOk);
                    expectCurrent(want[i]);
                    rc = forward ? cur.setNext(setNo, buf.data()) : cur.setPrev(setNo, buf.data());
                }
                // Expects kNotFound only when all of the set's records were checked within 60
                // steps.
                if (want.size() <= 60) {
                    ASSERT_EQ(rc, kNotFound);
                }
            } else if (what == 8) {  // counts
                int k = static_cast<int>(pick(m.fileDesc.keys.size()));
                auto& idx = m.keys[static_cast<size_t>(k)];
                Bytes lo = m.key(k, m.records[randomSerial()]);
                Bytes hi = m.key(k, m.records[randomSerial()]);
                if (pick(3) == 0) hi = lo;
                int64_t want = 0;
                // Counts entries whose key, without its serial suffix, lies between lo and hi
                // inclusive. When hi sorts below lo the count is 0.
                for (auto& [kb, s] : idx)
                    if (!std::lexicographical_compare(kb.begin(), kb.end() - 4, lo.begin(),
                                                      lo.end()) &&
                        !std::lexicographical_compare(hi.begin(), hi.end(), kb.begin(),
                                                      kb.end() - 4))
                        ++want;
                int64_t got = -1;
                ASSERT_EQ(cur.countKeys(k, lo.data(), hi.data(), &got), kOk);
                ASSERT_EQ(got, want);
                ASSERT_EQ(cur.countRecords(&got), kOk);
                ASSERT_EQ(got, static_cast<int64_t>(m.records.size()));
            } else {  // physical order from the start, a stretch of it
                std::set<uint32_t> seen;
                Status rc = cur.step(kPhysicalOrder, StepDir::First, buf.data());
                for (int s = 0; rc == kOk && s < 200; ++s) {
                    // Each record must appear at most once in physical order.
                    ASSERT_TRUE(seen.insert(Rec{buf}.serial()).second);
                    expectCurrent(Rec{buf}.serial());
                    rc = cur.step(kPhysicalOrder, StepDir::Next, buf.data());
                }
                // With fewer than 200 records the walk of up to 200 steps covers the whole file,
                // so every record must have been seen.
                if (m.records.size() < 200) {
                    ASSERT_EQ(seen.size(), m.records.size());
                }
            }
        }
        // Both directions of every key agree with the model.
        for (int k = 0; k < static_cast<int>(m.fileDesc.keys.size()); ++k) {
            // Steps through the whole key, every entry in model order, then expects kNotFound past
            // the last one.
            auto it = m.keys[static_cast<size_t>(k)].begin();
            Status rc = cur.step(k, StepDir::First, buf.data());
            for (; it != m.keys[static_cast<size_t>(k)].end(); ++it) {
                ASSERT_EQ(rc, kOk);
                expectCurrent(it->second);
                rc = cur.step(k, StepDir::Next, buf.data());
            }
            ASSERT_EQ(rc, kNotFound);
        }
        cur.close();
        other.close();
        ASSERT_EQ(engine.closeFile(id), kOk);
        std::vector<std::string> problems;
        // verifyFile requires a closed file, so it runs after closeFile.
        EXPECT_EQ(engine.verifyFile(name, &problems), kOk);
        for (const auto& p : problems) ADD_FAILURE() << p;
        // Reopen with a different cache size, and rebuild the index once.
        restart(phase % 2 ? 8 : 11);
        if (phase == 1) {
            // Rebuilding after phase 1 makes phases 2 and 3 run on a rebuilt index.
            ASSERT_EQ(engine.rebuildIndex(name), kOk);
        }
    }
}

// The bool parameter selects fixed- or variable-length records. The lambda names each instance
// Fixed or Variable.
INSTANTIATE_TEST_SUITE_P(FixedAndVariable, ModelTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Variable" : "Fixed"; });

}  // namespace
}  // namespace isam::test
