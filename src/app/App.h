#pragma once

namespace tide {
// Program entry: builds the application object and runs the event loop.
int runApplication(int argc, char** argv);
}
