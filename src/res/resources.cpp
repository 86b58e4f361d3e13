// The program's resources: dialog templates, strings, the icon and the version.
#include <cstddef>

#include "resource.h"
#include "version.h"
#include "win32.h"

#define ICON_DATA(size)                                        \
    extern const unsigned char kIcon_sonelle_##size##_png[];   \
    extern const std::size_t kIcon_sonelle_##size##_png_size;
ICON_DATA(16)
ICON_DATA(24)
ICON_DATA(32)
ICON_DATA(48)
ICON_DATA(256)

namespace {

const DLGITEMTEMPLATEDATA kMainItems[] = {
    {"BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 7, 88, 50, 14, IDCANCEL},
    {"BUTTON", "Select Video to Extract Audio", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 56, 17,
     113, 14, IDOK},
    {"msctls_progress32", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 7, 46, 217, 16, IDC_CONVERT_PROGRESS},
};

const DLGTEMPLATEDATA kMain = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME | DS_SETFONT | DS_FIXEDSYS,  // 0x90C40048
    WS_EX_APPWINDOW, 0, 0, 231, 109, "Sonelle", 8, "MS Shell Dlg", kMainItems, 3};

const DLGITEMTEMPLATEDATA kAboutItems[] = {
    {"STATIC", MAKEINTRESOURCE(IDI_APP), WS_CHILD | WS_VISIBLE | SS_ICON, 0, 14, 14, 21, 20, IDC_STATIC},
    {"STATIC", "Sonelle, Version 1.0", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, 42, 14, 114, 8,
     IDC_STATIC},
    {"STATIC", "Copyright (C) 2026", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0, 42, 26, 114, 8,
     IDC_STATIC},
    {"BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 113, 41, 50, 14, IDOK},
};

const DLGTEMPLATEDATA kAbout = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,  // 0x80C800C8
    0, 0, 0, 170, 62, "About Sonelle", 8, "MS Shell Dlg", kAboutItems, 4};

const DIALOGRESOURCEDATA kDialogs[] = {{IDD_ABOUT, &kAbout}, {IDD_MAIN, &kMain}};

const STRINGRESOURCEDATA kStrings[] = {{IDS_ABOUT_MENU, "&About Sonelle..."}};

#define ICON_IMAGE(size) {size, kIcon_sonelle_##size##_png, kIcon_sonelle_##size##_png_size}
const ICONIMAGEDATA kAppIconImages[] = {ICON_IMAGE(16), ICON_IMAGE(24), ICON_IMAGE(32), ICON_IMAGE(48),
                                        ICON_IMAGE(256)};
const ICONRESOURCEDATA kIcons[] = {{IDI_APP, kAppIconImages, 5}};

const RESOURCETABLEDATA kResources = {kDialogs, 2, kStrings, 1, kIcons, 1};

// Linked into the program, the table is there before anything runs, as a
// resource section is.
const bool kRegistered = (RegisterModuleResources(&kResources), true);

}  // namespace

extern const char kSonelleVersion[] = SONELLE_VERSION;
