// The files this process has open through openFile, so that a process about
// to end on a fatal error can close them all (closeAllFiles in file.h). Used
// by the file services of each system only.
#pragma once

#include "platform/file.h"

namespace platform::detail {

void noteOpened(Handle h);
void noteClosed(Handle h);
// Leaves h out of closeAllFiles: a directory lock lets go of its file itself
// when the process ends, and removes it then.
void keepOpenAtExit(Handle h);
// Records that path is a planted name (lastError() kErrPlantedName,
// lastPlantedName() path) and returns false.
bool refusePlanted(const std::string& path);

}  // namespace platform::detail
