// Resource identifiers.
#pragma once

// Numbers that tie the resource tables to the window code. IDM_ABOUT keeps its low four bits zero,
// since OnSysCommand masks them off.
#define IDM_ABOUT 16
#define IDD_ABOUT 100
#define IDS_ABOUT_MENU 101
#define IDD_MAIN 102
#define IDI_APP 128
#define IDC_CONVERT_PROGRESS 1000
