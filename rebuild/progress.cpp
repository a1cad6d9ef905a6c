/*
 * Keeps the two hooks set at start-up in file-local pointers and forwards each report or
 * safe-point call to them. A null hook makes the call do nothing.
 */
#include "rebuild/progress.h"

namespace rebuild {

namespace {
ProgressHook g_hook = nullptr;
SafePointHook g_safePointHook = nullptr;
}  // namespace

void setSafePointHook(SafePointHook hook) {
    g_safePointHook = hook;
}

void atSafePoint() {
    if (g_safePointHook) g_safePointHook();
}

void setProgressHook(ProgressHook hook) {
    g_hook = hook;
}

void updCurrPos(long done, long total, long created, const data::ClientIdObj& client) {
    if (g_hook) g_hook(done, total, created, client);
}

}  // namespace rebuild
