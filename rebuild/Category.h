// The rebuild works in category codes throughout and names them unqualified.
#pragma once

#include "data/Category.h"
#include "data/LedgerType.h"

namespace rebuild {
using namespace data::categories;  // NOLINT(google-build-using-namespace)
using data::LedgerType;
}  // namespace rebuild
