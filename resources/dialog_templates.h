// The dialog templates: positions and sizes in dialog units (a quarter of the
// dialog font's average character width across, an eighth of its height down).
#pragma once

#include <span>
#include <string_view>

#include "resources/resource_ids.h"
#include "resources/version.h"

namespace qv::res {

// Compile-time tables describe five dialogs as plain data, with no code that builds or shows them.
// Each dialog is an array of ControlTemplate rows, followed by a DialogTemplate that adds the
// dialog's id, caption and size and refers to the array through a span. An array therefore has to
// be defined before its template. Ids come from resource_ids.h, while positions and texts live
// only here. Kind tells a reader of the tables which sort of control a row stands for.
enum class ControlKind {
    Static,         // a text label
    Icon,           // the application icon
    Edit,           // a one-line edit with horizontal scrolling
    CheckBox,       // an automatic check box
    DropDownList,   // a drop-down list; its height is the height of the open list
    ListBox,        // a sorted list with a vertical scroll bar
    DefaultButton,  // the button Enter presses
    Button,
    Custom,  // a control class of the program's own
};

struct ControlTemplate {
    ControlKind kind;
    int id;
    std::string_view name;  // the widget's object name; empty for fixed labels
    std::string_view text;  // "&" marks the mnemonic of the text after it
    int x, y, width, height;
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    int width, height;
    // The span does not own its rows. It stays valid because it refers to a named constexpr array
    // with static storage; a temporary list would leave it dangling.
    std::span<const ControlTemplate> controls;
};

// Adjacent string literals are joined here, so QV_VERSION has to expand to a string literal; a
// number would not compile.
inline constexpr std::string_view AboutVersionText = "Version " QV_VERSION " for Linux";
// The licence of LICENSE, as the package's copyright file names it.
inline constexpr std::string_view AboutLicenceText = "Free software under the MIT licence";

inline constexpr ControlTemplate AboutControls[] = {
    {ControlKind::Icon, IdStatic, "icon", "", 11, 17, 18, 20},
    {ControlKind::Static, IdStatic, "", "Quorvane Encoder", 40, 10, 157, 8},
    {ControlKind::Static, IdStatic, "", "\u00a9 2026 The Quorvane Encoder authors", 40, 20, 134, 8},
    {ControlKind::Static, IdStatic, "", AboutLicenceText, 40, 30, 134, 8},
    {ControlKind::Static, IdStatic, "", AboutVersionText, 40, 43, 131, 8},
    {ControlKind::DefaultButton, IdOk, "ok", "&OK", 177, 33, 32, 14},
};

inline constexpr DialogTemplate AboutTemplate{DlgAbout, "About Quorvane Encoder", 217, 55,
                                              AboutControls};

inline constexpr ControlTemplate DescriptionControls[] = {
    {ControlKind::Static, IdDescriptionCaption, "captionText",
     "Description for encoding of 12345678.213 file", 5, 7, 174, 8},
    {ControlKind::Static, IdStatic, "", "&Title:", 5, 22, 35, 8},
    {ControlKind::Edit, IdTitle, "title", "", 40, 22, 140, 13},
    {ControlKind::Static, IdStatic, "", "&Author:", 5, 37, 35, 8},
    {ControlKind::Edit, IdAuthor, "author", "", 40, 37, 140, 13},
    {ControlKind::Static, IdStatic, "", "Cop&yright:", 5, 52, 35, 8},
    {ControlKind::Edit, IdCopyright, "copyright", "", 40, 52, 140, 13},
    {ControlKind::CheckBox, IdAllowSaving, "allowSaving", "Allow  \"saving as\"", 40, 69, 78, 13},
    {ControlKind::Static, IdCompressionTypeLabel, "compressionTypeLabel", "Co&mpression Type:", 5,
     85, 65, 8},
    {ControlKind::DropDownList, IdCompressionType, "compressionType", "", 70, 85, 110, 46},
    {ControlKind::DefaultButton, IdOk, "ok", "&OK", 34, 108, 50, 14},
    {ControlKind::Button, IdCancel, "cancel", "&Cancel", 100, 108, 50, 14},
};

inline constexpr DialogTemplate DescriptionTemplate{DlgDescription, "Description", 185, 128,
                                                    DescriptionControls};

// Cancel is a plain Button and no row is a DefaultButton, so the table gives Enter nothing to
// press. Both time fields start as 00:00:00 and have their own ids, unlike the labels beside them.
inline constexpr ControlTemplate ProgressControls[] = {
    {ControlKind::Static, IdFileLine, "fileLine", "", 12, 14, 161, 8},
    {ControlKind::Custom, IdProgressBar, "bar", "", 12, 36, 161, 23},
    {ControlKind::Static, IdStatic, "", "Encoding time:", 12, 67, 51, 8},
    {ControlKind::Static, IdEncodingTime, "encodingTime", "00:00:00", 65, 67, 29, 8},
    {ControlKind::Static, IdStatic, "", "Clip time:", 109, 67, 31, 8},
    {ControlKind::Static, IdClipTime, "clipTime", "00:00:00", 144, 67, 29, 8},
    {ControlKind::Button, IdCancel, "cancel", "Cancel", 67, 83, 50, 14},
};

inline constexpr DialogTemplate ProgressTemplate{DlgProgress, "Encoding process", 185, 103,
                                                 ProgressControls};

inline constexpr ControlTemplate MasterFileControls[] = {
    {ControlKind::Static, IdStatic, "", "Choose files to convert to Quorvane", 7, 6, 150, 8},
    {ControlKind::ListBox, IdMasterList, "list", "", 7, 17, 150, 104},
    {ControlKind::Button, IdAddRecords, "addRecords", "&Add records", 165, 17, 55, 14},
    {ControlKind::Button, IdDeleteRecord, "deleteRecord", "&Delete record", 165, 35, 55, 14},
    {ControlKind::Button, IdReset, "reset", "&RESET", 165, 53, 55, 14},
    {ControlKind::DefaultButton, IdOk, "ok", "&OK", 165, 107, 55, 14},
    {ControlKind::Static, IdEmptyText, "emptyText", "", 7, 124, 150, 8},
    {ControlKind::Static, IdMasterPath, "pathText", "", 7, 136, 213, 8},
};

inline constexpr DialogTemplate MasterFileTemplate{DlgMasterFile, "Master file", 227, 150,
                                                   MasterFileControls};

inline constexpr ControlTemplate BusyControls[] = {
    {ControlKind::Static, IdStatic, "", "File", 10, 10, 16, 8},
    {ControlKind::Static, IdBusyFileName, "fileName", "", 28, 10, 132, 8},
    {ControlKind::Static, IdStatic, "", "is busy now.", 10, 21, 150, 8},
    {ControlKind::Static, IdStatic, "", "Please wait or press Cancel to quit.", 10, 32, 150, 8},
    {ControlKind::Button, IdCancel, "cancel", "&Cancel", 60, 48, 50, 14},
};

inline constexpr DialogTemplate BusyTemplate{DlgBusy, "Warning", 170, 68, BusyControls};

}  // namespace qv::res
