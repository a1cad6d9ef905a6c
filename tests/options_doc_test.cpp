// The options each program's --help lists, the options its man page's
// synopsis names and the options its parser takes are the same, for both
// programs. The help is made from the parser's table, so an option missing
// from the man page or an option the man page invents fails here.
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_util.h"

namespace {

using e2e::contains;

struct HelpOption {
    std::string longName;   // "--directory"
    std::string shortName;  // "-C", or empty
    bool takesValue = false;
};

// The options of a help text: its lines "  -C, --directory=DIR  ..." and
// "      --stats  ...".
std::vector<HelpOption> helpOptions(const std::string& help) {
    static const std::regex line(R"(^ +(?:(-[A-Za-z]), )?(--[a-z][a-z-]*)(=?))");
    std::vector<HelpOption> options;
    std::istringstream in(help);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line)) options.push_back({m[2], m[1], m[3] == "="});
    }
    return options;
}

// The man page's source with dashes unescaped and font changes removed.
std::string manText(const std::string& page) {
    std::ifstream in(std::string(MK_SOURCE_DIR) + "/man/" + page);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = std::regex_replace(s.str(), std::regex(R"(\\-)"), "-");
    return std::regex_replace(text, std::regex(R"(\\f[BIRP]|\\c)"), "");
}

// The synopsis' forms, split where the man page breaks the line: each form
// as its words joined by spaces.
std::vector<std::string> synopsisForms(const std::string& man) {
    const size_t start = man.find(".SH SYNOPSIS\n");
    const size_t end = man.find("\n.SH ", start + 1);
    std::vector<std::string> forms(1);
    std::istringstream in(man.substr(start, end - start));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line == ".br") {
            forms.emplace_back();
            continue;
        }
        if (line.rfind('.', 0) == 0) line = line.substr(line.find_first_of(" \n") + 1);
        forms.back() += " " + line;
    }
    return forms;
}

// The options a synopsis form names ("--yes", "-C").
std::set<std::string> optionsIn(const std::string& form) {
    static const std::regex option(R"((?:^|[\s\[|])(--?[A-Za-z][A-Za-z-]*))");
    std::set<std::string> found;
    for (std::sregex_iterator it(form.begin(), form.end(), option), end; it != end; ++it)
        found.insert((*it)[1]);
    return found;
}

bool named(const std::set<std::string>& names, const HelpOption& o) {
    return names.count(o.longName) != 0 || (!o.shortName.empty() && names.count(o.shortName));
}

class OptionsDocTest : public e2e::FirmTest {
  protected:
    // The option with a value where it takes one, then an option no parser
    // knows, so that nothing runs: the parser must not refuse the first.
    void expectAccepted(const std::string& program, const std::string& before,
                        const HelpOption& o) {
        const std::string value = o.longName == "--jobs"      ? "2"
                                  : o.longName == "--clients" ? "A..B"
                                                              : "1";
        for (const std::string& form : {o.longName, o.shortName}) {
            if (form.empty()) continue;
            std::string args = before;
            args += form;
            if (o.takesValue) args += " " + value;
            args += " --bogus";
            SCOPED_TRACE(args);
            const int status = runProgram(program, args);
            // Refused for --bogus only, or answered (--help, --version).
            EXPECT_TRUE((status == 2 && contains(err, "unrecognized option '--bogus'")) ||
                        (status == 0 && !out.empty()))
                << err;
        }
    }
};

TEST_F(OptionsDocTest, MkldgdetHelpManPageAndParserAgree) {
    runProgram(e2e::kBin, "--help");
    const std::vector<HelpOption> options = helpOptions(out);
    ASSERT_GE(options.size(), 10u) << out;
    const std::string man = manText("mkldgdet.1");
    std::set<std::string> synopsis;
    for (const std::string& form : synopsisForms(man)) synopsis.merge(optionsIn(form));
    for (const HelpOption& o : options) {
        EXPECT_TRUE(named(synopsis, o)) << o.longName << " is not in the man page's synopsis";
        EXPECT_TRUE(contains(man, ".B " + o.longName) || contains(man, ".BI " + o.longName) ||
                    contains(man, ", " + o.longName))
            << o.longName << " is not described in the man page";
        expectAccepted(e2e::kBin, "", o);
        synopsis.erase(o.longName);
        synopsis.erase(o.shortName);
    }
    EXPECT_TRUE(synopsis.empty()) << "the synopsis names options --help does not: "
                                  << ::testing::PrintToString(synopsis);
}

TEST_F(OptionsDocTest, M7dataHelpManPageAndParserAgree) {
    runProgram(e2e::kM7Data, "--help");
    const std::vector<HelpOption> global = helpOptions(out);
    ASSERT_EQ(global.size(), 2u) << out;
    std::vector<std::string> commands;
    static const std::regex row(R"(^  m7data ([a-z]+) )");
    std::istringstream overview(out);
    for (std::string line; std::getline(overview, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) commands.push_back(m[1]);
    }
    ASSERT_GE(commands.size(), 6u) << out;

    // The synopsis' forms by the command they start with ("" for none).
    const std::string man = manText("m7data.1");
    std::map<std::string, std::set<std::string>> synopsis;
    static const std::regex command(R"(^ m7data ([a-z]+))");
    for (const std::string& form : synopsisForms(man)) {
        std::smatch m;
        const std::string name = std::regex_search(form, m, command) ? m[1].str() : "";
        synopsis[name].merge(optionsIn(form));
    }
    for (const HelpOption& o : global) {
        EXPECT_TRUE(named(synopsis[""], o)) << o.longName << " is not in the man page's synopsis";
        expectAccepted(e2e::kM7Data, "", o);
        synopsis[""].erase(o.longName);
        synopsis[""].erase(o.shortName);
    }
    EXPECT_TRUE(synopsis[""].empty()) << ::testing::PrintToString(synopsis[""]);

    for (const std::string& c : commands) {
        SCOPED_TRACE(c);
        ASSERT_EQ(runProgram(e2e::kM7Data, "help " + c), 0);
        std::set<std::string>& names = synopsis[c];
        EXPECT_TRUE(contains(man, "\n.B m7data " + c + "\n")) << "no synopsis line";
        for (const HelpOption& o : helpOptions(out)) {
            // --help goes with every command; the synopsis shows it once.
            if (o.longName != "--help") {
                EXPECT_TRUE(named(names, o)) << o.longName << " is not in the synopsis of " << c;
                EXPECT_TRUE(contains(man, ".BI " + o.longName) || contains(man, ".B " + o.longName))
                    << o.longName << " is not described in the man page";
            }
            expectAccepted(e2e::kM7Data, c + " ", o);
            names.erase(o.longName);
            names.erase(o.shortName);
        }
        EXPECT_TRUE(names.empty())
            << "the synopsis of " << c << " names options " << ::testing::PrintToString(names);
    }
}

}  // namespace
