// The program's resources: dialog templates, strings, the icon and the version.
#include <cstddef>

#include "resource.h"
#include "version.h"
#include "win32.h"

// Stands outside the unnamed namespace below, where the same declarations would name separate,
// internal objects instead of the icon data linked in.
#define ICON_DATA(size)                                        \
    extern const unsigned char kIcon_sonelle_##size##_png[];   \
    extern const std::size_t kIcon_sonelle_##size##_png_size;
ICON_DATA(16)
ICON_DATA(24)
ICON_DATA(32)
ICON_DATA(48)
ICON_DATA(256)

namespace {

// The templates, one namespace each: dialog_IDD_MAIN::kTemplate and so on.
#define DIALOG_BEGIN(id, x, y, cx, cy, caption, style, exStyle, pointSize, typeface)                  \
    namespace dialog_##id {                                                                          \
    const DLGTEMPLATEDATA kHead = {style, exStyle, x, y, cx, cy, caption, pointSize, typeface, nullptr, 0}; \
    const DLGITEMTEMPLATEDATA kItems[] = {
#define DIALOG_CONTROL(text, id, className, style, x, y, cx, cy, exStyle) \
    {className, text, style, exStyle, x, y, cx, cy, id},
// The icon's number travels in the text field as a MAKEINTRESOURCE pointer, so it must not be read
// as a string.
#define DIALOG_ICON(iconId, id, style, x, y, cx, cy) {"STATIC", MAKEINTRESOURCE(iconId), style, 0, x, y, cx, cy, id},
// The number of controls is known only once kItems is closed. kHead therefore holds the dialog's
// own values with no items, and kTemplate repeats them with the array and its count.
#define DIALOG_END(id)                                                                                   \
    }                                                                                                    \
    ;                                                                                                    \
    const DLGTEMPLATEDATA kTemplate = {kHead.style, kHead.exStyle, kHead.x,        kHead.y,              \
                                      kHead.cx,    kHead.cy,      kHead.caption,  kHead.pointSize,      \
                                      kHead.typeface, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])}; \
    }
// Strings expand to nothing in this first pass, which only builds the templates.
#define STRING_ENTRY(id, text)
#include "dialogs.inc"
#undef DIALOG_BEGIN
#undef DIALOG_CONTROL
#undef DIALOG_ICON
#undef DIALOG_END
#undef STRING_ENTRY

// The second pass over the same list yields one id and template address per dialog, so it must
// follow the pass that defines those templates.
#define DIALOG_BEGIN(id, x, y, cx, cy, caption, style, exStyle, pointSize, typeface) {id, &dialog_##id::kTemplate},
#define DIALOG_CONTROL(text, id, className, style, x, y, cx, cy, exStyle)
#define DIALOG_ICON(iconId, id, style, x, y, cx, cy)
#define DIALOG_END(id)
#define STRING_ENTRY(id, text)
const DIALOGRESOURCEDATA kDialogs[] = {
#include "dialogs.inc"
};
#undef DIALOG_BEGIN
#undef STRING_ENTRY

// The third pass keeps only the strings. The control, icon and end macros are still defined as
// empty from the second pass, so just these two change.
#define DIALOG_BEGIN(id, x, y, cx, cy, caption, style, exStyle, pointSize, typeface)
#define STRING_ENTRY(id, text) {id, text},
const STRINGRESOURCEDATA kStrings[] = {
#include "dialogs.inc"
};

#define ICON_IMAGE(size) {size, kIcon_sonelle_##size##_png, kIcon_sonelle_##size##_png_size}
const ICONIMAGEDATA kAppIconImages[] = {ICON_IMAGE(16), ICON_IMAGE(24), ICON_IMAGE(32), ICON_IMAGE(48),
                                        ICON_IMAGE(256)};
// The 5 is written by hand and must match the number of images in kAppIconImages.
const ICONRESOURCEDATA kIcons[] = {{IDI_APP, kAppIconImages, 5}};

const RESOURCETABLEDATA kResources = {kDialogs, static_cast<int>(sizeof kDialogs / sizeof kDialogs[0]), kStrings,
                                      static_cast<int>(sizeof kStrings / sizeof kStrings[0]), kIcons, 1};

// Linked into the program, the table is there before anything runs, as a
// resource section is.
const bool kRegistered = (RegisterModuleResources(&kResources), true);

}  // namespace

// Without extern, a const at namespace scope would be visible in this source file only.
extern const char kSonelleVersion[] = SONELLE_VERSION;
