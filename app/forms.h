#pragma once

#include <QStringList>

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm7;
class TForm8;

// The window set: one instance of each window for the whole run, reachable from every window.
extern TForm1* Form1;  // main window
extern TForm2* Form2;  // graph window
extern TForm3* Form3;  // points window, never shown
extern TForm4* Form4;  // import dialog of the general population; holds the row counts
extern TForm7* Form7;  // import dialog of sample 1
extern TForm8* Form8;  // import dialog of sample 2

// Creates the windows in their fixed order. Each global is set before that window's FormCreate
// runs. Form1 is the main window.
void CreateWindowSet();

// One entry per window in the order CreateWindowSet started them: its object name, then the
// globals that were set when its start-up (FormCreate) ran, e.g. "Form2: Form1 Form2".
const QStringList& WindowCreationOrder();

// Deletes the windows and clears the globals (the program ends instead; tests call this).
void DestroyWindowSet();
