// scripts/debian-sources.sh over apt source files of both forms, its entries read back by apt
// itself: the index files an update of them would fetch (apt-get --print-uris update, which
// fetches nothing).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "common/TempDir.h"

namespace {

// Runs the script on sample apt source files and checks the entries it prints. Derived() calls the
// script for bookworm, and SourcesIndices() hands its output to apt-get in a scratch folder and
// collects the index addresses apt names, so the first test compares what apt understands. The
// second test compares the text itself, as an inline key has to come through unchanged. The
// commands go through Shell(), which returns what the command wrote to standard output and leaves
// its status in the second argument.
std::string Shell(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        // -1 differs from the 0 of a successful command, so a pipe that never opened also fails
        // the callers' checks.
        status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    // The output is read to its end before pclose() waits; a command that writes more than the
    // pipe holds would otherwise block.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // This is the wait status and not the exit code: on Linux an exit code of 1 arrives as 256.
    // Compare it with 0 only.
    status = pclose(pipe);
    return out;
}

// The entries the script derives for bookworm from one file.
std::string Derived(const std::string& file, int& status)
{
    return Shell("bash '" ORV_SOURCE_DIR "/scripts/debian-sources.sh' bookworm '" + file + "'", status);
}

// The Sources indices (and only those) that apt's update of the entries would fetch, as
// "URI/dists/SUITE/COMPONENT".
std::set<std::string> SourcesIndices(const orvtest::TempDir& dir, const std::string& entries)
{
    // apt gets its own parts and lists folders, so the machine's entries and downloaded indices
    // stay out of the result.
    mkdir(dir.File("parts").c_str(), 0700);
    mkdir(dir.File("lists").c_str(), 0700);
    // The ending matters: apt reads a .sources file as deb822 stanzas and a .list file as one-line
    // entries.
    dir.Write("parts/derived.sources", entries);
    int status = 0;
    // With an empty main list, derived.sources is the one file that supplies entries. 2>&1 puts
    // apt's warnings into the same text, where the loop below turns them into failures.
    const std::string out = Shell("apt-get -o Dir::Etc::SourceList=" + dir.Write("empty.list", "") +
                                      " -o Dir::Etc::SourceParts=" + dir.File("parts") +
                                      " -o Dir::State::Lists=" + dir.File("lists") +
                                      " --print-uris update 2>&1",
                                  status);
    EXPECT_EQ(0, status) << out;
    std::set<std::string> indices;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t end = line.find("/source/Sources");
        if (line.size() > 1 && line[0] == '\'' && end != std::string::npos)
            indices.insert(line.substr(1, end - 1));
        else if (line.find("InRelease") == std::string::npos)
            ADD_FAILURE() << "apt: " << line;
    }
    return indices;
}

