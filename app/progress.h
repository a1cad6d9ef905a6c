// The rebuild's window onto the main dialog: progress reports and the pump
// that keeps the dialog alive during the run.
#pragma once

#include <string>

namespace app {

// Progress report of the rebuild driver. When done, total and created are
// all above 0, shows clientText (the client id's display text) as the
// current client and sets the bar to the integer part of done / total x 100;
// otherwise (the driver's plain yield) only pumps events. Either way the
// dialog then handles pending input.
void updCurrPos(long done, long total, long created, const std::string& clientText);

// Handles pending terminal input without waiting and redraws the dialog.
// Returns false: there is no quit request to report.
bool DoEvents();

}  // namespace app
