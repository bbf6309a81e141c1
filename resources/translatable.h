// Marks a text of the tables (menu, dialog templates) for translation: lupdate
// collects it under its context, and the window program translates it where it
// shows it. The tables stay free of Qt; Qt's own definition is the same.
#pragma once

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif
