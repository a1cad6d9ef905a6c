// Message boxes and Yes/No confirmations. Lower layers ask through these;
// start-up registers the terminal dialog behind them. Without a registered
// hook a message is printed on standard error and a confirmation takes its
// default answer.
#pragma once

#include <string>

namespace common {

inline constexpr int kMsgOk = 0;            // plain OK box
inline constexpr int kMsgIconError = 0x10;  // OK box with the error icon

using MessageBoxHook = int (*)(const std::string& text, int style, const std::string& caption);
// Returns 1 for Yes, 0 for No.
using ConfirmHook = int (*)(const std::string& text, const std::string& caption, bool defaultNo);
void setMessageBoxHook(MessageBoxHook hook);
void setConfirmHook(ConfirmHook hook);

// caption null = the application title. Returns 1 (OK).
int MsgBox(const std::string& text, int style, const char* caption);
// caption null = the application title; defaultNo non-zero makes No the
// default button. Returns 0 when the answer was No, else 1.
int confirmMsg(const std::string& text, const char* caption, int defaultNo);

}  // namespace common
