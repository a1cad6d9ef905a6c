// The kinds of entry in a client's ledger, as the ledger's one-character
// RECORD_TYPE holds them.
#pragma once

namespace data {

enum class LedgerType : char {
    Statement = 'S',
    Payment = 'P',
    WriteOff = 'W',
    None = ' ',  // no entry: a payment catch-up pass applies a left-over sum
};

constexpr char codeOf(LedgerType t) {
    return static_cast<char>(t);
}
// Any other character stays as it is and matches none of the named kinds.
constexpr LedgerType ledgerTypeOf(char code) {
    return static_cast<LedgerType>(code);
}

}  // namespace data
