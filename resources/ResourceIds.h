// The ids of the DLL's resources that the code loads and the controls it reads and writes, shared
// by the resource script and the configuration dialog. Plain defines, as the resource compiler
// reads no C++.
#pragma once

#define IDD_CONFIG 101
#define IDC_NOW_PLAYING_PATH 1001
#define IDC_NOW_PLAYING_BROWSE 1002
#define IDC_XML_EXPORT_PATH 1003
#define IDC_XML_EXPORT_BROWSE 1004
#define IDC_HTML_EXPORT_PATH 1005
#define IDC_HTML_EXPORT_BROWSE 1006
