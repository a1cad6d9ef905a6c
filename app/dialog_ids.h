// Resource ids of the Windows dialogs, shared by the resource script and the
// Win32 backend. The numbers are the templates' own.
#pragma once

#define IDI_MKLDGDET 10

// Main dialog (template 100).
#define IDD_MAIN 100
#define IDC_START 1001
#define IDC_STATUS 1002
#define IDC_PROGRESS 1003
#define IDC_CLIENT_LABEL 1006
#define IDC_CLIENT 1008

// Fatal-error dialog (template 311).
#define IDD_FATAL 311
#define IDC_ERROR_NUMBER 1003
#define IDC_MESSAGE 1010
#define IDC_TRACEBACK 1014
#define IDC_FILENAME 1021
#define IDC_FUNCTION 1027
