// Start-up and shut-down of the keyed-file engine, and the one error path of
// the keyed-file layer.
#pragma once

#include <cstdint>
#include <string>

#include "isam/isam.h"

namespace data {

inline constexpr int kSingleUser = 0;
inline constexpr int kMultiUser = 1;
inline constexpr int kDefaultFileHandlerBuffers = 180;

// Starts the engine: buffers from wvxiFHBufs (default 180, or the tool's
// own singleUserBuffers), extra locking from wvxiExtraLocking (default on).
// Failure: INITISAM (2060).
void initializeDatabase(int mode = kSingleUser,
                        long singleUserBuffers = kDefaultFileHandlerBuffers);
// Closes every keyed file and stops the engine, when start-up completed.
// Failure: DB_CLOSE (1300).
void shutdownDatabase();
bool databaseInitialized();
// The engine the program uses (started by initializeDatabase; its use
// before start-up or after shut-down is a fault of the caller).
isam::Engine& engine();

// Raises a keyed-file error for fileName: records the file name, this
// layer's source file and the engine status's codes, adds the status's text
// to info, and calls the error handler (does not return). When the status
// is a read or write of another keyed file (a page of it leaving the shared
// cache), that file is the one named.
[[noreturn]] void raiseKeyedFileError(int code, int16_t location, const std::string& fileName,
                                      const isam::Status& status, const std::string& info = "");

}  // namespace data
