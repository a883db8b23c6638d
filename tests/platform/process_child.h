#pragma once
// What the process tests' child program (process_child.cpp) does each system's way: raw
// bytes to its outputs, its input read to the end, and a descendant that holds its outputs.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tf::test::child {

// The program's arguments after its name, as UTF-8 text.
std::vector<std::string> arguments(int argc, char** argv);
// Writes `bytes` as they are to standard output (stream 1) or standard error (stream 2).
void write_bytes(int stream, std::string_view bytes);
// Reads standard input to its end; the number of bytes read.
std::size_t read_input();
// Starts a process that holds this one's standard output and error open (and stays with it
// for a stop of its process group or job) and sleeps `seconds`; its process id, or -1.
int start_descendant(int seconds);

}  // namespace tf::test::child
