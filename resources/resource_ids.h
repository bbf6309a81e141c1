// The numbers of the window program's commands, dialog templates and controls.
#pragma once

namespace qv::res {

// Commands, as the menu, the accelerators and the handlers know them.
enum Command : int {
    CmdEncode = 32771,
    CmdSingleFileMode = 32776,
    CmdMasterFileMode = 32777,
    CmdEditMasterFile = 32779,
    CmdDefaults = 32780,
    CmdChangeDescription = 32782,
    CmdImportReport = 32783,
    CmdPlayClip = 32784,
    CmdConvertRecordings = 32785,
    CmdManual = 32786,
    CmdLicence = 32787,
    CmdFileNew = 57600,
    CmdFileOpen = 57601,
    CmdFileSave = 57603,
    CmdEditCopy = 57634,
    CmdEditCut = 57635,
    CmdEditPaste = 57637,
    CmdEditUndo = 57643,
    CmdAbout = 57664,
    CmdExit = 57665,
    CmdNextPane = 57680,
    CmdPrevPane = 57681,
};

// Strings.
inline constexpr int StrAppTitle = 57344;

// Dialog templates.
inline constexpr int DlgAbout = 100;
inline constexpr int DlgDescription = 102;
inline constexpr int DlgMasterFile = 106;
inline constexpr int DlgProgress = 108;
inline constexpr int DlgBusy = 109;

// Control ids of the dialogs. IDOK and IDCANCEL are the buttons' ids.
enum Control : int {
    IdStatic = -1,
    IdOk = 1,
    IdCancel = 2,
    IdTitle = 1000,
    IdAuthor = 1001,
    IdCopyright = 1002,
    IdMasterList = 1006,
    IdAddRecords = 1007,
    IdDeleteRecord = 1008,
    IdEmptyText = 1009,
    IdDescriptionCaption = 1011,
    IdFileLine = 1012,
    IdProgressBar = 1016,
    IdBusyFileName = 1017,
    IdReset = 1022,
    IdEncodingTime = 1023,
    IdClipTime = 1024,
    IdAllowSaving = 1025,
    IdRunProgress = 1026,
    IdCompressionType = 1028,
    IdCompressionTypeLabel = 1030,
    IdMasterPath = 1031,
};

}  // namespace qv::res
