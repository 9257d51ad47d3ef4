// veltrane-reader: the reader's executable.
#include "shell/reader_application.h"

int main(int argc, char** argv) {
    return veltrane::StartProgram(argc, argv);
}
