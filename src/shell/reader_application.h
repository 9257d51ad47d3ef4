#pragma once
// The process entry of the reader: application set-up, the data directory, the window and its
// message loop.

namespace veltrane {

// Must run before the QApplication exists: the browser view shares OpenGL contexts.
void PrepareApplicationAttributes();
// Names the application (the per-user data directory follows the name) and loads the fonts.
void ConfigureApplication();
// Runs the reader until its window is closed. Returns 0; 2 for a bad command line or a data
// directory that cannot be made.
[[nodiscard]] int StartProgram(int argc, char** argv);

} // namespace veltrane
