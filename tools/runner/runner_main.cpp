// miv-<build>-script: runs the editor headless with keys from a script.
//
//   miv-m16-script [--keys FILE] [--type "SCRIPT"] [--snapshot PREFIX]
//                  [--no-screen] [--] [ARGUMENT...]
//
// The arguments after the options are the editor's own command line. Marks
// "@NAME" in the script write PREFIX-NAME.{png,pbm,vram,txt}; when the keys
// run out, PREFIX-end is written and the runner ends with status 3.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    std::string script;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        } else if (a == "--keys" && i + 1 < argc) {
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "miv-script: cannot read %s\n", argv[i]);
                return 2;
            }
            std::stringstream s;
            s << in.rdbuf();
            script += s.str() + "\n";
        } else if (a == "--type" && i + 1 < argc) {
            script += std::string(argv[++i]) + "\n";
        } else if (a == "--snapshot" && i + 1 < argc) {
            headless_set_snapshot_prefix(argv[++i]);
        } else if (a == "--no-screen") {
            headless_set_screen_available(false);
        } else {
            break;
        }
    }
    std::vector<ScriptItem> items;
    std::string error;
    if (!parse_key_script(script, items, error)) {
        std::fprintf(stderr, "miv-script: %s\n", error.c_str());
        return 2;
    }
    headless_set_script(items);
    // The editor sees the runner as the program and the rest as its arguments.
    std::vector<char*> args{argv[0]};
    for (; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    DosArguments dos = dos_arguments(static_cast<int>(args.size()) - 1, args.data());
    end_process(miv_main(dos.argc, dos.argv));
}
