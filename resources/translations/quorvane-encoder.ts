<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Dialog</name>
    <message>
        <source>Quorvane Encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>© 2026 The Quorvane Encoder authors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Quorvane Encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description for encoding of 12345678.213 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Title:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Author:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cop&amp;yright:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow  &quot;saving as&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Co&amp;mpression Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encoding time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>00:00:00</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clip time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encoding process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose files to convert to Quorvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;RESET</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Master file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is busy now.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please wait or press Cancel to quit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileDialog</name>
    <message>
        <source>Master files (*.MAS)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (*.*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Report files (*.RPT)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clip files (*.QV)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Encode...	Ctrl+E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Change Description...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Play clip...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Defaults...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Convert other recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Single-file mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Master &amp;file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Master-file mode...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit master file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Import report file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Manual	F1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Licence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About Quorvane Encoder...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qv::app::CMainFrame</name>
    <message>
        <source>Play after encoding</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quorvane Encoder Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quorvane Encoder Licence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the Master Encoding File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the Report File to include in a Master Encoding File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the Clip to play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound output could play the clip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files encoded: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please stop encoding process to exit application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qv::ui::CDescriptionDlg</name>
    <message>
        <source>Use this description for the &amp;remaining file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use this description for the &amp;remaining %1 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description of %1 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default description for encoding of all files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qv::ui::CEncoderView</name>
    <message>
        <source>- files encoded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>- encoding fails</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single-file mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Master-file mode</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qv::ui::CMasterFileDlg</name>
    <message>
        <source>Error opening master file or low memory !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adding files to encoding list</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qv::ui::CPlayerDlg</name>
    <message>
        <source>&amp;Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no title)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no author)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Author:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound output could play the clip</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>qv::ui::CProgressDlg</name>
    <message>
        <source>file %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>overflow</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
