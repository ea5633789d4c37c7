// Runs the editor inside the test process with the headless front end.
#pragma once

#include <string>
#include <vector>

struct InProcessResult {
    int status;  // the exit status, or KEYS_RAN_OUT when the script ended first
};

// Runs miv_main with the editor's arguments in directory dir, whose font/ and
// dic/ hold the resources (install_copy or write_fixture_*), with keys from a
// key script. Every subsystem is reset first; the state after the run stays
// for the test to look at (text_buffer, the screen, the files).
InProcessResult run_in_process(const std::string& dir, const std::string& keys,
                               const std::vector<std::string>& editor_args);

struct ScriptItem;
// The same with the keys already parsed, and a check to run before each key.
InProcessResult run_in_process(const std::string& dir, const std::vector<ScriptItem>& items,
                               const std::vector<std::string>& editor_args,
                               void (*key_hook)(bool console) = nullptr);
