/*
 * Writes one folder per test run under the directory named by AUD_WEB_CASES, holding the input,
 * the outputs that exist and a case.json that names them and gives both exit statuses. Without
 * that variable nothing is written.
 */
#include "support/web_cases.hpp"

#include <cstdlib>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

namespace testing_support {

namespace {

// Bytes from 0x80 up pass unchanged, so UTF-8 text stays UTF-8. The cast to unsigned char keeps
// them out of the control character branch where char is signed.
std::string jsonString(const std::string& text) {
    std::string quoted(1, '"');
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr char HEX[] = "0123456789abcdef";
            quoted.append("\\u00");
            quoted += HEX[(c >> 4) & 0xF];
            quoted += HEX[c & 0xF];
        } else {
            quoted += c;
        }
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace

void keepWebCase(const std::string& inputName, const Bytes& input, const std::string& leftName,
                 const std::optional<Bytes>& left, int status, int audkitStatus,
                 const std::string& audkitErr, const std::optional<Bytes>& audkitLeft) {
    const char* root = std::getenv("AUD_WEB_CASES");
    if (root == nullptr || *root == '\0') return;
    // Null outside a running test, so this must be called from within one.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
        if (c == '/') c = '.';
    // A test that runs several inputs keeps each under a number of its own.
    static std::map<std::string, int> seen;
    // Counted under the plain name before the number is added: the first input keeps Suite.Row,
    // the next ones get Suite.Row.1 and Suite.Row.2.
    if (const int n = seen[name]++; n > 0) name.append(1, '.').append(std::to_string(n));
    const std::filesystem::path folder = std::filesystem::path(root) / name;
    std::filesystem::create_directories(folder);
    writeFile(folder / inputName, input);
    if (left) writeFile(folder / leftName, *left);
    if (audkitLeft) writeFile(folder / ("audkit-" + leftName), *audkitLeft);
    std::ofstream(folder / "case.json")
        << "{\"input\":" << jsonString(inputName)
        << ",\"left\":" << (left ? jsonString(leftName) : std::string("null"))
        << ",\"audkit_left\":"
        << (audkitLeft ? jsonString("audkit-" + leftName) : std::string("null"))
        << ",\"status\":" << status << ",\"audkit_status\":" << audkitStatus
        << ",\"audkit_err\":" << jsonString(audkitErr) << "}\n";
}

}  // namespace testing_support
