#include "rebuild/progress.h"

namespace rebuild {

namespace {
ProgressHook g_hook = nullptr;
}

void setProgressHook(ProgressHook hook) {
    g_hook = hook;
}

void updCurrPos(long done, long total, long created, const data::ClientIdObj& client) {
    if (g_hook) g_hook(done, total, created, client);
}

}  // namespace rebuild
