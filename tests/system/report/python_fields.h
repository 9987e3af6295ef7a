#pragma once
// python3 as the reference reader of what the reports send: a script reads
// the bytes and prints "name value" lines of hexadecimal text, which come
// back as fields in order (any other line, such as a parse failure's text,
// as a field named "error").

#include "tests/support/command_output.h"
#include "tests/support/test_world.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace report_test {

struct Field {
    std::string name;
    std::string value;
};

inline std::string unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// Runs script (the bytes' file is sys.argv[1], argument sys.argv[2]) over
// data. Neither the script nor the argument may hold a single quote.
inline std::vector<Field> python_fields(const std::string& script, const std::string& data,
                                        const std::string& argument = "")
{
    std::string path;
    const int fd = test_world::temp_file("kx-report-python", path);
    if (fd >= 0)
        ::close(fd);
    test_world::write_file(path, data);
    const std::vector<std::string> lines =
        test_support::command_lines("/usr/bin/python3 -c '" + script + "' '" + path + "' '" + argument + "' 2>&1");
    std::remove(path.c_str());
    std::vector<Field> fields;
    for (const std::string& line : lines) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos || line.find_first_not_of("0123456789abcdef ") != std::string::npos)
            fields.push_back({"error", line});
        else
            fields.push_back({unhex(line.substr(0, blank)), unhex(line.substr(blank + 1))});
    }
    return fields;
}

// python3's reading of a multipart/form-data body: its fields in order.
inline std::vector<Field> python_form(const std::string& content_type, const std::string& body)
{
    return python_fields("import sys, email.parser, email.policy\n"
                         "body = open(sys.argv[1], \"rb\").read()\n"
                         "head = b\"Content-Type: \" + sys.argv[2].encode() + b\"\\r\\n\\r\\n\"\n"
                         "m = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)\n"
                         "assert m.is_multipart() and not m.defects, m.defects\n"
                         "for p in m.iter_parts():\n"
                         "    n = p.get_param(\"name\", header=\"content-disposition\")\n"
                         "    print(n.encode().hex(), p.get_payload(decode=True).hex())\n",
                         body, content_type);
}

} // namespace report_test
