#include "app/progress.h"

#include <algorithm>

#include "app/MainDlg.h"
#include "common/trace.h"

namespace app {

void updCurrPos(long done, long total, long created, const std::string& clientText) {
    MK_TRACE("updCurrPos");
    MainDlg* dlg = MainDlg::current();
    if (dlg != nullptr && done > 0 && total > 0 && created > 0) {
        dlg->setCurrentClientText(clientText);
        // Truncated toward zero; kept within the bar so the cast cannot overflow.
        double percent =
            std::min(static_cast<double>(done) / static_cast<double>(total) * 100.0, 100.0);
        dlg->setProgressPos(static_cast<int>(percent));
    }
    DoEvents();
}

bool DoEvents() {
    if (MainDlg* dlg = MainDlg::current()) dlg->doEvents();
    return false;
}

}  // namespace app
