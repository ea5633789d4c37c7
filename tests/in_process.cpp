/*
 * Turns an editor run into a function call: a key script is parsed into items, process-wide state
 * is reset and primed, and the status comes back whether miv_main returns or throws HeadlessExit.
 */
#include "in_process.h"

#include <unistd.h>

#include <stdexcept>

#include "display/display.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "text/text.h"

InProcessResult run_in_process(const std::string& dir, const std::string& keys,
                               const std::vector<std::string>& editor_args) {
    std::vector<ScriptItem> items;
    std::string error;
    if (!parse_key_script(keys, items, error)) throw std::runtime_error("bad key script: " + error);
    return run_in_process(dir, items, editor_args);
}

InProcessResult run_in_process(const std::string& dir, const std::vector<ScriptItem>& items,
                               const std::vector<std::string>& editor_args, void (*key_hook)(bool console)) {
    // The directory change outlasts the call, so a relative dir in a later call resolves against
    // this one.
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
    headless_reset();
    reset_editor();
    override_program_directory(dir);
    headless_set_script(items);
    headless_set_key_hook(key_hook);
    headless_catch_exit(true);

    std::vector<std::string> args{"A:\\miv"};
    for (const auto& a : editor_args) {
        std::string dos = a;
        // An argument sub/memo.txt reaches the editor as sub\memo.txt.
        for (char& c : dos)
            if (c == '/') c = '\\';
        args.push_back(dos);
    }
    std::vector<char*> argv;
    // Pointers are taken only once args is complete, since a later push_back could reallocate and
    // leave them dangling.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    InProcessResult result{0};
    try {
        result.status = miv_main(static_cast<int>(args.size()), argv.data());
    } catch (const HeadlessExit& exit) {
        result.status = exit.status;
    }
    headless_catch_exit(false);
    close_all_files();
    return result;
}
