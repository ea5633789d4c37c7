// The editor's program on the host: its arguments in DOS form, the editor's
// status out through the platform's end of the process.
#include "platform/platform.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    DosArguments dos = dos_arguments(argc, argv);
    end_process(miv_main(dos.argc, dos.argv));
}
