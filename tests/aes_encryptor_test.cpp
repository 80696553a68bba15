// The stored score's encryption: round trips, the stored form, agreement with the openssl
// command line under the build's settings, and the failures of DecryptInt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Crypto.h"
#include "state/AESEncryptor.h"

extern char** environ;

namespace {

std::string HexToText(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The build's settings, as the game library gets them.
const std::string kKeyHex = BP_SCORE_KEY_HEX;
const std::string kIvHex = BP_SCORE_IV_HEX;

struct ProcessResult {
    int exitCode = -1;
    std::string out;
};

// Runs a program found on PATH with the given arguments (no shell), feeding `input` on its
// standard input and collecting its standard output.
ProcessResult Run(const std::vector<std::string>& args, const std::string& input) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    ProcessResult result;
    if (spawned == 0) {
        // The input is a few bytes, far below the pipe's capacity: no deadlock.
        if (write(toChild[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
            result.exitCode = -2;
        }
    }
    close(toChild[1]);
    char buffer[256];
    for (ssize_t n; (n = read(fromChild[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, n);
    close(fromChild[0]);
    if (spawned != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    if (result.exitCode != -2) result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string OpensslEncrypt(const std::string& plain) {
    ProcessResult r =
        Run({"openssl", "enc", "-aes-128-cbc", "-K", kKeyHex, "-iv", kIvHex, "-base64"}, plain);
    EXPECT_EQ(r.exitCode, 0) << "openssl enc failed";
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
    return r.out;
}

// Puts the build's settings back after a test that changed them.
class AESEncryptorTest : public ::testing::Test {
  protected:
    void TearDown() override { AESEncryptor::Configure(HexToText(kKeyHex), HexToText(kIvHex)); }
};

TEST_F(AESEncryptorTest, RoundTripsAndStoredForm) {
    for (int value : {0, 1, -1, INT_MAX, INT_MIN, 1500, -2}) {
        const std::string text = AESEncryptor::EncryptInt(value);
        EXPECT_EQ(text.size(), 24u) << value;
        EXPECT_EQ(text.substr(22), "==") << value;
        EXPECT_EQ(AESEncryptor::DecryptInt(text), value);
    }
}

TEST_F(AESEncryptorTest, EqualValuesGiveEqualTextsAndOthersDiffer) {
    EXPECT_EQ(AESEncryptor::EncryptInt(4242), AESEncryptor::EncryptInt(4242));
    EXPECT_NE(AESEncryptor::EncryptInt(4242), AESEncryptor::EncryptInt(4243));
    EXPECT_NE(AESEncryptor::EncryptInt(1), AESEncryptor::EncryptInt(-1));
}

TEST_F(AESEncryptorTest, AgreesWithTheOpensslCommandLine) {
    ASSERT_EQ(kKeyHex.size(), 32u);
    ASSERT_EQ(kIvHex.size(), 32u);
    for (int value : {0, 130, -1, INT_MIN}) {
        const std::string fromTool = OpensslEncrypt(std::to_string(value));
        EXPECT_EQ(AESEncryptor::EncryptInt(value), fromTool) << value;
        EXPECT_EQ(AESEncryptor::DecryptInt(fromTool), value) << value;
    }
}

TEST_F(AESEncryptorTest, DefaultSettingsAreTheBuildSettings) {
    const std::string before = AESEncryptor::EncryptInt(77);
    AESEncryptor::Configure("0123456789abcdef", "fedcba9876543210");
    EXPECT_NE(AESEncryptor::EncryptInt(77), before);
    AESEncryptor::Configure(HexToText(kKeyHex), HexToText(kIvHex));
    EXPECT_EQ(AESEncryptor::EncryptInt(77), before);
}

TEST_F(AESEncryptorTest, DecryptFailsOnAnythingButAStoredForm) {
    auto withKey = [](const std::string& plain) {
        const std::string key = HexToText(kKeyHex), iv = HexToText(kIvHex);
        return eng::crypto::Base64Encode(eng::crypto::Aes128CbcEncrypt(
            eng::crypto::AsBytes(key), eng::crypto::AsBytes(iv), eng::crypto::AsBytes(plain)));
    };
    const std::string bad[] = {
        "0",                   // the read default, not a stored form
        "",                    // nothing
        "not Base64 at all!",  // outside the alphabet
        "MTIzNDU=",            // Base64 of 5 bytes: not whole blocks
        eng::crypto::Base64Encode(std::vector<std::uint8_t>(17, 1)),  // 17 bytes
        withKey("12a"),                                               // not decimal
        withKey("+12"),          // a sign the stored form never has
        withKey(" 12"),          // blank
        withKey("2147483648"),   // past int32
        withKey("-2147483649"),  // below int32
        withKey(""),             // empty plain text
    };
    for (const std::string& text : bad) {
        EXPECT_THROW(AESEncryptor::DecryptInt(text), std::runtime_error) << "'" << text << "'";
    }
}

TEST_F(AESEncryptorTest, TextsMadeWithAnotherKeyDoNotDecrypt) {
    AESEncryptor::Configure("0123456789abcdef", HexToText(kIvHex));
    std::vector<std::string> texts;
    for (int value : {0, 1, 12345, INT_MAX}) texts.push_back(AESEncryptor::EncryptInt(value));
    AESEncryptor::Configure(HexToText(kKeyHex), HexToText(kIvHex));
    for (const std::string& text : texts) {
        EXPECT_THROW(AESEncryptor::DecryptInt(text), std::runtime_error) << text;
    }
}

TEST_F(AESEncryptorTest, ConfigureRejectsWrongLengthsAndKeepsTheSettings) {
    const std::string before = AESEncryptor::EncryptInt(5);
    EXPECT_THROW(AESEncryptor::Configure("short", HexToText(kIvHex)), std::invalid_argument);
    EXPECT_THROW(AESEncryptor::Configure(HexToText(kKeyHex), "seventeen chars!!"),
                 std::invalid_argument);
    EXPECT_EQ(AESEncryptor::EncryptInt(5), before);
}

}  // namespace
