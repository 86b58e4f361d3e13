// Part of win32.h: the module's resources as data, what a linked resource
// script provides on the real platform.
#pragma once

#ifndef SONELLE_WIN32_H
#error "include win32.h, not its parts"
#endif

#include <cstddef>

#include "windef.h"

// Dialog templates are data here rather than a binary blob: one item per control,
// positions and sizes in dialog units of the template's font.
struct DLGITEMTEMPLATEDATA {
    LPCSTR className;  // "BUTTON", "STATIC", "msctls_progress32", ...
    LPCSTR text;       // a text, or MAKEINTRESOURCE(id) for an icon
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    int id;
};

struct DLGTEMPLATEDATA {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    LPCSTR caption;
    WORD pointSize;
    LPCSTR typeface;
    const DLGITEMTEMPLATEDATA* items;
    int itemCount;
};

// An icon resource: PNG images of one picture at several sizes.
struct ICONIMAGEDATA {
    int size;
    const unsigned char* png;
    std::size_t pngBytes;
};

struct ICONRESOURCEDATA {
    int id;
    const ICONIMAGEDATA* images;
    int imageCount;
};

struct DIALOGRESOURCEDATA {
    int id;
    const DLGTEMPLATEDATA* tmpl;
};

struct STRINGRESOURCEDATA {
    int id;
    LPCSTR text;
};

// What a module's resource section holds: the program registers one table.
struct RESOURCETABLEDATA {
    const DIALOGRESOURCEDATA* dialogs;
    int dialogCount;
    const STRINGRESOURCEDATA* strings;
    int stringCount;
    const ICONRESOURCEDATA* icons;
    int iconCount;
};

// The module's resources: what a linked resource script provides on the real platform.
void RegisterModuleResources(const RESOURCETABLEDATA* table);
