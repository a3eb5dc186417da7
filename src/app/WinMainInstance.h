#pragma once
// The program's single main window, on the application object's preferences.
namespace tide {

class winMain;

// The main window, created, opened and shown on the first call.
winMain* winMainInstance();
// The main window when one exists, else nullptr; never creates one.
winMain* winMainIfOpen();

}  // namespace tide
