#pragma once
// Archives made by the tools people make them with, for the archive job tests: python's
// zipfile for zip archives with any member names, 7zz and bsdtar for 7z archives.
// Linux only: the tools run on the host while the test runs (support/process.h).
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"

namespace tf::test {

// Runs `argv` in the folder `cwd`; false (with a test failure) when it does not succeed.
inline bool run_in(const std::filesystem::path& cwd, std::vector<std::string> argv) {
    std::vector<std::string> full{"/usr/bin/python3", "-c",
                                  "import subprocess,sys\n"
                                  "sys.exit(subprocess.run(sys.argv[2:], cwd=sys.argv[1]).returncode)",
                                  cwd.string()};
    full.insert(full.end(), argv.begin(), argv.end());
    static int runs = 0;
    const std::string log = (std::filesystem::temp_directory_path() /
                             ("tf-run-in-" + std::to_string(::getpid()) + "-" + std::to_string(runs++)))
                                .string();
    Child child(ChildOptions{full, {}, log, log});
    const auto status = child.wait_for(std::chrono::minutes(2));
    std::string text = read_file(log);
    std::filesystem::remove(log);
    if (status != 0) ADD_FAILURE() << "command failed: " << argv.front() << "\n" << text;
    return status == 0;
}

// A zip archive of the members (name, content) in that order, Deflate unless `stored`.
// A name ending in '/' is a folder entry.
inline void make_zip(const std::filesystem::path& archive,
                     const std::vector<std::pair<std::string, std::string>>& members, bool stored = false) {
    std::vector<std::string> argv{"/usr/bin/python3", "-c",
                                  "import sys,zipfile\n"
                                  "m = zipfile.ZIP_STORED if sys.argv[2] == '1' else zipfile.ZIP_DEFLATED\n"
                                  "with zipfile.ZipFile(sys.argv[1], 'w', m) as z:\n"
                                  "    a = sys.argv[3:]\n"
                                  "    for i in range(0, len(a), 2):\n"
                                  "        info = zipfile.ZipInfo(a[i], (2024, 5, 6, 13, 45, 58))\n"
                                  "        info.compress_type = m\n"
                                  "        z.writestr(info, a[i + 1].encode())\n",
                                  archive.string(), stored ? "1" : "0"};
    for (const auto& [name, content] : members) {
        argv.push_back(name);
        argv.push_back(content);
    }
    run_in(archive.parent_path(), argv);
}

// A 7z archive `out` of the files below `tree` made by 7zz; `solid` puts them in one block,
// `extra` holds more of 7zz's options.
inline std::filesystem::path make_7z(const std::filesystem::path& out, const std::filesystem::path& tree,
                                     bool solid = true, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{"7zz", "a", "-bd", "-bso0", "-bsp0", solid ? "-ms=on" : "-ms=off"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(out.string());
    argv.push_back(".");
    run_in(tree, argv);
    return out;
}

}  // namespace tf::test
