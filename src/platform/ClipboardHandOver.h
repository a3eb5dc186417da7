#pragma once
// The clipboard's copy of a program that ends without its normal shut-down.
// On X11 the clipboard's text stays with the program that put it there; a
// clipboard manager keeps a copy only when the program hands it over before
// it ends, which Qt does when the application object goes. A program that
// ends otherwise calls handOver() first.
namespace tide::clipboard {

// When this program owns the clipboard and a clipboard manager runs, asks the
// manager to keep a copy (the SAVE_TARGETS request of the freedesktop.org
// clipboard manager convention) and lets the event loop answer the manager's
// requests until it confirms or `waitMilliseconds` have passed. True when the
// manager confirmed; false at once elsewhere than on X11, without a manager
// or when the clipboard holds nothing of this program's.
bool handOver(int waitMilliseconds = 5000);

}  // namespace tide::clipboard
