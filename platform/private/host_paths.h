// How DOS paths name host files.
#pragma once

#include <sys/types.h>

#include <string>

// The drive letter that stands for the directory of the running program.
constexpr char PROGRAM_DRIVE = 'A';

// The host path a DOS path names (see platform.h for the drive rules).
// A path on C: that is missing in the user's data directory is first copied
// there from the installed data directory, so that it can be written.
std::string host_path(const char* dos_path);

// Makes the user's copy of the dictionary in user_dir (jisyo.dic and
// jisyo.idx, which learning writes) from the one in source_dir where it is
// missing, and again where source_dir holds another dictionary than the one
// it was made from: then the order learning gave its lines is kept for every
// reading the new one still has, and the old copy stays as jisyo.dic.old.
// False when the copy cannot be written.
bool refresh_user_dictionary(const std::string& source_dir, const std::string& user_dir);
// The new dictionary fresh with the learned order of learned, a copy of made.
std::string with_learned_order(const std::string& fresh, const std::string& learned, const std::string& made);

// The directory that holds the running executable, without a final "/".
const std::string& program_directory();

// The first bytes of a file name, at most room of them, cut at a whole UTF-8
// character: for a name that must take a suffix and still fit.
std::string name_cut_to(const std::string& name, size_t room);

// Makes every directory on the way to path (not path itself).
void make_parent_directories(const std::string& path);

// The user's data directory ($XDG_DATA_HOME/miv or ~/.local/share/miv), or
// an empty string when neither variable names one.
std::string user_data_directory();

// Whether the file with this device and inode is one the editor opened
// through file_open (its font, index or dictionary) and still stands where
// it was opened.
bool is_editor_file(dev_t device, ino_t inode);
