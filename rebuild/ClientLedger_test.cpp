#include "rebuild/ClientLedger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rebuild/EngineFiles.h"
#include "rebuild/engine_testutil.h"
#include "tests/support/TestFirm.h"

namespace rebuild {
namespace {

using testsupport::TestFirm;

class ClientLedgerTest : public ::testing::Test {
  protected:
    void SetUp() override { common::setThrowOnError(true); }
};

// Each entry's allocations: reference number, then (serial number, category).
struct Entry {
    int32_t ref;
    std::vector<std::pair<uint32_t, int>> allocs;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entriesOf(ClientLedger& book) {
    std::vector<Entry> out;
    for (size_t i = 0; i < book.size(); ++i) {
        Entry e{book.row(i).refNum, {}};
        for (const AllocRow& a : book.allocsOf(book.row(i)))
            e.allocs.push_back({a.seqNo, a.category});
        out.push_back(e);
    }
    return out;
}

TEST_F(ClientLedgerTest, EachEntryGetsTheAllocationsOfItsReferenceInKeyOrder) {
    TestFirm firm;
    firm.addClient("ACME", true);
    firm.addClient("BETA", true);
    // Added out of order: the ledger comes back by reference number, the
    // allocations of an entry by category.
    firm.addLedger("ACME", 5, 'S');
    firm.addLedger("ACME", 1, 'S');
    firm.addLedger("ACME", 2, 'P');
    firm.addLedger("BETA", 1, 'S');
    const uint32_t a5 = firm.addPymtAlloc("ACME", 5, 1024, 1.0);
    const uint32_t a1b = firm.addPymtAlloc("ACME", 1, 7, 2.0, 0.5);
    const uint32_t a1a = firm.addPymtAlloc("ACME", 1, 3, 3.0);
    firm.addPymtAlloc("ACME", 3, 1, 4.0);  // no entry 3
    firm.addPymtAlloc("ACME", 9, 1, 5.0);  // beyond the last entry
    firm.addPymtAlloc("BETA", 1, 1, 6.0);  // another client's
    firm.close();

    EngineFiles files;
    testing::positionOn(files, "ACME", 1);
    ClientLedger& book = files.clientLedger();
    EXPECT_EQ(entriesOf(book),
              (std::vector<Entry>{{1, {{a1a, 3}, {a1b, 7}}}, {2, {}}, {5, {{a5, 1024}}}}));
    const AllocRow& due = book.allocsOf(book.row(0))[1];
    EXPECT_EQ(due.amount, 2.0);
    EXPECT_EQ(due.amountDue, 0.5);
    EXPECT_EQ(book.find(2), 1u);
    EXPECT_EQ(book.find(3), ClientLedger::kNoRow);
    EXPECT_EQ(book.find(9), ClientLedger::kNoRow);

    // The next client's load starts afresh.
    testing::positionOn(files, "BETA", 1);
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book.allocsOf(book.row(0)).size(), 1u);
}

}  // namespace
}  // namespace rebuild