TEST(DebianSources, EntriesOfTheReleaseComeFromTheMachinesSourcesOfBothForms)
{
    int status = 0;
    // The comma runs the command first, then tests the status it stored.
    if (Shell("command -v apt-get >/dev/null", status), status != 0)
        GTEST_SKIP() << "apt-get is not installed";
    struct TCase {
        const char* name;  // the file's name tells apt its form
        const char* text;
        // Addresses as SourcesIndices() returns them; an empty set means that no entry of the file
        // may lead to a source index.
        std::set<std::string> indices;
    };
    const std::string key = "/usr/share/keyrings/debian-archive-keyring.gpg";
    // Each address appears with main and non-free, whatever components the file names. The first
    // file has four suites, so 4 * 2 = 8 addresses; bookworm is named by a deb and a deb-src line
    // but counts once. In the third, two URIs by two suites by two components give 8, and the
    // stanza with lower-case field names adds 2 for bookworm, while its trixie suite and the
    // disabled stanza add none.
    const TCase cases[] = {
        {"mirror.list",
         "# a mirror, its -updates, and the security archive under its older suite name\n"
         "deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
         "http://mirror.example/debian bookworm main contrib # a comment\n"
         "  deb-src [ signed-by=/other.gpg ] http://mirror.example/debian bookworm main\n"
         "deb http://mirror.example/debian bookworm-updates main\n"
         "deb http://security.example/debian-security bookworm/updates main\n"
         "deb http://security.example/debian-security bookworm-security main\n",
         {"http://mirror.example/debian/dists/bookworm/main",
          "http://mirror.example/debian/dists/bookworm/non-free",
          "http://mirror.example/debian/dists/bookworm-updates/main",
          "http://mirror.example/debian/dists/bookworm-updates/non-free",
          "http://security.example/debian-security/dists/bookworm/updates/main",
          "http://security.example/debian-security/dists/bookworm/updates/non-free",
          "http://security.example/debian-security/dists/bookworm-security/main",
          "http://security.example/debian-security/dists/bookworm-security/non-free"}},
        {"others.list",
         "deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main\n"
         "deb http://mirror.example/debian trixie main\n"
         "deb cdrom:[Debian GNU/Linux 12]/ bookworm main\n"
         "#deb http://commented.example/debian bookworm main\n",
         {}},
        {"debian.sources",
         "Types: deb\n"
         "# a comment inside the stanza\n"
         "URIs: http://a.example/debian\n"
         " http://b.example/debian\n"
         "Suites: bookworm bookworm-updates\n"
         "Components: main\n"
         "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"
         "\n"
         "Types: deb\n"
         "URIs: http://disabled.example/debian\n"
         "Suites: bookworm\n"
         "Components: main\n"
         "Enabled: no\n"
         "\n"
         "types: deb-src\n"
         "uris: http://lower.example/debian\n"
         "suites: bookworm trixie\n"
         "components: main\n"
         "\n"
         "Types: deb\n"
         "URIs: https://deb.nodesource.com/node_20.x\n"
         "Suites: nodistro\n"
         "Components: main\n",
         {"http://a.example/debian/dists/bookworm/main",
          "http://a.example/debian/dists/bookworm/non-free",
          "http://a.example/debian/dists/bookworm-updates/main",
          "http://a.example/debian/dists/bookworm-updates/non-free",
          "http://b.example/debian/dists/bookworm/main",
          "http://b.example/debian/dists/bookworm/non-free",
          "http://b.example/debian/dists/bookworm-updates/main",
          "http://b.example/debian/dists/bookworm-updates/non-free",
          "http://lower.example/debian/dists/bookworm/main",
          "http://lower.example/debian/dists/bookworm/non-free"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row keeps the derived entries of one row out of the next row's apt
        // run.
        orvtest::TempDir dir;
        const std::string file = dir.Write(c.name, c.text);
        const std::string entries = Derived(file, status);
        ASSERT_EQ(0, status);
        EXPECT_EQ(c.indices, SourcesIndices(dir, entries)) << entries;
        // Each entry keeps its own key.
        if (std::string(c.text).find(key) != std::string::npos)
            EXPECT_NE(std::string::npos, entries.find("Signed-By: " + key)) << entries;
    }
}

// A key written into the stanza (deb822's inline Signed-By) goes with the entry as written.
TEST(DebianSources, AnInlineKeyIsKeptAsWritten)
{
    // The key block is compared as text and never reaches apt here, so it need not parse as a key.
    const std::string stanza = "Types: deb\n"
                               "URIs: http://a.example/debian\n"
                               "Suites: bookworm\n"
                               "Components: main\n"
                               "Signed-By:\n"
                               " -----BEGIN PGP PUBLIC KEY BLOCK-----\n"
                               " .\n"
                               " mQINBGPazmABEADAQ\n"
                               " -----END PGP PUBLIC KEY BLOCK-----\n";
    orvtest::TempDir dir;
    const std::string file = dir.Write("inline.sources", stanza);
    int status = 0;
    const std::string entries = Derived(file, status);
    ASSERT_EQ(0, status);
    // Two fields differ from the input: Types becomes deb-src and Components gains non-free. The
    // key lines keep their leading space and the lone dot, which stands for a blank line in
    // deb822. The empty line at the end closes the stanza, so another can follow it.
    EXPECT_EQ("Types: deb-src\n"
              "URIs: http://a.example/debian\n"
              "Suites: bookworm\n"
              "Components: main non-free\n"
              "Signed-By:\n"
              " -----BEGIN PGP PUBLIC KEY BLOCK-----\n"
              " .\n"
              " mQINBGPazmABEADAQ\n"
              " -----END PGP PUBLIC KEY BLOCK-----\n"
              "\n",
              entries);
}

}  // namespace
