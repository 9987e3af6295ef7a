#pragma once
// dig +short as the reference answer of the test name server: the data
// lines of one question, from a run of dig that had nothing to remark.
//
// dig prints its remarks among the data, on lines that begin with ";;": a
// time-out on a loaded machine, a communications error, or a datagram it
// took as the answer though it was none (";; Warning: query response not
// set", after which it shows no records: its own question, came back when
// the system gave dig the server's port as its own). Such a run says
// nothing of the server's records, so it is asked again, from another
// port; a question that never gets a clean run fails the test with dig's
// words.

#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

// What a shell command printed (standard error with it) and its exit code
// (-1 when it could not be run or did not exit).
inline std::string command_output_and_code(const std::string& command, int* code)
{
    std::string all;
    *code = -1;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return all;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        all.append(buf, n);
    const int status = ::pclose(p);
    if (status != -1 && WIFEXITED(status))
        *code = WEXITSTATUS(status);
    return all;
}

// The lines dig +short gives for question ("name TYPE" or "-x address")
// asked of the name server on 127.0.0.1:port; none for a name without
// such records.
inline std::vector<std::string> dig_short(int port, const std::string& question)
{
    const std::string command =
        "dig +short +time=2 +tries=1 @127.0.0.1 -p " + std::to_string(port) + " " + question;
    std::string said;
    for (int attempt = 0; attempt < 5; attempt++) {
        int code = -1;
        said = command_output_and_code(command, &code);
        std::vector<std::string> data;
        bool remarked = code != 0;
        for (const std::string& line : text_lines(said)) {
            if (line.rfind(";", 0) == 0 || line.rfind("dig:", 0) == 0)
                remarked = true;
            else if (!line.empty())
                data.push_back(line);
        }
        if (!remarked)
            return data;
    }
    ADD_FAILURE() << "dig never answered " << question << " cleanly; its last words:\n" << said;
    return {};
}

} // namespace test_support
