// The host's files as a test reads and writes them, by host path
// ("/tmp/..."), beside whatever the code under test does (through Wine, for
// a Win32 test).
#pragma once

#include <map>
#include <string>

// The whole content; empty when the file cannot be read.
std::string ReadHostFile(const std::string& path);
bool WriteHostFile(const std::string& path, const std::string& content);
// A file, or a folder with everything below it.
void RemoveHostTree(const std::string& path);
// Every file below a folder, "a/b.txt" -> content.
std::map<std::string, std::string> CollectHostFiles(const std::string& folder);
